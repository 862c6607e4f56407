#include "mainwindow/filelistmodel.h"

#include <algorithm>

#include "foundation/helpers.h"
#include "mainwindow/fileiconcache.h"

namespace {

// Beyond these, one reset and re-sort is cheaper than the sort proxy's per-range bookkeeping,
// each step of which costs a pass over all rows.
constexpr size_t MaxChangedRows = 64;
constexpr size_t MaxRemovedRanges = 64;
constexpr size_t MaxInsertedIntoFilled = 512;

} // namespace

FileListModel::FileListModel(FileIconCache* icons, QObject* parent)
    : QAbstractTableModel(parent), m_icons(icons)
{
    m_alignments.fill(Qt::AlignLeft | Qt::AlignVCenter);
}

FileListModel::~FileListModel() = default;

int FileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()) || index.column() >= ColumnCount) return {};
    const Row& row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return row.cells[size_t(index.column())];
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_alignments[size_t(index.column())]);
    case Qt::DecorationRole:
        // Asked only for painted rows, so icons are looked up for what is on screen.
        if (index.column() == NameColumn && m_icons) return m_icons->Icon(FullPath(index.row()));
        return {};
    default:
        return {};
    }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole) return m_headers[size_t(section)];
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(m_alignments[size_t(section)]);
    return {};
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    const Qt::ItemFlags flags =
        Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
    // The name is edited in place; the edit goes to the file commands, never into the model.
    return index.column() == NameColumn ? flags | Qt::ItemIsEditable : flags;
}

