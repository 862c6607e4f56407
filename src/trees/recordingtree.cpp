#include "trees/recordingtree.h"

#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "foundation/helpers.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QSet>
#include <QStyle>

RecordingTree::RecordingTree(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("TreeView1"));
    setHeaderHidden(true);
    setColumnCount(1);
    setUniformRowHeights(true);
    connect(this, &QTreeWidget::itemClicked, this, &RecordingTree::OnItemClicked);
    connect(this, &QTreeWidget::currentItemChanged, this, &RecordingTree::OnCurrentItemChanged);
}

QTreeWidgetItem* RecordingTree::AddNode(QTreeWidgetItem* parent, const QString& key, const QString& text)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, text);
    item->setData(0, Qt::UserRole, key);
    item->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    return item;
}

QString RecordingTree::DisplayKey(const QTreeWidgetItem* item)
{
    if (!item) return QString();
    const QString key = item->data(0, Qt::UserRole).toString();
    return key == RootKey && !item->parent() ? QString() : key;
}

QTreeWidgetItem* RecordingTree::NodeOfKey(const QString& key) const
{
    const QTreeWidgetItem* root = topLevelItemCount() ? topLevelItem(0) : nullptr;
    if (!root) return nullptr;
    if (key == RootKey) return const_cast<QTreeWidgetItem*>(root);
    for (int i = 0; i < root->childCount(); ++i) {
        if (root->child(i)->data(0, Qt::UserRole).toString() == key) return root->child(i);
    }
    return nullptr;
}

void RecordingTree::Build(const QString& displayPath, const QString& recorderFolder, bool fullPathMode)
{
    QTreeWidgetItem* chosen = nullptr;
    {
        const QSignalBlocker blocker(this);
        m_building = true;
        clear();
        QTreeWidgetItem* root = AddNode(nullptr, RootKey, QStringLiteral("すべて"));
        root->setExpanded(true);
        if (displayPath.isEmpty()) chosen = root;

        AddNode(root, recorderFolder, fullPathMode ? recorderFolder : QStringLiteral("予約録画"));
        if (!chosen && recorderFolder == displayPath) chosen = root->child(0);

        QSet<QString> present{RootKey, recorderFolder};
        QStringList keys;
        AppPref().GetSectionKeys(QStringLiteral("MTVFolders"), keys);
        for (const QString& key : std::as_const(keys)) {
            // A folder already in the tree (the recorder's own, a repeated key) appears once.
            if (present.contains(key)) continue;
            present.insert(key);
            const QString name = AppPref().GetText(QStringLiteral("MTVFolders"), key);
            QTreeWidgetItem* node = AddNode(root, key, fullPathMode ? key : name);
            if (!chosen && key == displayPath) chosen = node;
        }
        root->setExpanded(true);
        if (chosen) setCurrentItem(chosen);
        m_building = false;
    }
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
    if (m_keyNavigation && !m_building && current) ClickNode(current);
}

void RecordingTree::keyPressEvent(QKeyEvent* event)
{
    m_keyNavigation = true;
    QTreeWidget::keyPressEvent(event);
    m_keyNavigation = false;
}
