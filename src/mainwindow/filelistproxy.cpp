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
    const int column = left.column();
    return QString::compare(m_model->Cell(left.row(), column), m_model->Cell(right.row(), column),
                            Qt::CaseInsensitive)
        < 0;
}

bool FileListProxy::filterAcceptsRow(int, const QModelIndex&) const
{
    return true;
}
