// SPDX-License-Identifier: GPL-3.0-or-later
#include "trees/cdtree.h"

#include "catalogue/filerename.h"
#include "platform/diskcalls.h"
#include "platform/foldertree.h"
#include "platform/paths.h"
#include "trees/treeicons.h"

#include <algorithm>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMessageBox>
#include <QStyle>
#include <QTreeWidget>

namespace {

// Text of the dummy child that makes a closed branch show an expander. IsPlaceholder goes by
// PlaceholderRole, not by this text.
const QString PlaceholderText = QStringLiteral("\\\\DUMMY\\\\");
// Key of the computer node that holds the drives, when root text is set.
const QString RootKey = QStringLiteral("\\");

QString LowerKey(const QString& key)
{
    // m_nodes is keyed by the lower-case key, so "C:\Rec\" and "c:\rec\" find one node.
    return key.toLower();
}

// Keeps a flag set for as long as the scope lasts, whatever set it before.
class FlagScope final
{
  public:
    // Wrapped around changes the tree makes itself, so Expand, Collapse and CurrentChanged see the
    // flag and ignore them. Nested scopes leave it set until the outermost one ends.
    explicit FlagScope(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~FlagScope() { m_flag = m_old; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

  private:
    bool& m_flag;
    bool m_old;
};

} // namespace

cDTree::cDTree(QObject* parent) : QObject(parent)
{
    // The starting path is the process's current folder, in Windows form.
    m_path = platform::NormalizePath(platform::ToWindows(QDir::currentPath()));
    // The default failure notice is a message box over the tree's window; the member can be
    // replaced.
    failureMessage = [this](const QString& text) {
        QMessageBox::critical(m_tree ? m_tree->window() : nullptr, QStringLiteral("Tolmaris"), text);
    };
    // Without a DiskCalls object, no drive is ever marked as not answering.
    if (auto* calls = platform::DiskCalls::Current()) {
        connect(calls, &platform::DiskCalls::DriveNotAnswering, this,
                [this](const QString& drive) { ShowAnswering(drive, false); });
        connect(calls, &platform::DiskCalls::DriveAnswering, this,
                [this](const QString& drive) { ShowAnswering(drive, true); });
    }
}

void cDTree::ShowAnswering(const QString& drive, bool answering)
{
    // A drive such as "D:" is looked up under its key "D:\".
    QTreeWidgetItem* node = NodeOfKey(drive + u'\\');
    // Only drive nodes are marked. With no root node, drives are top level, so their null parent
    // equals the null m_root and they are marked too.
    if (!node || !m_tree || node->parent() != m_root) return;
    const QString name = platform::DriveDisplayName(drive);
    node->setText(0, answering ? name : name + NotAnsweringMark);
    node->setToolTip(0, answering ? QString() : drive + QStringLiteral(" 応答なし"));
    node->setForeground(0,
                        answering ? QBrush() : m_tree->palette().brush(QPalette::Disabled, QPalette::Text));
}

cDTree::~cDTree()
{
    if (m_tree) m_tree->removeEventFilter(this);
}

void cDTree::SetTreeView(QTreeWidget* tree)
{
    if (tree == m_tree) return;
    if (m_tree) {
        m_tree->removeEventFilter(this);
        // The old tree's signals are cut, so its events no longer reach this object.
        disconnect(m_tree, nullptr, this, nullptr);
    }
    m_tree = tree;
    // Nodes of the old tree are dropped; Create fills the new one.
    m_nodes.clear();
    m_root = nullptr;
    DrivesLoaded = false;
    if (!tree) return;
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setRootIsDecorated(true);
    tree->setUniformRowHeights(true);
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->installEventFilter(this);
    connect(tree, &QTreeWidget::itemExpanded, this, &cDTree::Expand);
    connect(tree, &QTreeWidget::itemCollapsed, this, &cDTree::Collapse);
    connect(tree, &QTreeWidget::itemClicked, this, &cDTree::NodeClick);
    connect(tree, &QTreeWidget::currentItemChanged, this, &cDTree::CurrentChanged);
    connect(tree, &QObject::destroyed, this, [this] {
        // Once the tree is gone, later calls stop at their null m_tree checks.
        m_tree = nullptr;
        m_nodes.clear();
        m_root = nullptr;
    });
}

QString cDTree::KeyOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, KeyRole).toString() : QString();
}

