// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/filelistfilter.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QSortFilterProxyModel>
#include <QTimer>

#include "mainwindow/filelistmodel.h"

namespace {

// A slice of the idle reading; short enough that a key pressed meanwhile waits unnoticed.
constexpr qint64 PrepareSliceMs = 8;

} // namespace

// The sorted proxy is the only source. Each of its structural signals goes to a handler that keeps
// m_rows and m_rowOf in step while a filter is active, and forwards the change unchanged
// otherwise. The timer has a zero interval, so PrepareSlice runs whenever the event loop has
// nothing else queued.
FileListFilter::FileListFilter(FileListModel* rows, QSortFilterProxyModel* sorted, QObject* parent)
    : QAbstractProxyModel(parent), m_model(rows), m_sorted(sorted), m_prepare(new QTimer(this))
{
    setSourceModel(sorted);
    connect(sorted, &QAbstractItemModel::modelAboutToBeReset, this, &FileListFilter::OnAboutToBeReset);
    connect(sorted, &QAbstractItemModel::modelReset, this, &FileListFilter::OnReset);
    connect(sorted, &QAbstractItemModel::layoutAboutToBeChanged, this,
            &FileListFilter::OnLayoutAboutToBeChanged);
    connect(sorted, &QAbstractItemModel::layoutChanged, this, &FileListFilter::OnLayoutChanged);
    connect(sorted, &QAbstractItemModel::rowsAboutToBeInserted, this,
            &FileListFilter::OnRowsAboutToBeInserted);
    connect(sorted, &QAbstractItemModel::rowsInserted, this, &FileListFilter::OnRowsInserted);
    connect(sorted, &QAbstractItemModel::rowsAboutToBeRemoved, this, &FileListFilter::OnRowsAboutToBeRemoved);
    connect(sorted, &QAbstractItemModel::rowsRemoved, this, &FileListFilter::OnRowsRemoved);
    connect(sorted, &QAbstractItemModel::dataChanged, this, &FileListFilter::OnDataChanged);
    connect(sorted, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    m_prepare->setInterval(0);
    connect(m_prepare, &QTimer::timeout, this, &FileListFilter::PrepareSlice);
}

// Counts the sorted proxy's rows, not the rows passed here, so it holds steady while the filter
// narrows the view.
int FileListFilter::TotalRowCount() const
{
    return m_sorted->rowCount();
}

// ---- the filter -----------------------------------------------------------------------------

bool FileListFilter::Accepts(int sortedRow) const
{
    // Maps the sorted row back to the model's stored row, because the filter texts are cached per
    // stored row. A sorted row without a source gives -1 and is rejected.
    const int row = m_sorted->mapToSource(m_sorted->index(sortedRow, 0)).row();
    return row >= 0 && m_filter.Matches(m_model->FilterText(row));
}

// candidates lists sorted rows to retest, ascending; null means every sorted row. Example:
// candidates {2,5}, where sorted 2 is stored 7 and sorted 5 is stored 1. state[7] and state[1]
// become Test, so stored 1 is tested before stored 7. The result is then read back in candidate
// order as {2,5}, minus the rows that failed.
void FileListFilter::Rebuild(const std::vector<int>* candidates)
{
    // Rows are tested in the order they are stored, not shown: their texts then lie one after
    // another in memory, which at 100,000 rows halves the cost of a pass.
    enum : char
    {
        Skip,
        Test,
        Pass
    };
    const int stored = m_model->rowCount();
    const int count = m_sorted->rowCount();
    const auto storedRowOf = [this](int r) { return m_sorted->mapToSource(m_sorted->index(r, 0)).row(); };
    std::vector<int> storedRow;
    // With candidates, every other row starts as Skip, so a row outside the candidates can never
    // pass.
    std::vector<char> state(static_cast<size_t>(stored), candidates ? Skip : Test);
    if (candidates) {
        storedRow.reserve(candidates->size());
        for (const int r : *candidates) {
            storedRow.push_back(storedRowOf(r));
            if (storedRow.back() >= 0) state[size_t(storedRow.back())] = Test;
        }
    } else {
        storedRow.reserve(size_t(count));
        for (int r = 0; r < count; ++r)
            storedRow.push_back(storedRowOf(r));
    }
    for (int row = 0; row < stored; ++row)
        if (state[size_t(row)] == Test)
            state[size_t(row)] = m_filter.Matches(m_model->FilterText(row)) ? Pass : Skip;

    // Shown in the order of the rows they came from: the candidates' or all rows'.
    std::vector<int> rows;
    // Walking storedRow in sorted order keeps m_rows ascending. The lower_bound searches in the
    // insert, remove and show handlers rely on that.
    for (size_t i = 0; i < storedRow.size(); ++i)
        if (storedRow[i] >= 0 && state[size_t(storedRow[i])] == Pass)
            rows.push_back(candidates ? (*candidates)[i] : int(i));
    m_rows = std::move(rows);
    // Every sorted row starts hidden. ReindexFrom then sets the slot of each shown row to its
    // position here.
    m_rowOf.assign(size_t(count), -1);
    ReindexFrom(0);
}

// After an insert or erase at position first, every shown row from there on has moved. Their
// m_rowOf entries are rewritten here. Hidden rows' entries are left alone, so callers set those to
// -1 themselves.
void FileListFilter::ReindexFrom(size_t first)
{
    for (size_t i = first; i < m_rows.size(); ++i)
        m_rowOf[size_t(m_rows[i])] = int(i);
}

void FileListFilter::SetFilterText(const QString& text)
{
    if (text == m_filter.Text()) return;
    ListFilter next;
    next.SetText(text);
    // Going from no filter to an empty one changes no rows, so the text is stored without any
    // layout signals.
    if (!m_active && next.IsEmpty()) {
        m_filter = next;
        return;
    }
    // A longer text searches only the rows the shorter one let through.
    const bool narrows = m_active && next.Narrows(m_filter);

    // Rows may appear and vanish anywhere, so this is one layout change. Persistent indexes, such
    // as the selection and current item, are saved as sorted rows before the swap and mapped back
    // afterwards.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::NoLayoutChangeHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> sortedRows;
    sortedRows.reserve(size_t(before.size()));
    for (const QModelIndex& index : before)
        sortedRows.push_back(mapToSource(index).row());

    m_filter = next;
    m_active = !m_filter.IsEmpty();
    if (!m_active) {
        // Swapping with empty vectors frees their memory; clear() would keep it.
        std::vector<int>().swap(m_rows);
        std::vector<int>().swap(m_rowOf);
    } else if (narrows) {
        // A copy is needed because Rebuild replaces m_rows while it is still reading the
        // candidates.
        const std::vector<int> shown = m_rows;
        Rebuild(&shown);
    } else {
        Rebuild(nullptr);
    }

    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after << mapFromSource(m_sorted->index(sortedRows[size_t(i)], before[i].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::NoLayoutChangeHint);
    emit CountChanged();
}

void FileListFilter::PrepareRows()
{
    m_prepared = 0;
    // Each call starts again from row 0, so texts dropped since the last run are read again.
    m_prepare->start();
}

// Reads rows in batches of 256 and checks the clock between batches. After 8 ms it returns with
// the timer still running, and the next idle moment resumes at m_prepared. FilterText caches each
// text, so reading a row is what prepares it. The row count is fetched again on each slice, so
// rows added meanwhile are read too.
void FileListFilter::PrepareSlice()
{
    QElapsedTimer clock;
    clock.start();
    const int count = m_model->rowCount();
    while (m_prepared < count) {
        const int end = std::min(count, m_prepared + 256);
        for (; m_prepared < end; ++m_prepared)
            m_model->FilterText(m_prepared);
        if (clock.elapsed() >= PrepareSliceMs) return;
    }
    m_prepare->stop();
}

void FileListFilter::ForgetRows()
{
    // The timer is stopped first, so no slice can rebuild texts after they are dropped.
    m_prepare->stop();
    m_prepared = 0;
    m_model->DropFilterTexts();
}

// ---- rows and indexes -----------------------------------------------------------------------

QModelIndex FileListFilter::mapToSource(const QModelIndex& proxyIndex) const
{
    // An index from any other model maps to nothing. Without a filter, rows here and sorted rows
    // are the same.
    if (!proxyIndex.isValid() || proxyIndex.model() != this) return {};
    if (!m_active) return m_sorted->index(proxyIndex.row(), proxyIndex.column());
    // Guards against a stale index left from before a narrowing.
    if (size_t(proxyIndex.row()) >= m_rows.size()) return {};
    return m_sorted->index(m_rows[size_t(proxyIndex.row())], proxyIndex.column());
}

QModelIndex FileListFilter::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid()) return {};
    if (!m_active) return index(sourceIndex.row(), sourceIndex.column());
    const size_t sortedRow = size_t(sourceIndex.row());
    // A sorted row that the filter hides has no row here.
    if (sortedRow >= m_rowOf.size() || m_rowOf[sortedRow] < 0) return {};
    return index(m_rowOf[sortedRow], sourceIndex.column());
}

