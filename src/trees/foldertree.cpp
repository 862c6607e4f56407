// SPDX-License-Identifier: GPL-3.0-or-later
#include "trees/foldertree.h"

#include "trees/foldernode.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>

FolderTree::FolderTree(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
}

void FolderTree::TakeFolderDrops()
{
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
}

bool FolderTree::CanAdd(const QString&) const
{
    return false;
}

void FolderTree::Add(const QString&) {}

void FolderTree::mousePressEvent(QMouseEvent* event)
{
    // The base class never sees a right press, so the press itself neither selects nor moves the
    // current node. The subclass's MenuByMouse decides that.
    if (event->button() == Qt::RightButton) {
        event->accept();
        MenuByMouse(itemAt(event->position().toPoint()), event->globalPosition().toPoint());
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void FolderTree::mouseReleaseEvent(QMouseEvent* event)
{
    // The matching release is swallowed as well, so the base class gets no release without its
    // press.
    if (event->button() == Qt::RightButton) return;
    QTreeWidget::mouseReleaseEvent(event);
}

void FolderTree::keyPressEvent(QKeyEvent* event)
{
    // Shift+F10 opens a menu only when a node is current, and the key is consumed either way.
    if (event->key() == Qt::Key_F10 && (event->modifiers() & Qt::ShiftModifier)) {
        if (QTreeWidgetItem* current = currentItem()) MenuByKey(current, FolderNode::MenuPoint(this));
        event->accept();
        return;
    }
    // The flag is true only while the base handler runs, which may change the current node and
    // emit currentItemChanged synchronously.
    m_keyNavigation = true;
    QTreeWidget::keyPressEvent(event);
    m_keyNavigation = false;
}

void FolderTree::dragEnterEvent(QDragEnterEvent* event)
{
    // Enter uses the same test as move, so a refused folder shows no accept cursor from the start.
    dragMoveEvent(event);
}

void FolderTree::dragMoveEvent(QDragMoveEvent* event)
{
    // Only the first item counts for the drag; the drop takes the first folder among them.
    const QString path = FolderNode::DroppedFolder(event->mimeData(), true);
    if (path.isEmpty() || !CanAdd(path)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void FolderTree::dropEvent(QDropEvent* event)
{
    // The drop does not call CanAdd. Each subclass's Add checks the path itself, and the default
    // Add does nothing.
    const QString path = FolderNode::DroppedFolder(event->mimeData(), false);
    if (path.isEmpty()) {
        event->ignore();
        return;
    }
    Add(path);
    event->acceptProposedAction();
}
