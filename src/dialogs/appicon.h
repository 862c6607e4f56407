// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

// The program's own icon, in every size the icon theme is given, for the windows' icons and
// the About window.
namespace AppIcon {

QIcon Icon();

} // namespace AppIcon