QModelIndex FileListFilter::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
    return createIndex(row, column);
}

QModelIndex FileListFilter::parent(const QModelIndex&) const
{
    return {};
}

int FileListFilter::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    // Without a filter every sorted row is shown, and m_rows is empty then.
    return m_active ? int(m_rows.size()) : m_sorted->rowCount();
}

int FileListFilter::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_sorted->columnCount();
}

bool FileListFilter::hasChildren(const QModelIndex& parent) const
{
    return !parent.isValid() && rowCount() > 0;
}

QVariant FileListFilter::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Column headers come straight from the sorted proxy. Vertical headers go through the base
    // proxy's handling.
    if (orientation == Qt::Horizontal) return m_sorted->headerData(section, orientation, role);
    return QAbstractProxyModel::headerData(section, orientation, role);
}

// ---- following the sorted rows --------------------------------------------------------------

void FileListFilter::OnAboutToBeReset()
{
    beginResetModel();
}

void FileListFilter::OnReset()
{
    // The whole filter is rebuilt inside the reset bracket, so views never see m_rows out of step
    // with the new rows.
    if (m_active) Rebuild(nullptr);
    endResetModel();
    emit CountChanged();
}

void FileListFilter::OnLayoutAboutToBeChanged(const QList<QPersistentModelIndex>&,
                                              QAbstractItemModel::LayoutChangeHint hint)
{
    // The affected indexes are stored as persistent sorted indexes. They follow the re-sort, and
    // after it each is mapped back to its new row here.
    emit layoutAboutToBeChanged({}, hint);
    m_layoutIndexes = persistentIndexList();
    m_layoutSources.clear();
    m_layoutSources.reserve(m_layoutIndexes.size());
    for (const QModelIndex& index : std::as_const(m_layoutIndexes))
        m_layoutSources << QPersistentModelIndex(mapToSource(index));
}

