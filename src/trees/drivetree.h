// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "trees/foldertree.h"

class QAction;
class QMenu;
class cDTree;

// TreeView2: the drive and folder tree, read by cDTree. Here: the tab step and the menu that
// adds a folder to the recording folders or to the favourites.
class DriveTree final : public FolderTree
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DriveTree)

  public:
    explicit DriveTree(QWidget* parent = nullptr);

    // Fills mnuTree2 with its two items.
    void SetMenu(QMenu* menu);
    QMenu* Menu() const { return m_menu; }

    // Binds the tree to clsDTree, makes the drives once and opens folder (the program's own
    // folder when ""). Returns the folder as clsDTree's Path has it.
    QString ShowDriveTree(cDTree& clsDTree, const QString& folder);

    // The key of the node whose menu is shown.
    QString MenuPath;
    QAction* mnuTree2_MemoryFolder = nullptr;
    QAction* mnuTree2_AddFolder = nullptr;

  signals:
    void MemoryFolderRequested(const QString& path);
    void AddFolderRequested(const QString& path);

  protected:
    void MenuByMouse(QTreeWidgetItem* item, const QPoint& globalPos) override;
    void MenuByKey(QTreeWidgetItem* current, const QPoint& globalPos) override;

  private:
    void ShowMenu(QTreeWidgetItem* item, const QPoint& globalPos);

    QMenu* m_menu = nullptr;
};
