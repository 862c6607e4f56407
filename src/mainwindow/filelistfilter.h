// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include <QAbstractProxyModel>
#include <QPersistentModelIndex>

#include "catalogue/listfilter.h"

class FileListModel;
class QSortFilterProxyModel;
class QTimer;

// The rows of ListView1 that pass the filter bar, in the order of the sort before it. The filter
// comes after the sort so that a key typed costs a search of the rows, never a sort of them.
// Rows are tested as they arrive or change, so a refresh keeps the filter. Without a filter it
// passes everything through unchanged.
class FileListFilter final : public QAbstractProxyModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileListFilter)

  public:
    FileListFilter(FileListModel* rows, QSortFilterProxyModel* sorted, QObject* parent = nullptr);

    void SetFilterText(const QString& text);
    QString FilterText() const { return m_filter.Text(); }
    bool Active() const { return m_active; }
    // Rows of the list, shown or not.
    int TotalRowCount() const;
    // Reads the rows for the filter a slice at a time while the window is idle, so that the
    // first key typed finds them read. Stopped by ForgetRows.
    void PrepareRows();
    // The filter bar was put away: the rows' readings are let go.
    void ForgetRows();

    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  signals:
    // The rows shown or the rows of the list became more or fewer.
    void CountChanged();

  private:
    bool Accepts(int sortedRow) const;
    void Rebuild(const std::vector<int>* candidates);
    void ReindexFrom(size_t first);
    void ShowRow(int sortedRow);
    void HideRow(int row);

    void OnAboutToBeReset();
    void OnReset();
    void OnLayoutAboutToBeChanged(const QList<QPersistentModelIndex>& parents,
                                  QAbstractItemModel::LayoutChangeHint hint);
    void OnLayoutChanged(const QList<QPersistentModelIndex>& parents,
                         QAbstractItemModel::LayoutChangeHint hint);
    void OnRowsAboutToBeInserted(const QModelIndex& parent, int first, int last);
    void OnRowsInserted(const QModelIndex& parent, int first, int last);
    void OnRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void OnRowsRemoved(const QModelIndex& parent, int first, int last);
    void OnDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
    void PrepareSlice();

    FileListModel* m_model;
    QSortFilterProxyModel* m_sorted;
    ListFilter m_filter;
    bool m_active = false;
    std::vector<int> m_rows;                // while active: the sorted rows shown, ascending
    std::vector<int> m_rowOf;               // while active: each sorted row's row here, -1 when hidden
    std::pair<int, int> m_removing{-1, -1}; // rows here leaving with a removal of sorted rows
    QList<QPersistentModelIndex> m_layoutSources;
    QModelIndexList m_layoutIndexes;
    QTimer* m_prepare = nullptr;
    int m_prepared = 0; // model rows read so far by PrepareRows
};
