// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTreeWidget>

// What the three folder trees do alike: the right button and Shift+F10 open the tree's menu,
// the right button's release does nothing else, arrow keys count as a click, and a tree that
// keeps folders takes a dropped one.
class FolderTree : public QTreeWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FolderTree)

  protected:
    // One column under no header.
    explicit FolderTree(QWidget* parent = nullptr);
    // Folders dropped from the file manager reach CanAdd and Add.
    void TakeFolderDrops();

    // The menu for the node under the pointer (none: nullptr) at the pointer.
    virtual void MenuByMouse(QTreeWidgetItem* item, const QPoint& globalPos) = 0;
    // The menu for the current node at the centre of its text.
    virtual void MenuByKey(QTreeWidgetItem* current, const QPoint& globalPos) = 0;
    // Whether a dragged folder may be added, and adding a dropped one; by default a tree
    // keeps no folders.
    virtual bool CanAdd(const QString& path) const;
    virtual void Add(const QString& path);

    // True while a key is being handled, so that a change of the current node counts as a click.
    bool KeyNavigation() const { return m_keyNavigation; }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    bool m_keyNavigation = false;
};