void FileListFilter::OnLayoutChanged(const QList<QPersistentModelIndex>&,
                                     QAbstractItemModel::LayoutChangeHint hint)
{
    // m_rows holds sorted positions, and a re-sort changes all of them, so the filter is rebuilt.
    if (m_active) Rebuild(nullptr);
    QModelIndexList after;
    after.reserve(m_layoutSources.size());
    for (const QPersistentModelIndex& source : std::as_const(m_layoutSources))
        after << mapFromSource(source);
    changePersistentIndexList(m_layoutIndexes, after);
    m_layoutIndexes.clear();
    m_layoutSources.clear();
    emit layoutChanged({}, hint);
    emit CountChanged();
}

// With a filter active, nothing is announced yet: which new rows pass can only be tested once they
// exist.
void FileListFilter::OnRowsAboutToBeInserted(const QModelIndex&, int first, int last)
{
    if (!m_active) beginInsertRows({}, first, last);
}

void FileListFilter::OnRowsInserted(const QModelIndex&, int first, int last)
{
    if (!m_active) {
        endInsertRows();
        emit CountChanged();
        return;
    }
    // Shifts the positions of shown rows and inserts hidden slots. Example: m_rows {1,4,6} with
    // sorted rows 4..5 inserted (count 2) becomes {1,6,8}. If only sorted 5 passes, it goes in at
    // position 1, giving {1,5,6,8}, and positions from 1 on are reindexed.
    const int count = last - first + 1;
    for (int& r : m_rows)
        if (r >= first) r += count;
    m_rowOf.insert(m_rowOf.begin() + first, size_t(count), -1);
    std::vector<int> shown;
    for (int r = first; r <= last; ++r)
        if (Accepts(r)) shown.push_back(r);
    const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), first);
    const int position = int(at - m_rows.begin());
    // Only the rows that pass are announced, as one contiguous run. Sorted rows first..last sit
    // together, so their rows here do too.
    if (!shown.empty()) beginInsertRows({}, position, position + int(shown.size()) - 1);
    m_rows.insert(at, shown.begin(), shown.end());
    ReindexFrom(size_t(position));
    if (!shown.empty()) endInsertRows();
    emit CountChanged();
}

