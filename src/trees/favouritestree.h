#pragma once

#include <QTreeWidget>

// TreeView3: the favourite folders. Its behaviour comes later; load and tab step already call it.
class FavouritesTree final : public QTreeWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FavouritesTree)

  public:
    explicit FavouritesTree(QWidget* parent = nullptr);

    void BuildFavouritesTree();
    void ShowFavouritesTree();
    void Refresh();
};