bool cDTree::IsPlaceholder(const QTreeWidgetItem* item)
{
    return item && item->data(0, PlaceholderRole).toBool();
}

QTreeWidgetItem* cDTree::NodeOfKey(const QString& key) const
{
    return m_nodes.value(LowerKey(key));
}

QTreeWidgetItem* cDTree::AddNode(QTreeWidgetItem* parent, const QString& key, const QString& text)
{
    auto* item = new QTreeWidgetItem;
    item->setText(0, text);
    item->setData(0, KeyRole, key);
    // A key already present under its lower-case form is overwritten by the new item.
    m_nodes.insert(LowerKey(key), item);
    if (parent)
        parent->addChild(item);
    else
        m_tree->addTopLevelItem(item);
    return item;
}

void cDTree::AddPlaceholder(QTreeWidgetItem* node)
{
    auto* placeholder = new QTreeWidgetItem(node);
    placeholder->setText(0, PlaceholderText);
    placeholder->setData(0, PlaceholderRole, true);
}

bool cDTree::TakePlaceholder(QTreeWidgetItem* node)
{
    // Only a first child that is a placeholder is removed. The result says whether one was.
    if (!node || node->childCount() == 0 || !IsPlaceholder(node->child(0))) return false;
    delete node->takeChild(0);
    return true;
}

// Drops the keys of all descendants from m_nodes, recursively, while the node keeps its own.
// Placeholders have no key, so they are skipped.
void cDTree::Forget(QTreeWidgetItem* node)
{
    for (int i = 0; i < node->childCount(); ++i) {
        QTreeWidgetItem* child = node->child(i);
        if (IsPlaceholder(child)) continue;
        m_nodes.remove(LowerKey(KeyOf(child)));
        Forget(child);
    }
}

void cDTree::RemoveChildren(QTreeWidgetItem* node)
{
    Forget(node);
    // Keys are dropped before the items are deleted, so no lookup can reach a deleted item.
    qDeleteAll(node->takeChildren());
}

void cDTree::FillChildren(QTreeWidgetItem* node, std::function<void()> then)
{
    const QString key = KeyOf(node);
    // Only the key is captured, not the item, so Filled finds a branch deleted meanwhile to be
    // missing.
    platform::OnDiskThen(
        key, this, [key] { return platform::ListSubfolders(key, true); },
        [this, key, then = std::move(then)](std::optional<QVector<platform::Subfolder>> listed) {
            Filled(key, std::move(listed));
            if (then) then();
        });
}

void cDTree::Filled(const QString& key, std::optional<QVector<platform::Subfolder>> listed)
{
    // The tree may have been made anew, or the branch closed, while the drive was asked.
    QTreeWidgetItem* node = NodeOfKey(key);
    if (!node || !m_tree) return;
    // The flag keeps setExpanded below from reaching Expand and Collapse.
    const FlagScope internal(m_internal);
    if (!listed) {
        // A drive that does not answer: the branch can be opened again later.
        if (!IsPlaceholder(node->child(0))) AddPlaceholder(node);
        node->setExpanded(false);
        return;
    }
    // Filled by another answer meanwhile (the branch opened twice).
    if (node->childCount() > 0 && !IsPlaceholder(node->child(0))) return;
    TakePlaceholder(node);
    QVector<platform::Subfolder> folders = std::move(*listed);
    // Stable sort ignoring case: two names that differ only in case keep their listing order, so
    // the first one is kept at the check below.
    std::stable_sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    const QIcon icon = TreeIcons::Folder();
    QList<QTreeWidgetItem*> items;
    items.reserve(folders.size());
    for (const platform::Subfolder& folder : std::as_const(folders)) {
        // Keys end in a backslash: "D:\Rec\" plus "Old" gives "D:\Rec\Old\".
        const QString childKey = key + folder.name + u'\\';
        const QString lower = LowerKey(childKey);
        // Two names that differ only in case are one folder to the program.
        if (m_nodes.contains(lower)) continue;
        auto* item = new QTreeWidgetItem;
        item->setText(0, folder.name);
        item->setData(0, KeyRole, childKey);
        item->setIcon(0, icon);
        if (folder.hasSubfolders) AddPlaceholder(item);
        m_nodes.insert(lower, item);
        items.append(item);
    }
    // All children are added in one call after the loop.
    node->addChildren(items);
}

