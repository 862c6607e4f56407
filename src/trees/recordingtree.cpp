// SPDX-License-Identifier: GPL-3.0-or-later
#include "trees/recordingtree.h"

#include "foundation/apppref.h"
#include "foundation/capture.h"
#include "foundation/classpref3.h"
#include "foundation/helpers.h"
#include "foundation/regaccess.h"
#include "trees/foldernode.h"
#include "trees/treeicons.h"

#include <QKeyEvent>
#include <QMenu>
#include <QSet>
#include <QTimer>

namespace {

// Added folders are the keys of this section, and each key maps to the name it shows.
const QString Section = QStringLiteral("MTVFolders");
// This is the recorder node's text when paths are not shown. ShowMenu disables removal on any node
// showing this text.
const QString RecorderText = QStringLiteral("予約録画");
constexpr int KeyRole = Qt::UserRole;
// NameRole keeps the last accepted text, so an emptied edit can be put back.
constexpr int NameRole = Qt::UserRole + 1;

} // namespace

RecordingTree::RecordingTree(QWidget* parent) : FolderTree(parent)
{
    setObjectName(QStringLiteral("TreeView1"));
    setUniformRowHeights(true);
    TakeFolderDrops();
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    connect(this, &QTreeWidget::itemClicked, this, &RecordingTree::OnItemClicked);
    // Both this signal and itemClicked lead to ClickNode, but OnCurrentItemChanged acts only
    // during key handling, so a mouse click emits once.
    connect(this, &QTreeWidget::currentItemChanged, this, &RecordingTree::OnCurrentItemChanged);
    // itemChanged follows the code's own data changes too, which is why those changes run under
    // signal blockers.
    connect(this, &QTreeWidget::itemChanged, this, &RecordingTree::LabelEdited);
}

void RecordingTree::SetMenu(QMenu* menu)
{
    m_menu = menu;
    mnuTree1_FullPath = menu->addAction(QStringLiteral("(フルパス）"));
    mnuTree1_FullPath->setObjectName(QStringLiteral("mnuTree1_FullPath"));
    menu->addSeparator()->setObjectName(QStringLiteral("mnuTree1_1"));
    mnuTree1_RemoveFolder = menu->addAction(QStringLiteral("削除"));
    mnuTree1_RemoveFolder->setObjectName(QStringLiteral("mnuTree1_RemoveFolder"));
    connect(mnuTree1_FullPath, &QAction::triggered, this,
            [this] { FolderNode::ShowInFileManager(mnuTree1_FullPath->text()); });
    connect(mnuTree1_RemoveFolder, &QAction::triggered, this, &RecordingTree::RemoveFolder);
    connect(menu, &QMenu::aboutToHide, this, [this] {
        // After the chosen command has run: the selection goes back, the root stays open.
        QTimer::singleShot(0, this, [this] {
            QTreeWidgetItem* root = topLevelItemCount() ? topLevelItem(0) : nullptr;
            if (!root) return;
            const QSignalBlocker blocker(this);
            // Only the root or one of its direct children is restored, so a node deleted by
            // RemoveFolder is not made current.
            if (m_remembered == root) {
                setCurrentItem(root);
            } else {
                for (int i = 0; i < root->childCount(); ++i) {
                    if (root->child(i) == m_remembered) setCurrentItem(m_remembered);
                }
            }
            m_remembered = nullptr;
            root->setExpanded(true);
        });
    });
}

QTreeWidgetItem* RecordingTree::AddNode(QTreeWidgetItem* parent, const QString& key, const QString& text,
                                        bool editable)
{
    // A null parent makes a top-level item of this tree.
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, text);
    item->setData(0, KeyRole, key);
    item->setData(0, NameRole, text);
    item->setIcon(0, TreeIcons::Folder());
    // Only added folders are editable. The root and the recorder's node keep their texts.
    if (editable) item->setFlags(item->flags() | Qt::ItemIsEditable);
    return item;
}

QString RecordingTree::KeyOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, KeyRole).toString() : QString();
}

QString RecordingTree::DisplayKey(const QTreeWidgetItem* item)
{
    if (!item) return QString();
    const QString key = KeyOf(item);
    // Only the top-level node holding RootKey maps to "", so a click on the root sends an empty
    // path.
    return key == RootKey && !item->parent() ? QString() : key;
}

