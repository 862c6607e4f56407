// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <functional>
#include <vector>

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "catalogue/celltexts.h"
#include "catalogue/listfilter.h"

class Catalogue;
class FileIconCache;
struct VideoRec;

// The rows of ListView1 in the order they were added. A row is its record's index (the tag)
// and how it reads; its texts are made from the record when asked for, so the list costs a
// few bytes per row however long it is. Texts given to a row (rows of given texts, cells set
// by the commands) are kept beside it. Additions, removals and cell changes are queued and
// reach the views in one step (Flush), so a burst of them costs one pass over the list rather
// than one per row.
class FileListModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileListModel)

  public:
    static constexpr int ColumnCount = 8;
    static constexpr int TextColumnCount = 7;
    static constexpr int NameColumn = 0;
    static constexpr int StatusColumn = 2;
    static constexpr int ChannelColumn = 4;
    static constexpr int PathColumn = 6;
    static constexpr int RankColumn = 7;

    explicit FileListModel(FileIconCache* icons, QObject* parent = nullptr);
    ~FileListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void SetHeader(int column, const QString& text, Qt::Alignment alignment);
    // Where record rows find their records: the tag indexes the list it shows (the catalogue's
    // or a browsed folder's).
    void SetCatalogue(const Catalogue* catalogue) { m_catalogue = catalogue; }

    // Queued; the row reaches the views at the next Flush.
    void AddRecordRow(int tag, RowStyle style);
    void AddRow(const QStringList& cells, int tag);
    // Room for up to count more rows, so that a big fill does not move the rows again and again.
    void ExpectRows(int count);
    void RemoveRowOfRecord(int tag);
    void SetCellOfRecord(int tag, int column, const QString& text);
    void Clear();
    bool HasPending() const { return m_pendingCount > 0; }
    // Around a flush that has to reset the model (the views lose selection and current row).
    void SetResetHooks(std::function<void()> before, std::function<void()> after);
    void Flush();

    // Flushed rows only.
    int SourceRowOfRecord(int tag) const;
    int RecordOfRow(int row) const { return m_rows[size_t(row)].tag; }
    QString Cell(int row, int column) const;
    // The record behind a record row; null for a row of given texts or a tag beyond the list.
    const VideoRec* RecordOf(int row) const;
    QString FullPath(int row) const;
    // How the filter reads a flushed row: made at the first call, kept until a cell of the row
    // changes, so that each key typed into the filter only searches.
    const ListFilter::RowText& FilterText(int row) const;
    bool HasFilterText(int row) const { return m_rows[size_t(row)].filterText >= 0; }
    // The filter was put away: what FilterText kept is let go.
    void DropFilterTexts();

    // The rank column's text is the row's place in the last ranking, with as many digits as
    // that ranking wanted; rows added since have none. Without a signal: the caller re-sorts.
    void SetRank(int row, qint32 rank) { m_rows[size_t(row)].rank = rank; }
    void SetRankDigits(int digits) { m_rankDigits = digits; }

    // The sort's order: the column's texts case-folded.
    bool LessThan(int left, int right, int column) const;
    // While one lives, the sort column's folded texts are made and ordered once for all rows at
    // the first comparison, and comparisons compare places; outside, each folds its two texts. A sort of all
    // rows wants the first, a row put in place among sorted ones the second.
    class KeyScope
    {
      public:
        explicit KeyScope(const FileListModel& model);
        ~KeyScope();
        KeyScope(const KeyScope&) = delete;
        KeyScope& operator=(const KeyScope&) = delete;

      private:
        const FileListModel& m_model;
    };

    // Rows a command waits on a drive for, drawn in the disabled text colour and italic. A mark
    // is drawn once its command has waited a while (ShowBusyMark) and only while the disk calls
    // say that a wait goes on (SetDiskWaiting), so that calls that answer at once leave the rows
    // alone. A row that leaves the list leaves every mark; a mark the list no longer has is
    // removed as a no-op. AddBusyMark gives 0 when none of the tags has a row.
    int AddBusyMark(const QList<int>& tags);
    void ShowBusyMark(int mark);
    void RemoveBusyMark(int mark);
    void SetDiskWaiting(bool waiting);
    bool IsBusy(int tag) const { return m_diskWaiting && m_busyCount.contains(tag); }

  signals:
    // The first change after a flush was queued.
    void WorkQueued();

  private:
    struct Row
    {
        int tag = 0;
        qint32 rank = -1;
        qint32 texts = -1;   // into m_texts when some cell has a text of its own
        quint8 ownCells = 0; // bit per column whose text is in m_texts
        bool compact = false;
        bool abbreviateChannel = false;
        bool given = false; // a row of given texts, of no record
        bool removed = false;
        bool dirty = false;
        mutable qint32 filterText = -1; // into m_filterTexts once read by the filter
    };
    using Texts = std::array<QString, TextColumnCount>;

    void Queued();
    void Add(Row row);
    Row* PendingOrFlushed(int tag, size_t* index);
    void SetOwnText(Row& row, int column, const QString& text);
    void ReleaseTexts(Row& row);
    void ReleaseFilterText(const Row& row) const;
    void ReindexFrom(size_t first);
    void BuildKeys(int column) const;
    void BusyChanged(int tag);

    FileIconCache* m_icons;
    const Catalogue* m_catalogue = nullptr;
    std::vector<Row> m_rows;    // flushed rows; removed ones linger until the next flush
    std::vector<Row> m_pending; // added since the last flush
    // Tag to index into m_rows, then m_pending. Tags are record numbers, so a list by tag
    // serves; any other number goes to a hash.
    class RecordRowIndex
    {
      public:
        void insert(int tag, size_t index);
        // The tag's index, -1 when it has none.
        qint64 find(int tag) const;
        void remove(int tag);
        void clear();
        void reserve(qsizetype tags);

      private:
        static constexpr int ListedBelow = 1 << 24;
        std::vector<quint32> m_byTag; // the index + 1, 0 for none
        QHash<int, size_t> m_other;
    };
    RecordRowIndex m_indexOfRecord;
    std::vector<Texts> m_texts;
    std::vector<qint32> m_freeTexts;
    std::vector<int> m_dirtyRows;
    mutable std::vector<ListFilter::RowText> m_filterTexts;
    mutable std::vector<qint32> m_freeFilterTexts;
    size_t m_removedCount = 0;
    int m_rankDigits = 5;
    mutable int m_keyScopes = 0;
    mutable int m_keyColumn = -1; // of m_places; -1 while they are not made
    // Each row's place among the folded texts of m_keyColumn, equal texts sharing one.
    mutable std::vector<qint32> m_places;
    size_t m_pendingCount = 0; // any queued work
    std::array<QString, ColumnCount> m_headers;
    std::array<Qt::Alignment, ColumnCount> m_alignments;
    std::function<void()> m_beforeReset;
    std::function<void()> m_afterReset;
    struct BusyMark
    {
        QList<int> tags;
        bool shown = false;
    };
    QHash<int, BusyMark> m_busyMarks;
    QHash<int, int> m_busyCount; // tag -> shown marks holding it
    int m_lastBusyMark = 0;      // never reused, so that a mark cleared away stays gone
    bool m_diskWaiting = false;
};