void cDTree::Clear()
{
    // A new opening number makes any OpenPath or ShowPathNode still waiting on a drive do nothing.
    ++m_opening;
    m_nodes.clear();
    m_root = nullptr;
    if (m_tree) m_tree->clear();
}

void cDTree::Create()
{
    if (!m_tree) return;
    const FlagScope internal(m_internal);
    // A root node exists only when root text is set; otherwise drives are top-level items.
    if (!m_rootText.isEmpty() && !m_root) {
        m_root = AddNode(nullptr, RootKey, m_rootText);
        m_root->setIcon(0, QIcon::fromTheme(QStringLiteral("computer"),
                                            QApplication::style()->standardIcon(QStyle::SP_ComputerIcon)));
    }
    for (const QString& drive : platform::LogicalDrives()) {
        const QString root = drive.toUpper();
        // Existing drives are skipped, so Create can run again and adds only new drives.
        if (NodeOfKey(root)) continue;
        QTreeWidgetItem* node = AddNode(m_root, root, platform::DriveDisplayName(root));
        node->setIcon(0, TreeIcons::Drive());
        AddPlaceholder(node);
        const auto* calls = platform::DiskCalls::Current();
        // root.left(2) turns "D:\" into "D:", the form DiskCalls uses.
        if (calls && !calls->IsAnswering(root.left(2))) ShowAnswering(root.left(2), false);
    }
    if (m_root) m_root->setExpanded(true);
    DrivesLoaded = true;
}

// Rebuilds the whole tree from the drives and opens the last path again; F5 in the tree calls it.
void cDTree::Refresh()
{
    if (!m_tree) return;
    Clear();
    Create();
    SetPath(m_path);
}

void cDTree::SetPath(const QString& path)
{
    if (!m_tree) return;
    const QString p = platform::NormalizePath(path);
    m_path = p;
    // Each call takes a new number, so only the latest SetPath finishes.
    OpenPath(++m_opening, p, 0);
}

void cDTree::OpenPath(quint64 opening, const QString& p, qsizetype from)
{
    // A later SetPath, or a tree made anew, takes the place of this one.
    if (opening != m_opening || !m_tree) return;
    // Each prefix ending in a backslash is visited in turn: "D:\", "D:\Rec\", "D:\Rec\Old\". At
    // the first one still holding a placeholder, the walk waits for the disk, then resumes after
    // that separator.
    for (qsizetype i = from; i < p.size(); ++i) {
        if (p[i] != u'\\') continue;
        QTreeWidgetItem* node = NodeOfKey(p.left(i + 1));
        if (node && node->childCount() > 0 && IsPlaceholder(node->child(0))) {
            FillChildren(node, [this, opening, p, i] { OpenPath(opening, p, i + 1); });
            return;
        }
    }
    QTreeWidgetItem* node = NodeOfKey(p);
    // The root is skipped so that an unknown path falls back to its nearest shown folder, not to
    // the computer node.
    if (node == m_root) node = nullptr;
    // A folder the tree does not show (vanished, hidden, on a drive no longer listed).
    for (qsizetype i = p.size() - 2; !node && i >= 0; --i) {
        if (p[i] == u'\\') node = NodeOfKey(p.left(i + 1));
        if (node == m_root) node = nullptr;
    }
    if (!node) node = m_root ? m_root : m_tree->topLevelItem(0);
    // In an empty tree the path is only kept.
    if (!node) {
        m_path = p;
        return;
    }
    if (node->childCount() > 0 && IsPlaceholder(node->child(0))) {
        // The folder's own branch is read before it is shown open.
        const QString key = KeyOf(node);
        FillChildren(node, [this, opening, p, key] { ShowPathNode(opening, p, key); });
        return;
    }
    ShowPathNode(opening, p, KeyOf(node));
}

void cDTree::ShowPathNode(quint64 opening, const QString& p, const QString& key)
{
    if (opening != m_opening || !m_tree) return;
    QTreeWidgetItem* node = NodeOfKey(key);
    if (!node) node = m_root ? m_root : m_tree->topLevelItem(0);
    if (!node) return;
    const FlagScope internal(m_internal);
    // Every ancestor is opened under the flag, so Expand does not query the disk for each one.
    for (QTreeWidgetItem* up = node->parent(); up; up = up->parent())
        up->setExpanded(true);
    m_tree->setCurrentItem(node);
    node->setExpanded(true);
    m_tree->scrollToItem(node);
    // When the path fell back to an ancestor, Path becomes that ancestor's key; only the root
    // keeps the requested path.
    m_path = node == m_root ? p : KeyOf(node);
}

