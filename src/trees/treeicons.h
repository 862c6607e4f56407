// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

// The small icons of the folder trees, from the desktop's icon theme.
namespace TreeIcons {

// A closed folder, and the open folder while the node is selected.
QIcon Folder();
QIcon Drive();

} // namespace TreeIcons
