// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/filelistmodel.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include <QFont>
#include <QGuiApplication>
#include <QPalette>

#include "catalogue/catalogue.h"
#include "foundation/helpers.h"
#include "mainwindow/fileiconcache.h"

namespace {

// Beyond these, one reset and re-sort is cheaper than the sort proxy's per-range bookkeeping,
// each step of which costs a pass over all rows.
constexpr size_t MaxChangedRows = 64;
constexpr size_t MaxRemovedRanges = 64;
// Caps appending many rows at once. It applies only while some rows remain after this flush's
// removals; appending into an emptied list is a plain insert however large.
constexpr size_t MaxInsertedIntoFilled = 512;

} // namespace

// All columns are left-aligned and vertically centred until SetHeader changes one. icons may be
// null, and then names are drawn without icons.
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
    // Rows still queued in m_pending are not part of the model yet and give no data.
    if (!index.isValid() || index.row() >= int(m_rows.size()) || index.column() >= ColumnCount) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return Cell(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_alignments[size_t(index.column())]);
    case Qt::ForegroundRole:
        // Busy rows are greyed out and italic, but only while the disk is waiting; IsBusy checks
        // that. The rest of the model calls BusyChanged for a row only in that state.
        if (IsBusy(m_rows[size_t(index.row())].tag))
            return QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
        return {};
    case Qt::FontRole:
        if (IsBusy(m_rows[size_t(index.row())].tag)) {
            // Italic alone: the view's font gives the rest.
            QFont italic;
            italic.setItalic(true);
            return italic;
        }
        return {};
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
    // Headers and their alignment come from SetHeader. Other roles return nothing.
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
    // Columns out of range are ignored, and no signal is sent for them.
    if (column < 0 || column >= ColumnCount) return;
    m_headers[size_t(column)] = text;
    m_alignments[size_t(column)] = alignment;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void FileListModel::Queued()
{
    // Only the first change since the last Flush emits WorkQueued, so a listener schedules one
    // flush however many changes follow. Flush resets the count.
    if (m_pendingCount++ == 0) emit WorkQueued();
}

// Tags in 0..ListedBelow-1 live in a dense vector that stores the index plus 1, so 0 means absent;
// all other tags go to the hash. Example: tag 5 at index 0 stores 1 in m_byTag[5], and find
// returns 0. The vector grows by at least half its size.
void FileListModel::RecordRowIndex::insert(int tag, size_t index)
{
    if (tag < 0 || tag >= ListedBelow) {
        m_other.insert(tag, index);
        return;
    }
    if (size_t(tag) >= m_byTag.size()) m_byTag.resize(std::max(size_t(tag) + 1, m_byTag.size() * 3 / 2), 0);
    m_byTag[size_t(tag)] = quint32(index + 1);
}

qint64 FileListModel::RecordRowIndex::find(int tag) const
{
    if (tag < 0 || tag >= ListedBelow) {
        const auto it = m_other.constFind(tag);
        return it == m_other.cend() ? -1 : qint64(it.value());
    }
    // Returns -1 for a tag beyond the vector or one stored as 0.
    return size_t(tag) < m_byTag.size() ? qint64(m_byTag[size_t(tag)]) - 1 : -1;
}

void FileListModel::RecordRowIndex::remove(int tag)
{
    if (tag < 0 || tag >= ListedBelow)
        m_other.remove(tag);
    else if (size_t(tag) < m_byTag.size())
        m_byTag[size_t(tag)] = 0;
}

void FileListModel::RecordRowIndex::clear()
{
    // Swapping with an empty vector frees the memory.
    std::vector<quint32>().swap(m_byTag);
    m_other.clear();
}

void FileListModel::RecordRowIndex::reserve(qsizetype tags)
{
    // Reserves room only for the dense part. Tags beyond ListedBelow are never stored there.
    m_byTag.reserve(size_t(std::min<qsizetype>(tags, ListedBelow)));
}