void cDTree::CanOpen(const QString& key, std::function<void(bool)> then)
{
    platform::OnDiskThen(
        key, this,
        [key] {
            platform::FolderError error;
            const bool listable = platform::CanListFolder(key, &error);
            return std::pair(listable, error);
        },
        [this, key, then = std::move(then)](std::optional<std::pair<bool, platform::FolderError>> answer) {
            QString failure;
            if (!answer)
                failure = FileRename::NotAnswering(key);
            else if (!answer->first)
                failure = answer->second.description + QStringLiteral(": &H") +
                          QString::number(answer->second.number, 16).toUpper();
            then(failure.isEmpty());
            // Last: a message box lets events in, and nothing of the tree is used after it.
            if (!failure.isEmpty() && failureMessage) failureMessage(failure);
        });
}

void cDTree::Expand(QTreeWidgetItem* node)
{
    // Opening the root, or an opening made by this code, is not checked.
    if (m_internal || !node || node == m_root) return;
    const QString key = KeyOf(node);
    CanOpen(key, [this, key](bool canOpen) {
        // The node is looked up again, as the branch may have been removed while the drive was
        // asked.
        QTreeWidgetItem* node = NodeOfKey(key);
        if (!node) return;
        if (!canOpen) {
            // Closed under the flag, so Collapse keeps the branch's placeholder and it can be
            // tried again.
            const FlagScope internal(m_internal);
            node->setExpanded(false);
            return;
        }
        // Filled only if no other answer has already filled the branch.
        if (node->childCount() > 0 && IsPlaceholder(node->child(0))) FillChildren(node, {});
    });
}

void cDTree::Collapse(QTreeWidgetItem* node)
{
    if (m_internal || !node || node == m_root) return;
    const FlagScope internal(m_internal);
    // If the current item lies inside the closing branch, the selection moves to the branch's own
    // node before its children are deleted.
    for (QTreeWidgetItem* up = m_tree->currentItem(); up; up = up->parent()) {
        if (up->parent() == node) {
            m_tree->setCurrentItem(node);
            break;
        }
    }
    RemoveChildren(node);
    // A closed branch is read from the disk anew each time it is opened.
    AddPlaceholder(node);
}

void cDTree::NodeClick(QTreeWidgetItem* node)
{
    // The root and placeholders are never chosen.
    if (!node || node == m_root || IsPlaceholder(node)) return;
    const QString key = KeyOf(node);
    // The folder chosen last is the one listed: an earlier click's answer changes nothing.
    const quint64 click = ++m_clicks;
    CanOpen(key, [this, key, click](bool canOpen) {
        if (click != m_clicks) return;
        QTreeWidgetItem* node = NodeOfKey(key);
        if (!node || !m_tree) return;
        if (!canOpen) {
            const FlagScope internal(m_internal);
            node->setExpanded(false);
            m_tree->setEnabled(false);
            m_tree->setEnabled(true);
            return;
        }
        // Path is stored normalized, and Change carries the same value.
        m_path = platform::NormalizePath(key);
        emit Change(m_path);
    });
}

void cDTree::CurrentChanged(QTreeWidgetItem* current)
{
    // Mouse clicks arrive through itemClicked; only selection changes made by a key count here.
    if (m_keyNavigation && !m_internal && current) NodeClick(current);
}

void cDTree::GotFocus()
{
    // The branch holding Path may have been closed meanwhile: then nothing to select.
    if (QTreeWidgetItem* node = NodeOfKey(m_path)) {
        const FlagScope internal(m_internal);
        m_tree->setCurrentItem(node);
    }
}

bool cDTree::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_tree) return false;
    if (event->type() == QEvent::FocusIn) {
        GotFocus();
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // F5 with no modifier other than the keypad flag refreshes the tree and is not passed on.
    if (key->key() == Qt::Key_F5 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        Refresh();
        return true;
    }
    // A selection moved by the keyboard is a click on the node, as with the mouse.
    const FlagScope keys(m_keyNavigation);
    // QTreeWidget::event is protected, so the call goes through QObject, where it is public. The
    // tree handles the key now, while m_keyNavigation is set.
    static_cast<QObject*>(m_tree)->event(event);
    // A key the tree leaves alone (Esc, Enter in a dialog) goes on to its parents.
    return event->isAccepted();
}
