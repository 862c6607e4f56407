#include "trees/drivetree.h"

DriveTree::DriveTree(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("TreeView2"));
    setHeaderHidden(true);
    setColumnCount(1);
}

void DriveTree::ShowDriveTree() {}

void DriveTree::Refresh() {}
