#pragma once

#include <array>
#include <functional>
#include <vector>

#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <QStringList>

class FileIconCache;

// The rows of ListView1 in the order they were added. Additions, removals and cell changes
// are queued and reach the views in one step (Flush), so a burst of them costs one pass
// over the list rather than one per row.
class FileListModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileListModel)

  public:
    static constexpr int ColumnCount = 8;
    static constexpr int NameColumn = 0;
    static constexpr int PathColumn = 6;

    explicit FileListModel(FileIconCache* icons, QObject* parent = nullptr);
    ~FileListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void SetHeader(int column, const QString& text, Qt::Alignment alignment);

    // Queued; the row reaches the views at the next Flush.
    void AddRow(const QStringList& cells, int tag);
    // Room for up to count more rows, so that a big fill does not move the rows again and again.
    void ExpectRows(int count);
    void RemoveRowOfTag(int tag);
    void SetCellOfTag(int tag, int column, const QString& text);
    void Clear();
    bool HasPending() const { return m_pendingCount > 0; }
    // Around a flush that has to reset the model (the views lose selection and current row).
    void SetResetHooks(std::function<void()> before, std::function<void()> after);
    void Flush();

    // Flushed rows only.
    int SourceRowOfTag(int tag) const;
    int TagOfRow(int row) const { return m_rows[size_t(row)].tag; }
    const QString& Cell(int row, int column) const { return m_rows[size_t(row)].cells[size_t(column)]; }
    // The sort column's text case-folded once per row, so that sorting compares plainly.
    void SetKeyColumn(int column);
    int KeyColumn() const { return m_keyColumn; }
    const QString& SortKeyOf(int row) const
    {
        if (!m_keysValid) RebuildKeys();
        return m_keys[size_t(row)];
    }
    // Without a signal: the caller re-sorts the views itself.
    void SetCellQuietly(int row, int column, const QString& text);
    QString FullPath(int row) const;

  signals:
    // The first change after a flush was queued.
    void WorkQueued();

  private:
    struct Row
    {
        std::array<QString, ColumnCount> cells;
        QString key;
        int tag = 0;
        bool removed = false;
        bool dirty = false;
    };

    void Queued();
    void SetCell(Row& row, int column, const QString& text) const;
    void ReindexFrom(size_t first);
    void RebuildKeys() const;
    void KeyChanged(size_t index, int column);

    FileIconCache* m_icons;
    std::vector<Row> m_rows;         // flushed rows; removed ones linger until the next flush
    std::vector<Row> m_pending;      // added since the last flush
    QHash<int, size_t> m_indexOfTag; // into m_rows, then m_pending
    std::vector<int> m_dirtyRows;
    size_t m_removedCount = 0;
    int m_keyColumn = 0;
    // The rows' keys side by side: a sort touches only these, not the whole rows.
    mutable std::vector<QString> m_keys;
    mutable bool m_keysValid = false;
    size_t m_pendingCount = 0; // any queued work
    std::array<QString, ColumnCount> m_headers;
    std::array<Qt::Alignment, ColumnCount> m_alignments;
    std::function<void()> m_beforeReset;
    std::function<void()> m_afterReset;
};