void FileListModel::SetHeader(int column, const QString& text, Qt::Alignment alignment)
{
    if (column < 0 || column >= ColumnCount) return;
    m_headers[size_t(column)] = text;
    m_alignments[size_t(column)] = alignment;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void FileListModel::Queued()
{
    if (m_pendingCount++ == 0) emit WorkQueued();
}

void FileListModel::AddRow(const QStringList& cells, int tag)
{
    Row row;
    for (int c = 0; c < ColumnCount && c < cells.size(); ++c)
        row.cells[size_t(c)] = cells[c];
    row.key = CaseFolded(row.cells[size_t(m_keyColumn)]);
    row.tag = tag;
    m_indexOfTag.insert(tag, m_rows.size() + m_pending.size());
    m_pending.push_back(std::move(row));
    Queued();
}

void FileListModel::ExpectRows(int count)
{
    if (count <= 0) return;
    m_pending.reserve(m_pending.size() + size_t(count));
    m_indexOfTag.reserve(qsizetype(m_rows.size() + m_pending.size()) + count);
}

void FileListModel::RemoveRowOfTag(int tag)
{
    const auto it = m_indexOfTag.constFind(tag);
    if (it == m_indexOfTag.cend()) return;
    const size_t index = it.value();
    m_indexOfTag.erase(it);
    if (index >= m_rows.size()) {
        m_pending[index - m_rows.size()].removed = true;
    } else {
        m_rows[index].removed = true;
        ++m_removedCount;
    }
    Queued();
}

void FileListModel::SetCellOfTag(int tag, int column, const QString& text)
{
    if (column < 0 || column >= ColumnCount) return;
    const auto it = m_indexOfTag.constFind(tag);
    if (it == m_indexOfTag.cend()) return;
    const size_t index = it.value();
    if (index >= m_rows.size()) {
        SetCell(m_pending[index - m_rows.size()], column, text);
        return;
    }
    Row& row = m_rows[index];
    SetCell(row, column, text);
    KeyChanged(index, column);
    if (!row.dirty) {
        row.dirty = true;
        m_dirtyRows.push_back(int(index));
        Queued();
    }
}

void FileListModel::SetCell(Row& row, int column, const QString& text) const
{
    row.cells[size_t(column)] = text;
    if (column == m_keyColumn) row.key = CaseFolded(text);
}

void FileListModel::SetKeyColumn(int column)
{
    if (column < 0 || column >= ColumnCount || column == m_keyColumn) return;
    m_keyColumn = column;
    m_keysValid = false;
    for (Row& row : m_rows)
        row.key = CaseFolded(row.cells[size_t(column)]);
    for (Row& row : m_pending)
        row.key = CaseFolded(row.cells[size_t(column)]);
}

void FileListModel::RebuildKeys() const
{
    m_keys.clear();
    m_keys.reserve(m_rows.size());
    for (const Row& row : m_rows)
        m_keys.push_back(row.key);
    m_keysValid = true;
}

void FileListModel::KeyChanged(size_t index, int column)
{
    if (m_keysValid && column == m_keyColumn) m_keys[index] = m_rows[index].key;
}

void FileListModel::Clear()
{
    m_keysValid = false;
    beginResetModel();
    m_rows.clear();
    m_pending.clear();
    m_dirtyRows.clear();
    m_indexOfTag.clear();
    m_removedCount = 0;
    m_pendingCount = 0;
    endResetModel();
}

void FileListModel::SetResetHooks(std::function<void()> before, std::function<void()> after)
{
    m_beforeReset = std::move(before);
    m_afterReset = std::move(after);
}

void FileListModel::ReindexFrom(size_t first)
{
    for (size_t i = first; i < m_rows.size(); ++i)
        m_indexOfTag.insert(m_rows[i].tag, i);
}

void FileListModel::Flush()
{
    if (m_pendingCount == 0) return;
    m_pendingCount = 0;

    std::vector<std::pair<size_t, size_t>> removedRanges; // first, last; ascending
    if (m_removedCount > 0) {
        for (size_t i = 0; i < m_rows.size(); ++i) {
            if (!m_rows[i].removed) continue;
            if (!removedRanges.empty() && removedRanges.back().second + 1 == i)
                removedRanges.back().second = i;
            else
                removedRanges.emplace_back(i, i);
        }
    }
    // Rows added and removed again before this flush never reach the views.
    const size_t addedBefore = m_pending.size();
    std::erase_if(m_pending, [](const Row& row) { return row.removed; });
    const bool pendingShifted = m_pending.size() != addedBefore;
    std::vector<Row>& added = m_pending;

    const bool reset = m_dirtyRows.size() > MaxChangedRows || removedRanges.size() > MaxRemovedRanges ||
                       (added.size() > MaxInsertedIntoFilled && m_rows.size() > m_removedCount);

    if (reset) {
        if (m_beforeReset) m_beforeReset();
        beginResetModel();
    } else {
        for (const int index : m_dirtyRows) {
            if (!m_rows[size_t(index)].removed)
                emit dataChanged(this->index(index, 0), this->index(index, ColumnCount - 1));
        }
    }
    for (const int index : m_dirtyRows)
        m_rows[size_t(index)].dirty = false;
    m_dirtyRows.clear();

    if (!removedRanges.empty()) {
        if (reset) {
            std::erase_if(m_rows, [](const Row& row) { return row.removed; });
            m_keysValid = false;
        } else {
            for (auto it = removedRanges.rbegin(); it != removedRanges.rend(); ++it) {
                beginRemoveRows(QModelIndex(), int(it->first), int(it->second));
                m_rows.erase(m_rows.begin() + qsizetype(it->first),
                             m_rows.begin() + qsizetype(it->second) + 1);
                m_keysValid = false;
                endRemoveRows();
            }
        }
        m_removedCount = 0;
        ReindexFrom(removedRanges.front().first);
    }

    if (!added.empty()) {
        const size_t first = m_rows.size();
        if (!reset) beginInsertRows(QModelIndex(), int(first), int(first + added.size() - 1));
        if (m_rows.empty()) {
            m_rows.swap(added);
        } else {
            m_rows.reserve(first + added.size());
            std::move(added.begin(), added.end(), std::back_inserter(m_rows));
        }
        m_keysValid = false;
        // AddRow gave each row the place it takes now unless rows before it went away.
        if (pendingShifted || !removedRanges.empty()) ReindexFrom(first);
        if (!reset) endInsertRows();
    }
    m_pending.clear();
    if (m_pending.capacity() > 1024) std::vector<Row>().swap(m_pending);

    if (reset) {
        endResetModel();
        if (m_afterReset) m_afterReset();
    }
}

int FileListModel::SourceRowOfTag(int tag) const
{
    const auto it = m_indexOfTag.constFind(tag);
    if (it == m_indexOfTag.cend() || it.value() >= m_rows.size()) return -1;
    return int(it.value());
}

void FileListModel::SetCellQuietly(int row, int column, const QString& text)
{
    if (row < 0 || row >= int(m_rows.size()) || column < 0 || column >= ColumnCount) return;
    SetCell(m_rows[size_t(row)], column, text);
    KeyChanged(size_t(row), column);
}

QString FileListModel::FullPath(int row) const
{
    const Row& r = m_rows[size_t(row)];
    return JoinPath(r.cells[PathColumn], r.cells[NameColumn]);
}
