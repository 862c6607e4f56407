// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "trees/foldertree.h"

class QAction;
class QMenu;

// TreeView1: the recording folders. The root "すべて" stands for all of them, then the
// recorder's own folder and the keys of "MTVFolders".
class RecordingTree final : public FolderTree
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingTree)

  public:
    static inline const QString RootKey = QStringLiteral("root");

    explicit RecordingTree(QWidget* parent = nullptr);

    // Fills mnuTree1 with its items.
    void SetMenu(QMenu* menu);
    QMenu* Menu() const { return m_menu; }

    // Rebuilds the nodes; the node whose key is displayPath ("" = the root, and then the
    // recorder's folder when it has no path either) is selected and clicked.
    // recorderFolder: the capture software's folder, "" when unknown.
    void Build(const QString& displayPath, const QString& recorderFolder, bool fullPathMode);
    // "MTV追加フォルダに追加" of the drive tree. A folder already here, or one that cannot be
    // kept as a key, is not added.
    void AddFolder(const QString& path);

    // The key of a node as DisplayPath takes it: "" for the root.
    static QString DisplayKey(const QTreeWidgetItem* item);
    static QString KeyOf(const QTreeWidgetItem* item);
    QTreeWidgetItem* NodeOfKey(const QString& key) const;

    QString MenuPath;
    QAction* mnuTree1_FullPath = nullptr;
    QAction* mnuTree1_RemoveFolder = nullptr;

  signals:
    // A node was chosen (by the user or by the build): DisplayPath and the search follow.
    void NodeClick(const QString& displayPath);
    // Right arrow: the list takes the focus.
    void FocusListRequested();

  protected:
    void MenuByMouse(QTreeWidgetItem* item, const QPoint& globalPos) override;
    void MenuByKey(QTreeWidgetItem* current, const QPoint& globalPos) override;
    bool CanAdd(const QString& path) const override;
    void Add(const QString& path) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& key, const QString& text, bool editable);
    void ClickNode(QTreeWidgetItem* item);
    void OnItemClicked(QTreeWidgetItem* item);
    void OnCurrentItemChanged(QTreeWidgetItem* current);
    void LabelEdited(QTreeWidgetItem* item);
    void ShowMenu(QTreeWidgetItem* item, const QPoint& globalPos);
    void RemoveFolder();

    QMenu* m_menu = nullptr;
    QTreeWidgetItem* m_remembered = nullptr;
    QString m_recorderFolder;
    bool m_fullPathMode = false;
    bool m_building = false;
};
