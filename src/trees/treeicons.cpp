// SPDX-License-Identifier: GPL-3.0-or-later
#include "trees/treeicons.h"

#include <QApplication>
#include <QStyle>

namespace TreeIcons {
namespace {

QIcon Themed(const char* name, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(QString::fromLatin1(name), QApplication::style()->standardIcon(fallback));
}

} // namespace

QIcon Folder()
{
    // One icon for every folder node: an icon per path would cost a lookup per node.
    static const QIcon icon = [] {
        const QIcon closed = Themed("folder", QStyle::SP_DirClosedIcon);
        const QIcon open = Themed("folder-open", QStyle::SP_DirOpenIcon);
        QIcon both;
        for (const int size : {16, 22, 32}) {
            both.addPixmap(closed.pixmap(size), QIcon::Normal);
            both.addPixmap(open.pixmap(size), QIcon::Selected);
        }
        return both;
    }();
    return icon;
}

QIcon Drive()
{
    static const QIcon icon = Themed("drive-harddisk", QStyle::SP_DriveHDIcon);
    return icon;
}

} // namespace TreeIcons
