// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTreeView>

#include "catalogue/filelistsink.h"
#include "catalogue/listsort.h"
#include "ui/filerows.h"

class Catalogue;
class FileIconCache;
class FileListFilter;
class FileListModel;
class FileListProxy;
class ListMenu;
class QTimer;
class RenameDelegate;
struct RecList;

// ListView1: the file list. Rows of eight texts and a tag (the record's index in ffList),
// sorted by the text of one column; the engine drives it through FileListSink. Record rows
// read their texts from the catalogue's ffList as they are shown.
class FileListView final : public QTreeView, public FileListSink, public FileRows
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileListView)

  public:
    static constexpr int ColumnCount = 8;
    static constexpr int RankColumn = 7;

    explicit FileListView(QWidget* parent = nullptr);
    ~FileListView() override;

    // FileListSink; its SelectedRecords and SetCellOfRecord serve FileRows as well.
    void AddRecordRow(int tag, RowStyle style) override;
    void AddRow(const QStringList& cells, int tag) override;
    void ExpectRows(int count) override;
    void RemoveRowOfRecord(int tag) override;
    void SetCellOfRecord(int tag, int column, const QString& text) override;
    void Clear() override;
    QList<int> SelectedRecords() const override;
    void DeselectAll() override;
    void Settle() override;
    int AddBusyMark(const QList<int>& tags) override;
    void ShowBusyMark(int mark) override;
    void RemoveBusyMark(int mark) override;

    // Column setup at load: headers, widths, alignment, then "Setting"/"ColumnHeaderWidth".
    void SetupColumns();
    // Widths of the eight columns in twips, joined by "," (for "ColumnHeaderWidth").
    QString ColumnWidthsText() const;
    void ApplyColumnWidths(const QString& text);
    double ColumnWidthTwips(int column) const;
    void SetColumnWidthTwips(int column, double twips);
    QString ColumnKey(int column) const; // "time", "ch", "size" or ""

    // Sorting: column 0..7, order 0 ascending / 1 descending.
    int SortKey() const { return m_sortKey; }
    int SortOrder() const { return m_sortOrder; }
    bool Sorted() const { return m_sorted; }
    void SetSortState(int column, int order, bool sorted);
    // The header click for a 0-based column number (also run by the load).
    void ColumnClick(int column);
    // Load step: stored sort column/order with the order bit inverted, then the click; then no
    // row is selected or current.
    void RestoreSort();

    // The filter bar's text: only rows whose name, channel or folder hold every word (or whose
    // state a state word names) are shown, and every command acts on those alone.
    void SetFilterText(const QString& text);
    QString FilterText() const;
    bool FilterActive() const;
    FileListFilter* Filter() const { return m_filter; }
    // Rows of the list, shown or not.
    int TotalRowCount() const;

    // Rows in display order.
    int RowCount() const override;
    int RecordAt(int row) const;
    QString CellText(int row, int column) const override;
    int RowOfRecord(int tag) const; // -1 when the tag has no row
    bool IsRowSelected(int row) const override;
    void SetRowSelected(int row, bool selected);
    int CurrentRow() const;             // -1 when there is no current row
    int CurrentRecord() const override; // -1 when there is no current row
    void SetCurrentRow(int row);
    void ClearCurrentRow();

    // The context menu mnuExec, created by the window.
    void SetListMenu(ListMenu* menu);
    ListMenu* Menu() const { return m_menu; }
    // Opens the menu from the keyboard beside the current row; nothing without one.
    void ShowListMenu();
    // Records behind the tags, for the status commands.
    void SetRecords(RecList* records)
    {
        m_records = [records] { return records; };
    }
    // The catalogue whose list shown the record rows show; that list serves the status commands.
    void SetCatalogue(Catalogue* catalogue);
    // Status commands: every selected row's status cell and record.
    void SetStatusOfSelected(const QString& status);

    // In-place editing of the current row's name; its end is reported by LabelEdit().
    bool StartLabelEdit();
    RenameDelegate* LabelEdit() const { return m_labelEdit; }
    FileListModel* Model() const { return m_model; }

    // Replaces QMenu::exec (tests); the point is global.
    void SetMenuOpener(std::function<void(const QPoint&)> opener) { m_menuOpener = std::move(opener); }

    // Host paths of the selected rows, first to last (what a drag offers).
    QStringList SelectedHostPaths() const;

    // ImageList1.
    FileIconCache& Icons() const { return *m_icons; }

    // Queued rows and changes reach the model now (done by every read as well).
    void Flush() const;
    // While held, queued rows wait for a read or the release instead of the flush timer, so a
    // long fill reaches the list in one batch.
    void HoldFlushes(bool hold);
    // What the flush timer does when it fires, for tests that must not wait for its delay.
    void FlushTimerTick() { FlushQueued(); }

  signals:
    void PlayFileRequested();             // double click
    void TreeFocusRequested();            // Left arrow: show the tree pane if hidden, focus the tab's tree
    void Timer1StopRequested();           // before the mouse's menu opens
    void Timer1StartRequested();          // after the mouse's menu closed
    void FillDestinationMenusRequested(); // before every opening of the menu

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

  private:
    void OnHeaderClicked(int section);
    void FlushQueued();
    void OpenMenuAt(const QPoint& globalPos);
    void ApplySort();
    void StoreSort() const;
    void SaveSelection() const;
    void RestoreSelection() const;
    QModelIndex IndexOfRow(int row) const;
    int ModelRowOf(const QModelIndex& index) const;
    QModelIndex IndexOfModelRow(int source) const;

    std::unique_ptr<FileIconCache> m_icons;
    FileListModel* m_model = nullptr;
    FileListProxy* m_proxy = nullptr;
    FileListFilter* m_filter = nullptr;
    ListMenu* m_menu = nullptr;
    std::function<RecList*()> m_records;
    std::function<void(const QPoint&)> m_menuOpener;
    QTimer* m_flushTimer = nullptr;
    RenameDelegate* m_labelEdit = nullptr;
    // A click on the selected row edits its name unless a double click (play) follows.
    QTimer* m_labelEditDelay = nullptr;
    QPersistentModelIndex m_labelEditIndex;
    ListSort m_sorter;
    mutable QList<int> m_savedSelection;
    mutable int m_savedCurrent = -1;
    // The twips each column was given, kept while its pixel width is unchanged so that a
    // width that is no whole number of pixels is stored back as it was read.
    double m_setTwips[ColumnCount] = {};
    int m_setPixels[ColumnCount] = {};
    int m_sortKey = 0;
    int m_sortOrder = 0;
    bool m_sorted = false;
    bool m_holdFlushes = false;
};
