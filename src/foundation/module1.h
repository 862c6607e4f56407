// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// Values read once at start-up and shared by the windows.
namespace Module1 {

// "Setting"/"PlayAndQuit": whether playing a file ends the program.
inline qint32 PlayAndQuitValue = 0;
// "Setting"/"Tree1FullPath": folder trees show full paths instead of names.
inline qint32 FullPathMode = 0;

} // namespace Module1
