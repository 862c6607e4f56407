// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/filelistview.h"

#include <algorithm>
#include <cmath>

#include <QDrag>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelection>
#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>

#include "catalogue/catalogue.h"
#include "catalogue/celltexts.h"
#include "catalogue/videorec.h"
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "foundation/helpers.h"
#include "mainwindow/fileiconcache.h"
#include "mainwindow/filelistfilter.h"
#include "mainwindow/filelistmodel.h"
#include "mainwindow/filelistproxy.h"
#include "mainwindow/listmenu.h"
#include "mainwindow/renamedelegate.h"
#include "ui/twips.h"
#include "platform/diskcalls.h"
#include "platform/paths.h"
#include "foundation/settings.h"

namespace {

// Rows queued in one burst reach the list together; a fill that yields between files is
// thus drawn a few times a second, not once per file. Every flush that changes the rows costs
// the view a pass over all of them, so the pause after a flush grows with what it cost.
constexpr int FlushDelayMs = 30;
// FlushQueued sets the next wait to twice the last flush's measured time, held between
// FlushDelayMs and this: a 10 ms flush waits 30 ms, a 200 ms one 400 ms, a 700 ms one 1000 ms.
constexpr int MaxFlushDelayMs = 1000;

// One column's header text, starting width and alignment, and the key ColumnClick hands to the
// sorter; an empty key sorts the column by its own text through the model.
struct ColumnSpec
{
    const char16_t* header;
    double width; // twips; < 0: measured
    Qt::Alignment alignment;
    const char* key;
};

// Indexed by column number in the model's order (name 0, status 2, channel 4, path 6, rank 7); the
// rank column's width of 0 makes SetColumnWidthTwips hide it.
const ColumnSpec Columns[FileListView::ColumnCount] = {
    {u"ビデオファイル名", 2400, Qt::AlignLeft, ""},
    {u"更新日時", -1, Qt::AlignLeft, ""},
    {u"状態", 930, Qt::AlignLeft, ""},
    {u"録画時間", 1020, Qt::AlignRight, "time"},
    {u"チャンネル", 1410, Qt::AlignLeft, "ch"},
    {u"サイズ", 1100, Qt::AlignRight, "size"},
    {u"パス", 2400, Qt::AlignLeft, ""},
    {u"sort", 0, Qt::AlignLeft, ""},
};

// Five digits as the data file's readers know them; a list of 100000 rows or more gets as many
// digits as its last rank needs, where five would repeat ranks and scramble the order.
int RankDigits(qint32 count)
{
    int digits = 5;
    // A digit is added each time the last rank, count - 1, reaches the next power of ten: 100000
    // rows rank 0..99999 in 5 digits, while 100001 rows need 6 for rank 100000; the 64-bit limit
    // cannot overflow while growing.
    for (qint64 limit = 100000; count - 1 >= limit; limit *= 10)
        ++digits;
    return digits;
}

} // namespace

