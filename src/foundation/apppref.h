// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class ClassPref3;

// The one settings store of the run.
ClassPref3& AppPref();

// Rereads the "Drives" section into the drive map of our platform layer.
void ApplyDriveMap();
