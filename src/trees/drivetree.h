#pragma once

#include <QTreeWidget>

// TreeView2: the drive and folder tree. Its behaviour comes later; the tab step already calls it.
class DriveTree final : public QTreeWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DriveTree)

  public:
    explicit DriveTree(QWidget* parent = nullptr);

    void ShowDriveTree();
    void Refresh();
};
