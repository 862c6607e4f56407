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
    // The view keeps the model's key column on the sort column.
    if (left.column() != m_model->KeyColumn())
        return QString::compare(m_model->Cell(left.row(), left.column()),
                                m_model->Cell(right.row(), right.column()), Qt::CaseInsensitive) < 0;
    return m_model->SortKeyOf(left.row()) < m_model->SortKeyOf(right.row());
}

bool FileListProxy::filterAcceptsRow(int, const QModelIndex&) const
{
    return true;
}