void FileListFilter::OnRowsAboutToBeRemoved(const QModelIndex&, int first, int last)
{
    if (!m_active) {
        beginRemoveRows({}, first, last);
        return;
    }
    // Finds the rows here whose sorted rows are leaving. Example: m_rows {1,4,6,9} with sorted
    // 3..6 removed gives from 1 and to 3, so rows 1..2 here go. The span is kept in m_removing
    // because it is needed after the removal.
    const int from = int(std::lower_bound(m_rows.begin(), m_rows.end(), first) - m_rows.begin());
    const int to = int(std::upper_bound(m_rows.begin(), m_rows.end(), last) - m_rows.begin());
    m_removing = {from, to};
    if (from < to) beginRemoveRows({}, from, to - 1);
}

void FileListFilter::OnRowsRemoved(const QModelIndex&, int first, int last)
{
    if (!m_active) {
        endRemoveRows();
        emit CountChanged();
        return;
    }
    // Continuing the example: erasing leaves {1,9}, and shifting down by 4 gives {1,5}. The erased
    // span of m_rowOf drops the removed sorted rows' slots.
    const auto [from, to] = m_removing;
    m_removing = {-1, -1};
    const int count = last - first + 1;
    m_rows.erase(m_rows.begin() + from, m_rows.begin() + to);
    for (int& r : m_rows)
        if (r > last) r -= count;
    m_rowOf.erase(m_rowOf.begin() + first, m_rowOf.begin() + last + 1);
    ReindexFrom(size_t(from));
    if (from < to) endRemoveRows();
    emit CountChanged();
}

void FileListFilter::OnDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                   const QList<int>& roles)
{
    // Without a filter, rows here are sorted rows, so the change passes through unchanged.
    if (!m_active) {
        emit dataChanged(index(topLeft.row(), topLeft.column()),
                         index(bottomRight.row(), bottomRight.column()), roles);
        return;
    }
    bool counted = false;
    // A changed row may start or stop passing. A shown row that still passes is repainted. A shown
    // row that fails is hidden. A hidden row that now passes is shown. Each is handled row by row,
    // so the positions stay right.
    for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
        // A sorted row beyond m_rowOf counts as hidden.
        const int shown = size_t(r) < m_rowOf.size() ? m_rowOf[size_t(r)] : -1;
        const bool accepted = Accepts(r);
        if (shown >= 0 && accepted) {
            emit dataChanged(index(shown, topLeft.column()), index(shown, bottomRight.column()), roles);
        } else if (shown >= 0) {
            HideRow(shown);
            counted = true;
        } else if (accepted) {
            ShowRow(r);
            counted = true;
        }
    }
    if (counted) emit CountChanged();
}

void FileListFilter::ShowRow(int sortedRow)
{
    // Inserting at the lower_bound keeps m_rows ascending.
    const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), sortedRow);
    const int position = int(at - m_rows.begin());
    beginInsertRows({}, position, position);
    m_rows.insert(at, sortedRow);
    ReindexFrom(size_t(position));
    endInsertRows();
}

void FileListFilter::HideRow(int row)
{
    beginRemoveRows({}, row, row);
    // The row's slot is cleared before the erase, because ReindexFrom only rewrites shown rows.
    m_rowOf[size_t(m_rows[size_t(row)])] = -1;
    m_rows.erase(m_rows.begin() + row);
    ReindexFrom(size_t(row));
    endRemoveRows();
}
