// SPDX-License-Identifier: GPL-3.0-or-later
#include "trees/favouritestree.h"

#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "foundation/helpers.h"
#include "trees/foldernode.h"
#include "trees/treeicons.h"

#include <QMenu>
#include <QSet>
#include <QTimer>

namespace {

// Favourites are the keys of this section, and each key maps to the name it shows.
const QString Section = QStringLiteral("MemoryFolder");
const QString Setting = QStringLiteral("Setting");
// Setting/Tree3Folder holds the key of the favourite chosen last, and BuildFavouritesTree makes
// that favourite current again.
const QString Tree3Folder = QStringLiteral("Tree3Folder");
constexpr int KeyRole = Qt::UserRole;
// NameRole keeps the last accepted text, so an emptied edit can be put back.
constexpr int NameRole = Qt::UserRole + 1;

} // namespace

FavouritesTree::FavouritesTree(QWidget* parent) : FolderTree(parent)
{
    setObjectName(QStringLiteral("TreeView3"));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    TakeFolderDrops();
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    connect(this, &QTreeWidget::itemClicked, this, &FavouritesTree::ClickNode);
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        // A move made by the arrow keys chooses the folder at once. A move during the rebuild
        // chooses nothing.
        if (KeyNavigation() && !m_building && current) ClickNode(current);
    });
    // itemChanged follows every data change of an item, so this class wraps its own changes in
    // signal blockers.
    connect(this, &QTreeWidget::itemChanged, this, &FavouritesTree::LabelEdited);
}

void FavouritesTree::SetMenu(QMenu* menu)
{
    m_menu = menu;
    mnuTree3_FullPath = menu->addAction(QStringLiteral("Path"));
    mnuTree3_FullPath->setObjectName(QStringLiteral("mnuTree3_FullPath"));
    menu->addSeparator()->setObjectName(QStringLiteral("mnuTree3_1"));
    mnuTree3_RemoveFolder = menu->addAction(QStringLiteral("削除"));
    mnuTree3_RemoveFolder->setObjectName(QStringLiteral("mnuTree3_RemoveFolder"));
    connect(mnuTree3_FullPath, &QAction::triggered, this,
            [this] { FolderNode::ShowInFileManager(mnuTree3_FullPath->text()); });
    connect(mnuTree3_RemoveFolder, &QAction::triggered, this, &FavouritesTree::RemoveFolder);
    connect(menu, &QMenu::aboutToHide, this, [this] {
        // After the chosen command has run: the selection goes back to where it was.
        QTimer::singleShot(0, this, [this] {
            // The remembered node is compared with the present top-level items, so a node deleted
            // by RemoveFolder in the meantime is not made current.
            for (int i = 0; i < topLevelItemCount(); ++i) {
                if (topLevelItem(i) != m_remembered) continue;
                // Signals are blocked, so the restore neither emits FolderChosen nor saves a
                // choice.
                const QSignalBlocker blocker(this);
                setCurrentItem(m_remembered);
                break;
            }
            // The pointer is reset whether or not the node was found.
            m_remembered = nullptr;
        });
    });
}

QString FavouritesTree::KeyOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, KeyRole).toString() : QString();
}

// The scan compares keys exactly, so keys differing in case do not match.
QTreeWidgetItem* FavouritesTree::NodeOfKey(const QString& key) const
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (KeyOf(topLevelItem(i)) == key) return topLevelItem(i);
    }
    return nullptr;
}

QTreeWidgetItem* FavouritesTree::AddNode(const QString& key, const QString& name)
{
    auto* item = new QTreeWidgetItem;
    // A stored name of "Yes" makes the node show the folder's name taken from its key, not the
    // literal text.
    const QString shown = name == u"Yes" ? FolderName(key) : name;
    item->setText(0, m_fullPathMode ? key : shown);
    item->setData(0, KeyRole, key);
    // NameRole records the text as shown, and in full-path mode that text is the key.
    item->setData(0, NameRole, item->text(0));
    item->setIcon(0, TreeIcons::Folder());
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    addTopLevelItem(item);
    return item;
}

void FavouritesTree::BuildFavouritesTree(bool fullPathMode)
{
    m_fullPathMode = fullPathMode;
    // m_building stays true for the whole rebuild, so LabelEdited and the key-click handler ignore
    // it, and the blocker mutes the signals as well.
    m_building = true;
    {
        const QSignalBlocker blocker(this);
        clear();
        QStringList keys;
        AppPref().GetSectionKeys(Section, keys);
        QSet<QString> present;
        for (const QString& key : std::as_const(keys)) {
            // One node per folder, however its keys are spelled.
            const QString same = FolderNode::SamePathKey(key);
            // The first spelling met wins. Later twins stay in the data file but get no node.
            if (present.contains(same)) continue;
            present.insert(same);
            AddNode(key, AppPref().GetText(Section, key));
        }
        const QString chosen = AppPref().GetText(Setting, Tree3Folder);
        if (!chosen.isEmpty()) {
            // NodeOfKey matches exactly. Selecting here emits nothing and saves nothing.
            if (QTreeWidgetItem* node = NodeOfKey(chosen)) setCurrentItem(node);
        }
    }
    m_building = false;
}