QTreeWidgetItem* RecordingTree::NodeOfKey(const QString& key) const
{
    // Every folder sits directly under the single root, so only the root's children are searched,
    // with exact comparison.
    QTreeWidgetItem* root = topLevelItemCount() ? topLevelItem(0) : nullptr;
    if (!root) return nullptr;
    if (key == RootKey) return root;
    for (int i = 0; i < root->childCount(); ++i) {
        if (KeyOf(root->child(i)) == key) return root->child(i);
    }
    return nullptr;
}

void RecordingTree::Build(const QString& displayPath, const QString& recorderFolder, bool fullPathMode)
{
    // The recorder's folder is kept for CanAdd, which refuses it later.
    m_recorderFolder = recorderFolder;
    m_fullPathMode = fullPathMode;
    m_remembered = nullptr;
    QTreeWidgetItem* chosen = nullptr;
    {
        const QSignalBlocker blocker(this);
        // m_building and the blocker keep the rebuild from reaching LabelEdited or the key-click
        // handler.
        m_building = true;
        clear();
        QTreeWidgetItem* root = AddNode(nullptr, RootKey, QStringLiteral("すべて"), false);
        root->setExpanded(true);
        // A later exact match replaces this choice. Example: an empty displayPath with an empty
        // recorderFolder ends on the recorder's node.
        if (displayPath.isEmpty()) chosen = root;

        QTreeWidgetItem* recorder =
            AddNode(root, recorderFolder, fullPathMode ? recorderFolder : RecorderText, false);
        if (recorderFolder == displayPath) chosen = recorder;

        // Keys naming a folder already in the tree (the recorder's own, another spelling of
        // one listed) are skipped: one node per folder.
        QSet<QString> present{FolderNode::SamePathKey(recorderFolder)};
        QStringList keys;
        AppPref().GetSectionKeys(Section, keys);
        for (const QString& key : std::as_const(keys)) {
            const QString same = FolderNode::SamePathKey(key);
            // A stored key equal to RootKey would clash with the root, so it is skipped.
            if (key == RootKey || present.contains(same)) continue;
            present.insert(same);
            const QString name = AppPref().GetText(Section, key);
            QTreeWidgetItem* node = AddNode(root, key, fullPathMode ? key : name, true);
            // displayPath is matched exactly, so a differently spelled path keeps the earlier
            // choice.
            if (key == displayPath) chosen = node;
        }
        root->setExpanded(true);
        if (chosen) setCurrentItem(chosen);
        m_building = false;
    }
    // The click comes after the blocker is gone, so NodeClick reaches the listeners. When nothing
    // matched, nothing is emitted.
    if (chosen) ClickNode(chosen);
}

void RecordingTree::ClickNode(QTreeWidgetItem* item)
{
    item->setExpanded(true);
    emit NodeClick(DisplayKey(item));
}

void RecordingTree::OnItemClicked(QTreeWidgetItem* item)
{
    if (item) ClickNode(item);
}

void RecordingTree::OnCurrentItemChanged(QTreeWidgetItem* current)
{
    // Selection by the arrow keys counts as a click; a mouse click arrives as itemClicked.
    if (KeyNavigation() && !m_building && current) ClickNode(current);
}

void RecordingTree::LabelEdited(QTreeWidgetItem* item)
{
    // Top-level items are not stored, and edits made during Build are ignored.
    if (m_building || !item || !item->parent()) return;
    const QString text = item->text(0);
    if (text.isEmpty()) {
        // An empty name would not be stored, and the folder would be gone at the next start.
        const QSignalBlocker blocker(this);
        // The rejected edit gets back the text in NameRole, without entering this handler again.
        item->setText(0, item->data(0, NameRole).toString());
        return;
    }
    {
        const QSignalBlocker blocker(this);
        item->setData(0, NameRole, text);
    }
    // The folder key stays the same; only its stored name changes.
    AppPref().SaveSetting(Section, KeyOf(item), text);
}