void FileListModel::Add(Row row)
{
    // The index recorded is the row's place after the next flush. Example: with 10 flushed rows
    // and 2 pending, the new row gets 12, which is m_pending[2] until then. Flush corrects it if
    // earlier rows go away.
    m_indexOfRecord.insert(row.tag, m_rows.size() + m_pending.size());
    m_pending.push_back(row);
    Queued();
}

// The row holds no text. Its cells are read from the catalogue record at the tag when drawn, in
// the given style.
void FileListModel::AddRecordRow(int tag, RowStyle style)
{
    Row row;
    row.tag = tag;
    row.compact = style.compact;
    row.abbreviateChannel = style.abbreviateChannel;
    Add(row);
}

// The row owns every text column and has no catalogue record. Cells beyond TextColumnCount are
// ignored, and missing ones become empty.
void FileListModel::AddRow(const QStringList& cells, int tag)
{
    Row row;
    row.tag = tag;
    row.given = true;
    for (int c = 0; c < TextColumnCount; ++c)
        SetOwnText(row, c, c < cells.size() ? cells[c] : QString());
    Add(row);
}

void FileListModel::ExpectRows(int count)
{
    if (count <= 0) return;
    m_pending.reserve(m_pending.size() + size_t(count));
    m_indexOfRecord.reserve(qsizetype(m_rows.size() + m_pending.size()) + count);
}

// An index past the flushed rows points into m_pending.
FileListModel::Row* FileListModel::PendingOrFlushed(int tag, size_t* index)
{
    const qint64 found = m_indexOfRecord.find(tag);
    if (found < 0) return nullptr;
    *index = size_t(found);
    return *index >= m_rows.size() ? &m_pending[*index - m_rows.size()] : &m_rows[*index];
}

// The row is only marked here; Flush erases it. Its busy state goes at once. Only flushed rows
// count toward m_removedCount, because pending ones are dropped silently. An unknown tag is
// ignored.
void FileListModel::RemoveRowOfRecord(int tag)
{
    size_t index = 0;
    Row* row = PendingOrFlushed(tag, &index);
    if (!row) return;
    m_indexOfRecord.remove(tag);
    row->removed = true;
    m_busyCount.remove(tag);
    for (BusyMark& mark : m_busyMarks)
        mark.tags.removeAll(tag);
    if (index < m_rows.size()) ++m_removedCount;
    Queued();
}

void FileListModel::SetCellOfRecord(int tag, int column, const QString& text)
{
    if (column < 0 || column >= TextColumnCount) return;
    size_t index = 0;
    Row* row = PendingOrFlushed(tag, &index);
    if (!row) return;
    SetOwnText(*row, column, text);
    // The cached filter text is dropped, so the next read is built from the new text.
    ReleaseFilterText(*row);
    // A pending row is not shown yet, so it needs no signal.
    if (index >= m_rows.size()) return;
    // Sort keys built for this column are stale now, so they are built again at the next
    // comparison.
    if (column == m_keyColumn) m_keyColumn = -1;
    // The dirty flag keeps a row from entering m_dirtyRows twice.
    if (!row->dirty) {
        row->dirty = true;
        m_dirtyRows.push_back(int(index));
        Queued();
    }
}

// Text slots are pooled, so a freed slot is reused before the pool grows. ownCells holds one bit
// per column, and a set bit makes Cell read the row's own text instead of the record's.
void FileListModel::SetOwnText(Row& row, int column, const QString& text)
{
    if (row.texts < 0) {
        if (m_freeTexts.empty()) {
            row.texts = qint32(m_texts.size());
            m_texts.emplace_back();
        } else {
            row.texts = m_freeTexts.back();
            m_freeTexts.pop_back();
        }
    }
    m_texts[size_t(row.texts)][size_t(column)] = text;
    row.ownCells |= quint8(1u << column);
}

void FileListModel::ReleaseTexts(Row& row)
{
    ReleaseFilterText(row);
    if (row.texts < 0) return;
    m_texts[size_t(row.texts)] = Texts();
    m_freeTexts.push_back(row.texts);
    row.texts = -1;
    row.ownCells = 0;
}

