// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QTreeView;

// The list's header runs to the list's right edge, as Windows' list control draws it:
// the part right of the last column and the top of the vertical scroll bar's column look like
// an empty header section.
namespace ListHeaderEdge {

void Install(QTreeView* view);

} // namespace ListHeaderEdge