void FavouritesTree::SetFullPathMode(bool fullPathMode)
{
    if (fullPathMode == m_fullPathMode) return;
    m_fullPathMode = fullPathMode;
    const QSignalBlocker blocker(this);
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        const QString key = KeyOf(item);
        // The name is read back from the data file, so a rename saved by LabelEdited survives the
        // switch.
        const QString name = AppPref().GetText(Section, key);
        const QString text = fullPathMode ? key : name == u"Yes" ? FolderName(key) : name;
        item->setText(0, text);
        // NameRole follows the new text, so an emptied edit returns to this mode's text.
        item->setData(0, NameRole, text);
    }
}

void FavouritesTree::ShowFavouritesTree()
{
    QTreeWidgetItem* current = currentItem();
    // A node that is current but not selected chooses nothing.
    if (current && current->isSelected()) ClickNode(current);
}

void FavouritesTree::ClickNode(QTreeWidgetItem* item)
{
    if (!item) return;
    const QString key = KeyOf(item);
    emit FolderChosen(key);
    // The choice is saved on every click, including a click on a node that is already chosen.
    AppPref().SaveSetting(Setting, Tree3Folder, key);
}

bool FavouritesTree::CanAdd(const QString& path) const
{
    // Example: while "D:\Fav" is listed, "d:\fav\" is refused, because SamePathKey gives both the
    // same key.
    if (!FolderNode::StorableKey(path)) return false;
    const QString same = FolderNode::SamePathKey(path);
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (FolderNode::SamePathKey(KeyOf(topLevelItem(i))) == same) return false;
    }
    QStringList keys;
    AppPref().GetSectionKeys(Section, keys);
    // Stored keys are checked as well, because twins skipped by BuildFavouritesTree have no node.
    return std::none_of(keys.begin(), keys.end(), [&](const QString& key) { return IsSamePath(key, path); });
}

void FavouritesTree::Add(const QString& path)
{
    // dropEvent calls Add without CanAdd, so the check is made here.
    if (!CanAdd(path)) return;
    const QString name = FolderNode::NameOf(path);
    {
        const QSignalBlocker blocker(this);
        AddNode(path, name);
    }
    // The key is the path as given. The stored value is the folder's name, or the path itself for
    // a drive root.
    AppPref().SaveSetting(Section, path, name);
}

void FavouritesTree::MemoryFolder(const QString& path)
{
    if (!path.isEmpty()) Add(path);
}

void FavouritesTree::LabelEdited(QTreeWidgetItem* item)
{
    // Changes made while BuildFavouritesTree runs are ignored.
    if (m_building || !item) return;
    const QString text = item->text(0);
    const QString key = KeyOf(item);
    if (text.isEmpty()) {
        // An empty name would not be stored, and the favourite would be gone at the next start.
        const QSignalBlocker blocker(this);
        // The rejected edit gets back the text in NameRole, and the blocker keeps this handler
        // from being entered again.
        item->setText(0, item->data(0, NameRole).toString());
        return;
    }
    {
        const QSignalBlocker blocker(this);
        item->setData(0, NameRole, text);
    }
    // Whatever text is shown becomes the stored name, also in full-path mode. The key never
    // changes.
    AppPref().SaveSetting(Section, key, text);
}

void FavouritesTree::RemoveFolder()
{
    if (MenuPath.isEmpty()) return;
    if (QTreeWidgetItem* node = NodeOfKey(MenuPath)) {
        // Clearing the pointer first keeps the queued selection restore from comparing against a
        // deleted node.
        if (node == m_remembered) m_remembered = nullptr;
        delete node;
    }
    // Every spelling is deleted from the data file, including twins that had no node.
    FolderNode::DeleteSpellingsOf(Section, MenuPath);
}

void FavouritesTree::ShowMenu(QTreeWidgetItem* item, const QPoint& globalPos, bool restoreSelection)
{
    if (!item || !m_menu) return;
    MenuPath = KeyOf(item);
    mnuTree3_FullPath->setText(MenuPath);
    // By mouse, the node that was current before the click comes back after the menu. By key, the
    // menu's node is the current one and stays.
    m_remembered = restoreSelection ? currentItem() : item;
    {
        const QSignalBlocker blocker(this);
        // The node is made current with signals blocked, so it is not chosen as a folder.
        setCurrentItem(item);
    }
    m_menu->popup(globalPos);
}

void FavouritesTree::MenuByMouse(QTreeWidgetItem* item, const QPoint& globalPos)
{
    ShowMenu(item, globalPos, true);
}

void FavouritesTree::MenuByKey(QTreeWidgetItem* current, const QPoint& globalPos)
{
    ShowMenu(current, globalPos, false);
}
