// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

class ClassPref3;

// "Setting"/"Exts(i)" for i = 2 .. "ExtCount" - 1. Keys past the highest stored one all read as
// "", so the list stops one past it: one empty entry stands for all of them.
QStringList ExtraExtensions(const ClassPref3& pref);
