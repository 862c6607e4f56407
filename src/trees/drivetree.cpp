// SPDX-License-Identifier: GPL-3.0-or-later
#include "trees/drivetree.h"

#include "platform/paths.h"
#include "trees/cdtree.h"

#include <QMenu>

DriveTree::DriveTree(QWidget* parent) : FolderTree(parent)
{
    setObjectName(QStringLiteral("TreeView2"));
}

void DriveTree::SetMenu(QMenu* menu)
{
    m_menu = menu;
    // Each call appends two more actions to the menu it is given, and both read MenuPath only when
    // they are triggered.
    mnuTree2_MemoryFolder = menu->addAction(QStringLiteral("お気に入りに追加"));
    mnuTree2_MemoryFolder->setObjectName(QStringLiteral("mnuTree2_MemoryFolder"));
    mnuTree2_AddFolder = menu->addAction(QStringLiteral("MTV追加フォルダに追加"));
    mnuTree2_AddFolder->setObjectName(QStringLiteral("mnuTree2_AddFolder"));
    connect(mnuTree2_MemoryFolder, &QAction::triggered, this, [this] {
        // An empty MenuPath emits nothing. MenuPath keeps the key that ShowMenu stored when the
        // menu opened.
        if (!MenuPath.isEmpty()) emit MemoryFolderRequested(MenuPath);
    });
    connect(mnuTree2_AddFolder, &QAction::triggered, this, [this] {
        if (!MenuPath.isEmpty()) emit AddFolderRequested(MenuPath);
    });
}

QString DriveTree::ShowDriveTree(cDTree& clsDTree, const QString& folder)
{
    // Binding first means that Create and SetPath build their nodes in this widget.
    clsDTree.SetTreeView(this);
    if (!clsDTree.DrivesLoaded) clsDTree.Create();
    clsDTree.SetPath(folder.isEmpty() ? platform::ProgramFolder() : folder);
    // The returned path is cDTree's normalized form ending in "\". It may name a shallower folder
    // than the one asked for.
    return clsDTree.Path();
}

void DriveTree::ShowMenu(QTreeWidgetItem* item, const QPoint& globalPos)
{
    // No menu opens for a click on empty space, for a placeholder row, or while no menu is set.
    if (!item || !m_menu || cDTree::IsPlaceholder(item)) return;
    MenuPath = cDTree::KeyOf(item);
    // popup does not block, so MenuPath must stay as it is until an action fires.
    m_menu->popup(globalPos);
}

void DriveTree::MenuByMouse(QTreeWidgetItem* item, const QPoint& globalPos)
{
    // The menu leaves the selection where it is.
    ShowMenu(item, globalPos);
}

void DriveTree::MenuByKey(QTreeWidgetItem* current, const QPoint& globalPos)
{
    ShowMenu(current, globalPos);
}