FileListView::FileListView(QWidget* parent)
    : QTreeView(parent), m_icons(std::make_unique<FileIconCache>()), m_flushTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("ListView1"));
    // Three layers: the model holds the rows, the proxy orders them and the filter above decides
    // which are shown. The view's row numbers are the filter's, so ModelRowOf and IndexOfModelRow
    // map through both.
    m_model = new FileListModel(m_icons.get(), this);
    m_proxy = new FileListProxy(m_model, this);
    m_filter = new FileListFilter(m_model, m_proxy, this);
    setModel(m_filter);
    // The header asks its selection model whether whole columns are selected on every paint,
    // a scan over all rows; it highlights nothing here, so it gets an empty one of its own.
    header()->setSelectionModel(new QItemSelectionModel(m_filter, header()));

    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // A click on a selected row does not edit at once; edit() below turns it into a delayed start
    // so that a double click can still play the file.
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    // The delegate learns the edited row's tag from the shown row number, looked up through the
    // filter and the proxy by RecordAt.
    m_labelEdit =
        new RenameDelegate([this](const QModelIndex& index) { return RecordAt(index.row()); }, this);
    setItemDelegateForColumn(0, m_labelEdit);
    m_labelEditDelay = new QTimer(this);
    m_labelEditDelay->setSingleShot(true);
    // The delayed edit starts only if the clicked name cell is still the current row's when the
    // double-click interval ends; mouseDoubleClickEvent stops this timer first.
    connect(m_labelEditDelay, &QTimer::timeout, this, [this] {
        if (m_labelEditIndex.isValid() && m_labelEditIndex == currentIndex().siblingAtColumn(0))
            QTreeView::edit(m_labelEditIndex, AllEditTriggers, nullptr);
    });
    // The right button is handled in mousePressEvent, which opens the list menu itself, so no
    // context-menu event is wanted.
    setContextMenuPolicy(Qt::PreventContextMenu);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    setSortingEnabled(false); // header clicks are ours
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    // A minimum of 0 lets resizeSection keep narrow widths as asked, so the pixels recorded in
    // SetColumnWidthTwips match the request.
    header()->setMinimumSectionSize(0);

    m_flushTimer->setSingleShot(true);
    // Only the starting wait; FlushQueued changes the interval after each timed flush.
    m_flushTimer->setInterval(FlushDelayMs);
    connect(m_flushTimer, &QTimer::timeout, this, &FileListView::FlushQueued);
    // The model signals only the first change queued after a flush, so a burst starts this
    // single-shot timer once and is flushed together when it fires.
    connect(m_model, &FileListModel::WorkQueued, m_flushTimer, qOverload<>(&QTimer::start));
    // A flush that must reset the model calls these around the reset: the selection is kept by tag
    // and rebuilt on whatever rows still show those tags.
    m_model->SetResetHooks([this] { SaveSelection(); }, [this] { RestoreSelection(); });
    connect(header(), &QHeaderView::sectionClicked, this, &FileListView::OnHeaderClicked);

    // Headers are set here once; SetupColumns sets them again, with the short header for column 3
    // when asked.
    for (int c = 0; c < ColumnCount; ++c)
        m_model->SetHeader(c, QString::fromUtf16(Columns[c].header), Columns[c].alignment | Qt::AlignVCenter);
    // The rank column only carries the order of keyed sorts; it is not shown.
    setColumnHidden(RankColumn, true);
}

FileListView::~FileListView() = default;

// ---- FileListSink -------------------------------------------------------------------------

void FileListView::SetCatalogue(Catalogue* catalogue)
{
    m_model->SetCatalogue(catalogue);
    // The list is asked of the catalogue at each call; with no catalogue it is null, and
    // SetStatusOfSelected then changes only the cells.
    m_records = [catalogue]() -> RecList* { return catalogue ? &catalogue->ffList() : nullptr; };
    m_labelEdit->SetPathOf(
        [catalogue](int tag) { return catalogue ? catalogue->PathOfRecord(tag) : QString(); });
}

void FileListView::AddRecordRow(int tag, RowStyle style)
{
    m_model->AddRecordRow(tag, style);
}

void FileListView::AddRow(const QStringList& cells, int tag)
{
    m_model->AddRow(cells, tag);
}

void FileListView::ExpectRows(int count)
{
    m_model->ExpectRows(count);
}

void FileListView::RemoveRowOfRecord(int tag)
{
    m_model->RemoveRowOfRecord(tag);
}

void FileListView::SetCellOfRecord(int tag, int column, const QString& text)
{
    m_model->SetCellOfRecord(tag, column, text);
}

void FileListView::Settle()
{
    // While flushes are held the queued rows wait; HoldFlushes(false) flushes them.
    if (!m_holdFlushes) Flush();
}

int FileListView::AddBusyMark(const QList<int>& tags)
{
    return m_model->AddBusyMark(tags);
}

void FileListView::ShowBusyMark(int mark)
{
    m_model->ShowBusyMark(mark);
}

void FileListView::RemoveBusyMark(int mark)
{
    m_model->RemoveBusyMark(mark);
}

void FileListView::Clear()
{
    m_model->Clear();
    m_icons->ForgetMisses();
}