// m_lastBusyMark is not reset, so a mark number handed out before the clear still matches nothing
// afterwards.
void FileListModel::Clear()
{
    m_keyColumn = -1;
    beginResetModel();
    m_rows.clear();
    m_pending.clear();
    m_dirtyRows.clear();
    m_indexOfRecord.clear();
    m_texts.clear();
    m_freeTexts.clear();
    m_filterTexts.clear();
    m_freeFilterTexts.clear();
    m_removedCount = 0;
    m_pendingCount = 0;
    m_busyMarks.clear();
    m_busyCount.clear();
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
        m_indexOfRecord.insert(m_rows[i].tag, i);
}

// The order matters. Removed flushed rows are gathered into ranges, removed pending rows are
// dropped, and a reset is chosen if the work is large. Dirty rows are repainted while their
// indexes still hold, ranges are erased, pending rows are appended, and indexes are fixed.
void FileListModel::Flush()
{
    if (m_pendingCount == 0) return;
    m_pendingCount = 0;

    std::vector<std::pair<size_t, size_t>> removedRanges; // first, last; ascending
    // Example: removed rows 2, 3 and 7 give the ranges (2,3) and (7,7).
    if (m_removedCount > 0) {
        for (size_t i = 0; i < m_rows.size(); ++i) {
            if (!m_rows[i].removed) continue;
            ReleaseTexts(m_rows[i]);
            if (!removedRanges.empty() && removedRanges.back().second + 1 == i)
                removedRanges.back().second = i;
            else
                removedRanges.emplace_back(i, i);
        }
    }
    // Rows added and removed again before this flush never reach the views.
    const size_t addedBefore = m_pending.size();
    for (Row& row : m_pending)
        if (row.removed) ReleaseTexts(row);
    std::erase_if(m_pending, [](const Row& row) { return row.removed; });
    // When pending rows are dropped, the survivors' indexes given by Add are too high.
    const bool pendingShifted = m_pending.size() != addedBefore;
    std::vector<Row>& added = m_pending;

    const bool reset = m_dirtyRows.size() > MaxChangedRows || removedRanges.size() > MaxRemovedRanges ||
                       (added.size() > MaxInsertedIntoFilled && m_rows.size() > m_removedCount);
    // A reset sorts all rows again; so does, in effect, putting many rows in place.
    std::optional<KeyScope> keys;
    // One KeyScope covers the whole flush, so the sort proxy's re-sort builds each column's keys
    // once. Its destructor at the end of Flush frees them.
    if (reset || added.size() > MaxChangedRows) keys.emplace(*this);

    if (reset) {
        if (m_beforeReset) m_beforeReset();
        beginResetModel();
    } else {
        // Dirty rows that are leaving are not repainted. Their indexes are still valid here
        // because nothing has been erased yet.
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
            m_keyColumn = -1;
        } else {
            // Ranges are erased from last to first, so the rows of earlier ranges keep their
            // indexes.
            for (auto it = removedRanges.rbegin(); it != removedRanges.rend(); ++it) {
                beginRemoveRows(QModelIndex(), int(it->first), int(it->second));
                m_rows.erase(m_rows.begin() + qsizetype(it->first),
                             m_rows.begin() + qsizetype(it->second) + 1);
                m_keyColumn = -1;
                endRemoveRows();
            }
        }
        m_removedCount = 0;
        // Rows before the first removed range have not moved.
        ReindexFrom(removedRanges.front().first);
    }

    if (!added.empty()) {
        const size_t first = m_rows.size();
        if (!reset) beginInsertRows(QModelIndex(), int(first), int(first + added.size() - 1));
        if (m_rows.empty()) {
            // Into an empty model, the pending vector is swapped in, not moved row by row.
            m_rows.swap(added);
        } else {
            m_rows.reserve(first + added.size());
            std::move(added.begin(), added.end(), std::back_inserter(m_rows));
        }
        m_keyColumn = -1;
        // AddRow gave each row the place it takes now unless rows before it went away.
        if (pendingShifted || !removedRanges.empty()) ReindexFrom(first);
        if (!reset) endInsertRows();
    }
    m_pending.clear();
    // A large pending buffer is freed, not kept for the next batch.
    if (m_pending.capacity() > 1024) std::vector<Row>().swap(m_pending);

    if (reset) {
        endResetModel();
        if (m_afterReset) m_afterReset();
    }
}

