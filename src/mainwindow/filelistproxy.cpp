// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/filelistproxy.h"

#include "mainwindow/filelistmodel.h"

FileListProxy::FileListProxy(FileListModel* model, QObject* parent)
    : QSortFilterProxyModel(parent), m_model(model)
{
    setSourceModel(model);
    setDynamicSortFilter(true);
}

bool FileListProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // Source row numbers go straight to the model's case-folded comparison of the sort column; the
    // left index's column serves for both sides.
    return m_model->LessThan(left.row(), right.row(), left.column());
}

bool FileListProxy::filterAcceptsRow(int, const QModelIndex&) const
{
    // No row is dropped at this level; every source row reaches the layer above.
    return true;
}
