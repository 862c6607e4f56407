// SPDX-License-Identifier: GPL-3.0-or-later
#include "trees/treetabs.h"

#include "trees/drivetree.h"
#include "trees/favouritestree.h"
#include "trees/recordingtree.h"

#include <QTabBar>

TreeTabs::TreeTabs(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SSTab1"));
    m_bar = new QTabBar(this);
    m_bar->setObjectName(QStringLiteral("SSTab1Bar"));
    m_bar->setExpanding(true);
    m_bar->setDrawBase(false);
    // All three tabs share the pane's width, as narrow as it may be.
    m_bar->setUsesScrollButtons(false);
    m_bar->setElideMode(Qt::ElideRight);
    // Narrow paddings keep the three captions whole at the pane's designed width; the current
    // tab stands out by its light face, its accent line and its full height.
    m_bar->setStyleSheet(QStringLiteral(
        "QTabBar::tab { padding: 3px 2px 2px 2px; margin-top: 2px; border: 1px solid palette(mid);"
        " border-bottom: none; background: palette(button); color: palette(button-text); }"
        "QTabBar::tab:!selected { margin-top: 4px; background: palette(midlight); }"
        "QTabBar::tab:selected { margin-top: 0px; background: palette(base); border-top: 3px solid "
        "palette(highlight); }"));
    m_bar->addTab(QStringLiteral("MTV"));
    m_bar->addTab(QStringLiteral("Explorer"));
    m_bar->addTab(QStringLiteral("お気に入り"));

    m_tree1 = new RecordingTree(this);
    m_tree2 = new DriveTree(this);
    m_tree3 = new FavouritesTree(this);
    m_tree2->hide();
    m_tree3->hide();

    connect(m_bar, &QTabBar::currentChanged, this, &TreeTabs::TabClick);
}

int TreeTabs::Tab() const
{
    return m_bar->currentIndex();
}

void TreeTabs::SetTab(int tab)
{
    m_bar->setCurrentIndex(tab);
}

int TreeTabs::TabStripHeight() const
{
    return m_bar->sizeHint().height();
}

QTreeWidget* TreeTabs::Tree(int tab) const
{
    switch (tab) {
    case 0:
        return m_tree1;
    case 1:
        return m_tree2;
    case 2:
        return m_tree3;
    default:
        return nullptr;
    }
}

void TreeTabs::resizeEvent(QResizeEvent*)
{
    // In pixels here: each tree fills the control below the strip.
    const int strip = TabStripHeight();
    m_bar->setGeometry(0, 0, width(), strip);
    for (QTreeWidget* tree : {static_cast<QTreeWidget*>(m_tree1), static_cast<QTreeWidget*>(m_tree2),
                              static_cast<QTreeWidget*>(m_tree3)})
        tree->setGeometry(0, strip, width(), qMax(0, height() - strip));
}