bool RecordingTree::CanAdd(const QString& path) const
{
    if (!FolderNode::StorableKey(path)) return false;
    const QTreeWidgetItem* root = topLevelItemCount() ? topLevelItem(0) : nullptr;
    // The path is refused when it matches a node, the recorder's folder read now from the
    // registry, the folder given to Build, or any stored key, in any spelling.
    for (int i = 0; root && i < root->childCount(); ++i) {
        if (IsSamePath(KeyOf(root->child(i)), path)) return false;
    }
    // The tree may not have been built since the start: the recorder's folder as it is now.
    const QString recorder = ReadRegValue(RegRoot::CurrentUser, QString::fromLatin1(Capture::SchedulerKey),
                                          QString::fromLatin1(Capture::SchedulerDirectory))
                                 .toText();
    if (IsSamePath(recorder, path) || IsSamePath(m_recorderFolder, path)) return false;
    QStringList keys;
    AppPref().GetSectionKeys(Section, keys);
    // Stored keys cover twins skipped by Build, which have no node.
    return std::none_of(keys.begin(), keys.end(), [&](const QString& key) { return IsSamePath(key, path); });
}

void RecordingTree::Add(const QString& path)
{
    // dropEvent calls Add without CanAdd, so the check is made here.
    if (!CanAdd(path)) return;
    const QString name = FolderNode::NameOf(path);
    // With no root yet, only the setting is stored, and the node appears at the next Build.
    if (QTreeWidgetItem* root = topLevelItemCount() ? topLevelItem(0) : nullptr) {
        const QSignalBlocker blocker(this);
        AddNode(root, path, m_fullPathMode ? path : name, true);
    }
    AppPref().SaveSetting(Section, path, name);
}

void RecordingTree::AddFolder(const QString& path)
{
    if (!path.isEmpty()) Add(path);
}

void RecordingTree::RemoveFolder()
{
    // The root cannot be removed. The recorder's node is guarded by ShowMenu disabling the
    // command.
    if (MenuPath.isEmpty() || MenuPath == RootKey) return;
    if (QTreeWidgetItem* node = NodeOfKey(MenuPath)) {
        // Clearing the pointer first keeps the queued restore from comparing against a deleted
        // node.
        if (node == m_remembered) m_remembered = nullptr;
        delete node;
    }
    // Every spelling is deleted from the data file, including twins that had no node.
    FolderNode::DeleteSpellingsOf(Section, MenuPath);
}

void RecordingTree::ShowMenu(QTreeWidgetItem* item, const QPoint& globalPos)
{
    if (!m_menu) return;
    MenuPath = KeyOf(item);
    // On the root both commands are disabled. Removal is also disabled on a node whose text is
    // RecorderText.
    const bool isRoot = !item->parent();
    mnuTree1_FullPath->setEnabled(!isRoot);
    // The first action shows the key itself, and triggering it opens that text in the file
    // manager.
    mnuTree1_FullPath->setText(MenuPath);
    mnuTree1_RemoveFolder->setEnabled(!isRoot && item->text(0) != RecorderText);
    m_menu->popup(globalPos);
}

void RecordingTree::MenuByMouse(QTreeWidgetItem* item, const QPoint& globalPos)
{
    if (!item) return;
    // MenuPath changes even on the root, though no menu opens for it here.
    MenuPath = KeyOf(item);
    // Shift+F10 on the root still opens the menu, with both commands disabled.
    if (!item->parent() || !m_menu) return;
    // The node that was current before the click is restored when the menu closes.
    m_remembered = currentItem();
    {
        const QSignalBlocker blocker(this);
        setCurrentItem(item);
    }
    ShowMenu(item, globalPos);
}

void RecordingTree::MenuByKey(QTreeWidgetItem* current, const QPoint& globalPos)
{
    // By key, the menu's node is already current, so it is the one restored.
    m_remembered = current;
    ShowMenu(current, globalPos);
}

void RecordingTree::keyPressEvent(QKeyEvent* event)
{
    // The base handler runs first, so Right still expands a node. The list is then asked for focus
    // unless an edit is under way.
    FolderTree::keyPressEvent(event);
    if (event->key() == Qt::Key_Right && state() != QAbstractItemView::EditingState)
        emit FocusListRequested();
}