// Keeps only tags that have a row, flushed or pending, and drops duplicates. It returns 0 when
// none remain, and no mark is stored then.
int FileListModel::AddBusyMark(const QList<int>& tags)
{
    BusyMark mark;
    for (const int tag : tags)
        if (m_indexOfRecord.find(tag) >= 0 && !mark.tags.contains(tag)) mark.tags.append(tag);
    if (mark.tags.isEmpty()) return 0;
    m_busyMarks.insert(++m_lastBusyMark, mark);
    return m_lastBusyMark;
}

// A mark counts toward busy only once shown. m_busyCount counts per tag, so overlapping marks
// stack. A row is repainted only when its count rises from 0 while the disk is waiting.
void FileListModel::ShowBusyMark(int mark)
{
    const auto it = m_busyMarks.find(mark);
    if (it == m_busyMarks.end() || it->shown) return;
    it->shown = true;
    for (const int tag : std::as_const(it->tags))
        if (m_busyCount[tag]++ == 0 && m_diskWaiting) BusyChanged(tag);
}

// take removes the mark whether it was shown or not. Only a shown mark lowers the counts, and a
// tag whose count reaches 0 is erased and repainted.
void FileListModel::RemoveBusyMark(int mark)
{
    const BusyMark removed = m_busyMarks.take(mark);
    if (!removed.shown) return;
    for (const int tag : removed.tags) {
        const auto count = m_busyCount.find(tag);
        if (count == m_busyCount.end() || --count.value() > 0) continue;
        m_busyCount.erase(count);
        if (m_diskWaiting) BusyChanged(tag);
    }
}

void FileListModel::SetDiskWaiting(bool waiting)
{
    // The busy look depends on this flag, so every busy tag is repainted when it changes.
    if (waiting == m_diskWaiting) return;
    m_diskWaiting = waiting;
    for (auto it = m_busyCount.cbegin(); it != m_busyCount.cend(); ++it)
        BusyChanged(it.key());
}

void FileListModel::BusyChanged(int tag)
{
    // A queued row is drawn as it is when it arrives; the roles tell the sort proxy that the
    // order stays.
    const int row = SourceRowOfRecord(tag);
    // A queued row is not in the model yet, so it is not repainted.
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1), {Qt::ForegroundRole, Qt::FontRole});
}

int FileListModel::SourceRowOfRecord(int tag) const
{
    const qint64 found = m_indexOfRecord.find(tag);
    if (found < 0 || size_t(found) >= m_rows.size()) return -1;
    return int(found);
}

QString FileListModel::Cell(int row, int column) const
{
    const Row& r = m_rows[size_t(row)];
    if (column == RankColumn) {
        if (r.rank < 0) return {};
        // Pads to m_rankDigits and keeps that many digits from the right. Example: rank 7 with 3
        // digits gives "007".
        return QStringLiteral("%1").arg(r.rank, m_rankDigits, 10, QLatin1Char('0')).right(m_rankDigits);
    }
    if (column < 0 || column >= TextColumnCount) return {};
    // Text the row owns wins over the catalogue record.
    if (r.ownCells & (1u << column)) return m_texts[size_t(r.texts)][size_t(column)];
    const VideoRec* rec = RecordOf(row);
    if (!rec) return {};
    return m_catalogue->CellText(*rec, column, RowStyle{r.compact, r.abbreviateChannel});
}

const VideoRec* FileListModel::RecordOf(int row) const
{
    const Row& r = m_rows[size_t(row)];
    // Given rows have no record. A tag outside the catalogue's list gives none.
    if (r.given || !m_catalogue) return nullptr;
    const RecList& list = m_catalogue->ffList();
    if (r.tag < 0 || r.tag >= list.Count()) return nullptr;
    return &list.Items[r.tag];
}

