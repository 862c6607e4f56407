// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class DriveTree;
class FavouritesTree;
class QTabBar;
class RecordingTree;
class QTreeWidget;

// SSTab1: the tree pane. A tab strip over the three folder trees, one per tab.
class TreeTabs final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TreeTabs)

  public:
    explicit TreeTabs(QWidget* parent = nullptr);

    int Tab() const;
    // Makes a tab current; a change of tab reports TabClick as a click would.
    void SetTab(int tab);
    int TabStripHeight() const;

    RecordingTree* TreeView1() const { return m_tree1; }
    DriveTree* TreeView2() const { return m_tree2; }
    FavouritesTree* TreeView3() const { return m_tree3; }
    QTreeWidget* Tree(int tab) const;
    QTabBar* TabBar() const { return m_bar; }

  signals:
    void TabClick(int tab);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QTabBar* m_bar = nullptr;
    RecordingTree* m_tree1 = nullptr;
    DriveTree* m_tree2 = nullptr;
    FavouritesTree* m_tree3 = nullptr;
};