QList<int> FileListView::SelectedRecords() const
{
    // Ranges rather than selectedRows(): a row counts whatever columns its range covers.
    std::vector<int> rows;
    const QItemSelection selection = selectionModel()->selection();
    // Ranges can cover the same row more than once, so rows are sorted and deduplicated: each tag
    // appears once, in shown order.
    for (const QItemSelectionRange& range : selection) {
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.push_back(r);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<int> tags;
    tags.reserve(qsizetype(rows.size()));
    for (const int r : rows)
        tags << RecordAt(r);
    return tags;
}

void FileListView::DeselectAll()
{
    // A flush that resets the model restores the saved selection afterwards, so flushing first
    // keeps that restore from undoing the clear.
    Flush();
    selectionModel()->clearSelection();
}

void FileListView::Flush() const
{
    // Nothing is pending after this, so the timer is stopped; the next queued change starts it
    // again. Unlike Settle and FlushQueued, this flushes even while flushes are held.
    m_flushTimer->stop();
    m_model->Flush();
}

void FileListView::HoldFlushes(bool hold)
{
    m_holdFlushes = hold;
    if (!hold) Flush();
}

void FileListView::FlushQueued()
{
    // A held flush waits for HoldFlushes(false), which flushes directly.
    if (m_holdFlushes) return;
    QElapsedTimer clock;
    clock.start();
    m_model->Flush();
    // The layout is done now instead of at the next paint, so its cost falls inside the measured
    // time that sets the next wait.
    executeDelayedItemsLayout();
    m_flushTimer->setInterval(int(std::clamp<qint64>(2 * clock.elapsed(), FlushDelayMs, MaxFlushDelayMs)));
}

void FileListView::SaveSelection() const
{
    // Tags rather than row numbers, since a reset can move every row.
    m_savedSelection = SelectedRecords();
    m_savedCurrent = CurrentRecord();
}

void FileListView::RestoreSelection() const
{
    // A saved tag with no flushed row, or whose row the filter hides, is dropped.
    std::vector<int> rows;
    rows.reserve(size_t(m_savedSelection.size()));
    for (const int tag : std::as_const(m_savedSelection)) {
        const int source = m_model->SourceRowOfRecord(tag);
        const QModelIndex shown = source >= 0 ? IndexOfModelRow(source) : QModelIndex();
        if (shown.isValid()) rows.push_back(shown.row());
    }
    std::sort(rows.begin(), rows.end());
    QItemSelection selection;
    // Runs of consecutive rows become one range each: rows 3, 4, 5 and 9 give ranges 3–5 and 9–9,
    // one selection entry per run rather than per row.
    for (size_t i = 0; i < rows.size();) {
        size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        selection.select(m_filter->index(rows[i], 0), m_filter->index(rows[j], ColumnCount - 1));
        i = j + 1;
    }
    // ClearAndSelect replaces whatever selection the reset left behind.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    const int source = m_savedCurrent >= 0 ? m_model->SourceRowOfRecord(m_savedCurrent) : -1;
    const QModelIndex current = source >= 0 ? IndexOfModelRow(source) : QModelIndex();
    // NoUpdate makes the row current without touching the selection just rebuilt.
    if (current.isValid()) selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    // Emptied so that a later restore without a save selects nothing stale.
    m_savedSelection.clear();
    m_savedCurrent = -1;
}

// ---- columns --------------------------------------------------------------------------------

void FileListView::SetupColumns()
{
    const bool shortDisp = Settings::ShortDisp();
    for (int c = 0; c < ColumnCount; ++c) {
        QString text = QString::fromUtf16(Columns[c].header);
        // Column 3 gets a shorter header under the short display setting.
        if (c == 3 && shortDisp) text = QStringLiteral("長さ");
        m_model->SetHeader(c, text, Columns[c].alignment | Qt::AlignVCenter);
        double width = Columns[c].width;
        // A measured column is as wide as a sample date-and-time text in the list's font, turned
        // into twips.
        if (width < 0) {
            const int pixels =
                QFontMetrics(font()).horizontalAdvance(QStringLiteral("2001/12/33 (水) 22:24  "));
            width = Twips::FromPixels(pixels, Twips::PerPixelX());
        }
        SetColumnWidthTwips(c, width);
    }
    // The stored widths are applied over the defaults just set; an empty setting leaves the
    // defaults.
    ApplyColumnWidths(
        AppPref().GetText(QStringLiteral("Setting"), QStringLiteral("ColumnHeaderWidth"), QString()));
}

void FileListView::ApplyColumnWidths(const QString& text)
{
    if (text.isEmpty()) return;
    // Fields are taken in column order, GetToken moving position along the text; a field that does
    // not read as a number leaves its column's width as it is, and 0 hides the column.
    qint32 position = 0;
    for (int c = 0; c < ColumnCount; ++c) {
        const QString field = GetToken(text, position).trimmed();
        bool ok = false;
        const double twips = field.toDouble(&ok);
        // A negative or unbounded width would be refused by the control; such a field is ignored.
        if (ok && std::isfinite(twips) && twips >= 0 && twips < 1.0e7) SetColumnWidthTwips(c, twips);
    }
}

// Hidden columns are written as 0, so reading the text back through ApplyColumnWidths hides them
// again.
QString FileListView::ColumnWidthsText() const
{
    QStringList fields;
    for (int c = 0; c < ColumnCount; ++c)
        fields << SingleText(ColumnWidthTwips(c));
    return fields.join(u',');
}

double FileListView::ColumnWidthTwips(int column) const
{
    // A hidden or out-of-range column reads as 0 twips.
    if (column < 0 || column >= ColumnCount || header()->isSectionHidden(column)) return 0;
    const int pixels = header()->sectionSize(column);
    // While the section keeps the pixel width SetColumnWidthTwips gave it, the twips asked for are
    // returned unchanged, so a saved width does not drift through pixel rounding; only a width the
    // user dragged is converted back from pixels.
    if (pixels == m_setPixels[column] && pixels > 0) return m_setTwips[column];
    return Twips::FromPixels(pixels, Twips::PerPixelX());
}

// A width of 0 hides the column, so that its border cannot be dragged open by accident.
void FileListView::SetColumnWidthTwips(int column, double twips)
{
    // Out-of-range columns are ignored.
    if (column < 0 || column >= ColumnCount) return;
    const int pixels = Twips::ToPixels(twips, Twips::PerPixelX());
    if (pixels <= 0) {
        setColumnHidden(column, true);
        return;
    }
    setColumnHidden(column, false);
    header()->resizeSection(column, pixels);
    m_setTwips[column] = twips;
    // The size the header actually took is recorded, not the pixels asked for, so
    // ColumnWidthTwips's comparison matches later.
    m_setPixels[column] = header()->sectionSize(column);
}

QString FileListView::ColumnKey(int column) const
{
    if (column < 0 || column >= ColumnCount) return {};
    // An empty key means the column sorts by its plain text.
    return QString::fromLatin1(Columns[column].key);
}

// ---- sorting --------------------------------------------------------------------------------

void FileListView::SetSortState(int column, int order, bool sorted)
{
    // A stored column outside the list is clamped into range, and only the order's low bit is
    // kept: 0 ascending, 1 descending.
    m_sortKey = std::clamp(column, 0, ColumnCount - 1);
    m_sortOrder = order & 1;
    m_sorted = sorted;
    ApplySort();
}

void FileListView::ApplySort()
{
    // Unsorted: sort(-1) shows the rows in the order they were added.
    if (!m_sorted) {
        m_proxy->sort(-1);
        return;
    }
    const Qt::SortOrder order = m_sortOrder == 0 ? Qt::AscendingOrder : Qt::DescendingOrder;
    // While this lives, the sort column's folded texts are made once for all rows, covering the
    // whole sort or re-sort below.
    const FileListModel::KeyScope keys(*m_model);
    if (m_proxy->sortColumn() == m_sortKey && m_proxy->sortOrder() == order)
        m_proxy->invalidate(); // the texts changed under an unchanged sort
    else
        m_proxy->sort(m_sortKey, order);
}

// Only the order is saved here; ColumnClick saves the clicked column.
void FileListView::StoreSort() const
{
    // The clicked column is stored, also for the ranked columns (not the rank column).
    AppPref().SaveSetting(QStringLiteral("Sort"), QStringLiteral("SortOrder"), QString::number(m_sortOrder));
}

void FileListView::OnHeaderClicked(int section)
{
    ColumnClick(section);
}

void FileListView::ColumnClick(int column)
{
    if (column < 0 || column >= ColumnCount) return;
    // Queued rows are flushed first so the ranking below covers every row and the proxy's rows
    // match the model's.
    Flush();
    const QString key = ColumnKey(column);
    if (key.isEmpty()) {
        m_sortKey = column;
    } else {
        // The proxy sits below the filter, so all rows are ranked, shown or not. Each is fed to
        // the sorter with its current place p; its rank becomes its place s in the sorter's
        // result, and the list is then ordered by the rank column.
        const int count = m_proxy->rowCount();
        std::vector<int> sourceRows(static_cast<size_t>(count));
        m_sorter.SortClear();
        for (int p = 0; p < count; ++p) {
            const int source = m_proxy->mapToSource(m_proxy->index(p, 0)).row();
            sourceRows[size_t(p)] = source;
            m_sorter.SortAdd(m_model->Cell(source, column), p);
        }
        m_sorter.SortByKey(key);
        // Digits follow the row count, so ranks of a long list keep their order as texts.
        m_model->SetRankDigits(RankDigits(m_sorter.Count()));
        for (qint32 s = 0; s < m_sorter.Count(); ++s)
            m_model->SetRank(sourceRows[size_t(m_sorter.SortRowAt(s))], s);
        m_sorter.SortClear();
        m_sortKey = RankColumn;
    }
    // Each click flips the order, on the same column or a new one.
    m_sortOrder ^= 1;
    m_sorted = true;
    ApplySort();
    // SetRank sends no change signal, so a shown rank column is redrawn by hand.
    if (!isColumnHidden(RankColumn)) viewport()->update();
    // The clicked column is stored, even when the list is ordered by the rank column.
    AppPref().SaveSetting(QStringLiteral("Sort"), QStringLiteral("SortKey"), QString::number(column));
    StoreSort();
}

void FileListView::RestoreSort()
{
    const ClassPref3& pref = AppPref();
    // A stored value that is not a column or an order is replaced by the default.
    int key = WholeNumber(pref.GetSetting(QStringLiteral("Sort"), QStringLiteral("SortKey"), 0));
    if (key < 0 || key >= ColumnCount) key = 0;
    int order = WholeNumber(pref.GetSetting(QStringLiteral("Sort"), QStringLiteral("SortOrder"), 1));
    if (order != 0 && order != 1) order = 1;
    // The order is given flipped because ColumnClick flips it again: a stored 1 becomes 0 here and
    // 1 after the click, which also re-saves both settings.
    SetSortState(key, order ^ 1, true);
    ColumnClick(key);
    // A restored sort starts with no selection and no current row.
    DeselectAll();
    ClearCurrentRow();
}

// ---- rows -----------------------------------------------------------------------------------

void FileListView::SetFilterText(const QString& text)
{
    // Queued rows are flushed so the filter sees every row.
    Flush();
    // An empty text while no filter is active changes nothing, so the filter is left alone.
    if (text.isEmpty() && !m_filter->Active()) return;
    m_filter->SetFilterText(text);
}

QString FileListView::FilterText() const
{
    return m_filter->FilterText();
}

bool FileListView::FilterActive() const
{
    return m_filter->Active();
}

int FileListView::TotalRowCount() const
{
    // All rows, as the proxy below the filter holds them; RowCount counts only the rows the filter
    // shows.
    return m_proxy->rowCount();
}

int FileListView::RowCount() const
{
    return m_filter->rowCount();
}

QModelIndex FileListView::IndexOfRow(int row) const
{
    if (row < 0 || row >= m_filter->rowCount()) return {};
    return m_filter->index(row, 0);
}

int FileListView::ModelRowOf(const QModelIndex& index) const
{
    // Shown row to source row: through the filter, then through the proxy.
    return m_proxy->mapToSource(m_filter->mapToSource(index)).row();
}

QModelIndex FileListView::IndexOfModelRow(int source) const
{
    return m_filter->mapFromSource(m_proxy->mapFromSource(m_model->index(source, 0)));
}

int FileListView::RecordAt(int row) const
{
    const QModelIndex index = IndexOfRow(row);
    // A row outside the shown rows gives tag -1.
    if (!index.isValid()) return -1;
    return m_model->RecordOfRow(ModelRowOf(index));
}

QString FileListView::CellText(int row, int column) const
{
    const QModelIndex index = IndexOfRow(row);
    if (!index.isValid() || column < 0 || column >= ColumnCount) return {};
    return m_model->Cell(ModelRowOf(index), column);
}

int FileListView::RowOfRecord(int tag) const
{
    const int source = m_model->SourceRowOfRecord(tag);
    if (source < 0) return -1;
    const QModelIndex index = IndexOfModelRow(source);
    return index.isValid() ? index.row() : -1;
}

bool FileListView::IsRowSelected(int row) const
{
    const QModelIndex index = IndexOfRow(row);
    return index.isValid() && selectionModel()->isSelected(index);
}

void FileListView::SetRowSelected(int row, bool selected)
{
    const QModelIndex index = IndexOfRow(row);
    if (!index.isValid()) return;
    // Rows adds the whole row, all columns, to the selection.
    selectionModel()->select(index, (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                        QItemSelectionModel::Rows);
}

int FileListView::CurrentRow() const
{
    const QModelIndex current = selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

int FileListView::CurrentRecord() const
{
    const int row = CurrentRow();
    return row < 0 ? -1 : RecordAt(row);
}

void FileListView::SetCurrentRow(int row)
{
    const QModelIndex index = IndexOfRow(row);
    // The row becomes current without changing the selection.
    if (index.isValid()) selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void FileListView::ClearCurrentRow()
{
    selectionModel()->clearCurrentIndex();
}

QStringList FileListView::SelectedHostPaths() const
{
    QStringList paths;
    for (const int tag : SelectedRecords()) {
        const int source = m_model->SourceRowOfRecord(tag);
        // A tag with no flushed row is skipped.
        if (source < 0) continue;
        // Finding a name's host spelling reads its folders: nothing is offered of a file on a
        // drive that does not answer.
        const QString path = m_model->FullPath(source);
        const QString host =
            platform::OnDisk(path, [path] { return platform::ToHost(path); }).value_or(QString());
        // A path the drive did not answer for comes back empty and is left out.
        if (!host.isEmpty()) paths << host;
    }
    return paths;
}

// ---- status commands -----------------------------------------------------------------------

void FileListView::SetStatusOfSelected(const QString& status)
{
    // The cell shows the status's display text, while the record keeps the status as given.
    const QString cell = StatusText(status);
    for (const int tag : SelectedRecords()) {
        // Column 2 is the status column; the change is queued like any other cell change.
        SetCellOfRecord(tag, 2, cell);
        // A tag that names no record (the list and the catalogue out of step) changes the row only.
        RecList* records = m_records ? m_records() : nullptr;
        if (records && tag >= 0 && tag < records->Count()) records->Items[tag].Status = status;
    }
    // Shows the queued cell changes now unless flushes are held.
    Settle();
}

// ---- menu, mouse and keys -------------------------------------------------------------------

void FileListView::SetListMenu(ListMenu* menu)
{
    // The previous menu's connections to this view are dropped so one click does not set the
    // status twice.
    if (m_menu) disconnect(m_menu, nullptr, this, nullptr);
    m_menu = menu;
    if (m_menu) connect(m_menu, &ListMenu::StatusClicked, this, &FileListView::SetStatusOfSelected);
}

void FileListView::OpenMenuAt(const QPoint& globalPos)
{
    // An opener, when set, replaces the list menu entirely.
    if (m_menuOpener) {
        m_menuOpener(globalPos);
        return;
    }
    if (!m_menu) return;
    // Play is the default action, the one Enter chooses in the menu.
    m_menu->setDefaultAction(m_menu->mnuExec_Play);
    m_menu->exec(globalPos);
}

void FileListView::ShowListMenu()
{
    const int row = CurrentRow();
    if (row < 0) return;
    // The destination menus are filled before the menu opens.
    emit FillDestinationMenusRequested();
    const QRect rect = visualRect(IndexOfRow(row));
    // Opened from the keyboard, the menu appears at the list's horizontal middle, at the top of
    // the current row.
    const QPoint local(width() / 2, viewport()->geometry().top() + rect.top());
    OpenMenuAt(mapToGlobal(local));
}

void FileListView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::RightButton) {
        Flush();
        // A right click on empty space clears selection and current row and opens no menu.
        if (!index.isValid()) {
            selectionModel()->clearSelection();
            ClearCurrentRow();
            event->accept();
            return;
        }
        // A right click on an unselected row selects only that row; on a selected one it keeps the
        // whole selection.
        if (!selectionModel()->isSelected(index)) selectionModel()->clearSelection();
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        event->accept();
        // Timer1 is stopped while the menu's exec runs and started again once it returns.
        emit Timer1StopRequested();
        emit FillDestinationMenusRequested();
        OpenMenuAt(event->globalPosition().toPoint());
        emit Timer1StartRequested();
        return;
    }
    QTreeView::mousePressEvent(event);
    // A plain left click on empty space clears selection and current row; with a modifier held the
    // selection is kept.
    if (!index.isValid() && event->modifiers() == Qt::NoModifier) {
        selectionModel()->clearSelection();
        ClearCurrentRow();
    }
}

void FileListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A pending delayed rename is cancelled, so a double click plays instead of renaming.
    m_labelEditDelay->stop();
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid()) {
        event->accept();
        emit PlayFileRequested();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void FileListView::keyPressEvent(QKeyEvent* event)
{
    // Shift+F10 opens the list menu at the current row.
    if (event->key() == Qt::Key_F10 && (event->modifiers() & Qt::ShiftModifier)) {
        event->accept();
        ShowListMenu();
        return;
    }
    // Left never moves within the list; it asks for focus to go to the tree.
    if (event->key() == Qt::Key_Left) {
        event->accept();
        emit TreeFocusRequested();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void FileListView::focusInEvent(QFocusEvent* event)
{
    // Arriving by keyboard chooses no row: Enter and Ctrl+Enter act on a row the user picked.
    // The arrow keys and Home still start at the first row.
    const bool hadCurrent = selectionModel()->currentIndex().isValid();
    QTreeView::focusInEvent(event);
    if (!hadCurrent) ClearCurrentRow();
}

bool FileListView::StartLabelEdit()
{
    const QModelIndex index = IndexOfRow(CurrentRow());
    // No current row: nothing to rename, and false is returned.
    if (!index.isValid()) return false;
    setFocus();
    scrollTo(index);
    // AllEditTriggers starts the edit whatever the view's own triggers allow.
    return QTreeView::edit(index, AllEditTriggers, nullptr);
}

bool FileListView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // An invalid index, or an edit already under way, goes to the base unchanged.
    if (!index.isValid() || state() == EditingState) return QTreeView::edit(index, trigger, event);
    const QModelIndex name = index.siblingAtColumn(0);
    switch (trigger) {
    // A click on a selected row, in any column, starts no edit at once: the name cell is
    // remembered and the timer waits one double-click interval, returning false.
    case SelectedClicked:
        if (!(editTriggers() & SelectedClicked)) return false;
        m_labelEditIndex = name;
        m_labelEditDelay->start(QApplication::doubleClickInterval());
        return false;
    case EditKeyPressed:
        // The edit key renames the row's name cell at once, whichever column is current.
        return (editTriggers() & EditKeyPressed) && QTreeView::edit(name, AllEditTriggers, event);
    default:
        return QTreeView::edit(index, trigger, event);
    }
}

// ---- dragging out ---------------------------------------------------------------------------

void FileListView::startDrag(Qt::DropActions)
{
    const QStringList paths = SelectedHostPaths();
    // Nothing is dragged when no selected file resolves to a path on the host.
    if (paths.isEmpty()) return;
    QList<QUrl> urls;
    urls.reserve(paths.size());
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // The asked actions are ignored: copy and move are offered, copy by default, and the drag
    // holds the URLs of every resolved selected file.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}
