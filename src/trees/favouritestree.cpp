#include "trees/favouritestree.h"

FavouritesTree::FavouritesTree(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("TreeView3"));
    setHeaderHidden(true);
    setColumnCount(1);
}

void FavouritesTree::BuildFavouritesTree() {}

void FavouritesTree::ShowFavouritesTree() {}

void FavouritesTree::Refresh() {}
