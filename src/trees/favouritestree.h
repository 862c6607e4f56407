// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "trees/foldertree.h"

class QAction;
class QMenu;

// TreeView3: the favourite folders of "MemoryFolder", one top-level node each. Choosing one
// lists its video files; the one chosen last is kept in "Tree3Folder".
class FavouritesTree final : public FolderTree
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FavouritesTree)

  public:
    explicit FavouritesTree(QWidget* parent = nullptr);

    // Fills mnuTree3 with its items.
    void SetMenu(QMenu* menu);
    QMenu* Menu() const { return m_menu; }

    void BuildFavouritesTree(bool fullPathMode);
    // The nodes show their paths or their names; the selection stays.
    void SetFullPathMode(bool fullPathMode);
    // The tab step's last part: the selected favourite, if any, is chosen again.
    void ShowFavouritesTree();
    // "お気に入りに追加" of the drive tree. A folder already here, or one that cannot be kept
    // as a key, is not added.
    void MemoryFolder(const QString& path);

    QTreeWidgetItem* NodeOfKey(const QString& key) const;
    static QString KeyOf(const QTreeWidgetItem* item);

    QString MenuPath;
    QAction* mnuTree3_FullPath = nullptr;
    QAction* mnuTree3_RemoveFolder = nullptr;

  signals:
    // A favourite was chosen: its files are to be listed.
    void FolderChosen(const QString& path);

  protected:
    void MenuByMouse(QTreeWidgetItem* item, const QPoint& globalPos) override;
    void MenuByKey(QTreeWidgetItem* current, const QPoint& globalPos) override;
    bool CanAdd(const QString& path) const override;
    void Add(const QString& path) override;

  private:
    QTreeWidgetItem* AddNode(const QString& key, const QString& name);
    void ClickNode(QTreeWidgetItem* item);
    void ShowMenu(QTreeWidgetItem* item, const QPoint& globalPos, bool restoreSelection);
    void LabelEdited(QTreeWidgetItem* item);
    void RemoveFolder();

    QMenu* m_menu = nullptr;
    QTreeWidgetItem* m_remembered = nullptr;
    bool m_fullPathMode = false;
    bool m_building = false;
};