QString FileListModel::FullPath(int row) const
{
    return JoinPath(Cell(row, PathColumn), Cell(row, NameColumn));
}

const ListFilter::RowText& FileListModel::FilterText(int row) const
{
    const Row& r = m_rows[size_t(row)];
    // The method is const but fills the cache on first use. It takes a freed slot before growing
    // the pool.
    if (r.filterText < 0) {
        if (m_freeFilterTexts.empty()) {
            r.filterText = qint32(m_filterTexts.size());
            m_filterTexts.emplace_back();
        } else {
            r.filterText = m_freeFilterTexts.back();
            m_freeFilterTexts.pop_back();
        }
        m_filterTexts[size_t(r.filterText)] = ListFilter::MakeRowText(
            Cell(row, NameColumn), Cell(row, ChannelColumn), Cell(row, PathColumn), Cell(row, StatusColumn));
    }
    return m_filterTexts[size_t(r.filterText)];
}

// The slot is emptied and returned to the pool, and the row forgets it.
void FileListModel::ReleaseFilterText(const Row& row) const
{
    if (row.filterText < 0) return;
    m_filterTexts[size_t(row.filterText)] = ListFilter::RowText();
    m_freeFilterTexts.push_back(row.filterText);
    row.filterText = -1;
}

// Every row, flushed or pending, loses its slot, and the pool and its free list are freed whole.
void FileListModel::DropFilterTexts()
{
    for (const Row& row : m_rows)
        row.filterText = -1;
    for (const Row& row : m_pending)
        row.filterText = -1;
    std::vector<ListFilter::RowText>().swap(m_filterTexts);
    std::vector<qint32>().swap(m_freeFilterTexts);
}

bool FileListModel::LessThan(int left, int right, int column) const
{
    // Ranks of one ranking have equal digits, so their texts order as the numbers; no rank
    // (an empty text) comes first.
    if (column == RankColumn) return m_rows[size_t(left)].rank < m_rows[size_t(right)].rank;
    // Outside a KeyScope, each comparison case-folds both texts again. Inside one, the column's
    // keys are built once and comparisons use integers.
    if (m_keyScopes == 0) return CaseFolded(Cell(left, column)) < CaseFolded(Cell(right, column));
    if (m_keyColumn != column) BuildKeys(column);
    return m_places[size_t(left)] < m_places[size_t(right)];
}

// Gives each row its rank among the column's case-folded texts, and equal texts share a rank.
// Example: keys "b", "a", "b" sort as rows 1, 0, 2, so m_places becomes {1, 0, 1}.
void FileListModel::BuildKeys(int column) const
{
    // The texts live only while they are ordered: the sort that follows compares numbers. They
    // are kept one after another in one text rather than as a text each.
    const size_t n = m_rows.size();
    QString text;
    std::vector<std::pair<qsizetype, qsizetype>> places;
    places.reserve(n);
    for (size_t row = 0; row < n; ++row) {
        const QString key = CaseFolded(Cell(int(row), column));
        places.emplace_back(text.size(), key.size());
        text += key;
    }
    const QStringView all(text);
    const auto keyOf = [&](qint32 row) {
        return all.sliced(places[size_t(row)].first, places[size_t(row)].second);
    };
    const auto less = [&](qint32 a, qint32 b) { return keyOf(a).compare(keyOf(b)) < 0; };
    std::vector<qint32> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), less);
    m_places.resize(n);
    qint32 place = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && less(order[i - 1], order[i])) ++place;
        m_places[size_t(order[i])] = place;
    }
    m_keyColumn = column;
}

// Scopes may nest. Only the last one to close frees the keys.
FileListModel::KeyScope::KeyScope(const FileListModel& model) : m_model(model)
{
    ++m_model.m_keyScopes;
}

FileListModel::KeyScope::~KeyScope()
{
    if (--m_model.m_keyScopes > 0) return;
    m_model.m_keyColumn = -1;
    std::vector<qint32>().swap(m_model.m_places);
}
