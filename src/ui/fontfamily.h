// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Font names stored in the data file are Windows names; the desktop may not know them.
namespace FontFamily {

// The named family when installed; otherwise an installed family that writes Japanese,
// so that the program's texts never turn into empty boxes.
QString Resolve(const QString& name);

} // namespace FontFamily
