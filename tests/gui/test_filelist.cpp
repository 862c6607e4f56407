// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/videorec.h"
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "mainwindow/filelistmodel.h"
#include "mainwindow/filelistview.h"
#include "mainwindow/listmenu.h"
#include "platform/diskcalls.h"
#include "ui/busyrows.h"
#include "windowtest.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Builds one row's seven cell texts in column order: name, date, status, length, channel, size and
// folder. Every row gets the same date and the status text 未再生, so date sorts see equal keys and
// status commands start from one known text. Length, channel and size default to empty and the
// folder to Z:\video.
QStringList Cells(const QString& name, const QString& length = QString(), const QString& channel = QString(),
                  const QString& size = QString(), const QString& folder = QStringLiteral("Z:\\video"))
{
    return {name,  QStringLiteral("2024/01/01 (月) 10:00"), QStringLiteral("未再生"), length, channel, size,
            folder};
}

// Reads one column top to bottom through CellText, so the result follows the view's current row
// order and shows the effect of sorting, not the order in which rows were added.
QStringList Column(const FileListView& list, int column)
{
    QStringList texts;
    for (int r = 0; r < list.RowCount(); ++r)
        texts << list.CellText(r, column);
    return texts;
}

QString Setting(const char* section, const char* key)
{
    return AppPref().GetText(QString::fromLatin1(section), QString::fromLatin1(key),
                             QStringLiteral("<none>"));
}

} // namespace

// QtTest runs each private slot as one test and calls init before every one of them.
class TestFileList final : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void sinkRowsFollowRecords();
    void headerClicksSortAndStore();
    void restoreSortSurvivesBadSettings();
    void mouseSelectionRules();
    void keysOfTheList();
    void statusCommands();
    void columnWidthsRoundTrip();
    void menuItemsInOrder();
    void bigBatchesKeepSelection();
    void heldFlushesArriveInOneBatch();
    void dragOffersHostPaths();
    void hundredThousandRows();
    void busyRowsKeepToTheirMarks();

  private:
    void Fill(FileListView& list, const QList<QStringList>& rows);
};

// Each slot starts from WindowTest::Reset instead of the state the previous slot left. Several
// slots below store sort, ShortDisp and column-width settings through AppPref.
void TestFileList::init()
{
    WindowTest::Reset();
}

// Tags each row with its index in rows, so Fill(list, {a, b, c}) gives tags 0, 1 and 2. Settle
// then pushes the queued additions into the view, so the caller can read rows at once.
void TestFileList::Fill(FileListView& list, const QList<QStringList>& rows)
{
    for (int i = 0; i < rows.size(); ++i)
        list.AddRow(rows[i], i);
    list.Settle();
}

// Rows are addressed by record tag, not by position. Removals, cell changes and additions wait in
// a queue until Settle, and the checks below show how queued operations combine.
void TestFileList::sinkRowsFollowRecords()
{
    FileListView list;
    Fill(list, {Cells("a.mpg"), Cells("b.mpg"), Cells("c.mpg")});
    QCOMPARE(list.RowCount(), 3);
    list.RemoveRowOfRecord(1);
    list.SetCellOfRecord(2, 5, QStringLiteral("12 MB"));
    list.AddRow(Cells("d.mpg"), 7);
    list.RemoveRowOfRecord(7); // queued and dropped before it was ever shown
    // A tag with no row is ignored rather than failing.
    list.RemoveRowOfRecord(42);
    list.Settle();
    QCOMPARE(Column(list, 0), (QStringList{"a.mpg", "c.mpg"}));
    QCOMPARE(list.CellText(list.RowOfRecord(2), 5), QStringLiteral("12 MB"));
    // RowOfRecord answers -1 for a tag whose row is gone.
    QCOMPARE(list.RowOfRecord(1), -1);

    list.AddRow(Cells("e.mpg"), 9);
    list.Settle();
    list.SetRowSelected(list.RowOfRecord(9), true);
    list.SetRowSelected(list.RowOfRecord(0), true);
    // SelectedRecords lists tags in row order, not in the order rows were selected: tag 9 was
    // selected first, yet it comes last.
    QCOMPARE(list.SelectedRecords(), (QList<int>{0, 9}));
    list.DeselectAll();
    QVERIFY(list.SelectedRecords().isEmpty());

    // A changed text moves its row when the list is sorted by that column.
    list.SetSortState(0, 0, true);
    QCOMPARE(Column(list, 0), (QStringList{"a.mpg", "c.mpg", "e.mpg"}));
    list.SetCellOfRecord(0, 0, QStringLiteral("Z.mpg"));
    list.AddRow(Cells("B.mpg"), 11);
    list.Settle();
    // Names compare without regard to case, giving B < c < e < Z. A plain code-point order would
    // put B and Z before c.
    QCOMPARE(Column(list, 0), (QStringList{"B.mpg", "c.mpg", "e.mpg", "Z.mpg"}));
    // Clear takes effect without Settle and also forgets the tag map, so RowOfRecord(0) is -1
    // straight after.
    list.Clear();
    QCOMPARE(list.RowCount(), 0);
    QCOMPARE(list.RowOfRecord(0), -1);
}

void TestFileList::headerClicksSortAndStore()
{
    FileListView list;
    list.RestoreSort(); // defaults: by name, descending
    // With nothing stored, RestoreSort writes its defaults back: key 0 and order 1.
    QCOMPARE(Setting("Sort", "SortKey"), QStringLiteral("0"));
    QCOMPARE(Setting("Sort", "SortOrder"), QStringLiteral("1"));
    Fill(list,
         {Cells("b.mpg", "1時間01分", "[76]x", "980.21 MB"), Cells("a.mpg", "59分", "[C13]y", "1.23 GB"),
          Cells("c.mpg", "2時間05分", "[3]z", "- "), Cells("d.mpg", "1時間", "[12]w", "512 KB")});
    // Order 1 is descending, hence d, c, b, a.
    QCOMPARE(Column(list, 0), (QStringList{"d.mpg", "c.mpg", "b.mpg", "a.mpg"}));

    // One header click: the column, the names expected afterwards in row order, and the order
    // value expected in the settings.
    struct Click
    {
        int column;
        QStringList names;
        const char* order;
    };
    // Every click flips the stored order, whether or not the column changes. From 1, the first
    // click on column 3 gives 0 and the repeat gives 1; then column 4 gives 0, column 5 gives 1,
    // column 0 gives 0 and column 1 gives 1. Lengths sort by value (59分, then 1時間, then 1時間01分),
    // channels by their number with C13 last, and sizes across units.
    const Click clicks[] = {
        {3, {"a.mpg", "d.mpg", "b.mpg", "c.mpg"}, "0"}, // shortest first after a descending sort
        {3, {"c.mpg", "b.mpg", "d.mpg", "a.mpg"}, "1"},
        {4, {"c.mpg", "d.mpg", "b.mpg", "a.mpg"}, "0"}, // channel 3, 12, 76, C13
        {5, {"a.mpg", "b.mpg", "d.mpg", "c.mpg"}, "1"}, // "- " ranks first, so last descending
        {0, {"a.mpg", "b.mpg", "c.mpg", "d.mpg"}, "0"},
        {1, {"a.mpg", "b.mpg", "c.mpg", "d.mpg"}, "1"}, // equal dates keep their order
    };
    for (const Click& click : clicks) {
        // Emits the header's signal directly, so no shown window or mouse position is needed.
        list.header()->sectionClicked(click.column);
        QCOMPARE(Column(list, 0), click.names);
        QCOMPARE(Setting("Sort", "SortKey"), QString::number(click.column));
        QCOMPARE(Setting("Sort", "SortOrder"), QString::fromLatin1(click.order));
    }
    QCOMPARE(list.SortKey(), 1);

    // Ranks are five digits; rows added later have none and sort among them by the empty text.
    list.ColumnClick(5);
    // Sorting by size runs on the hidden rank column, so SortKey reports RankColumn rather than 5.
    QCOMPARE(list.SortKey(), FileListView::RankColumn);
    QCOMPARE(Column(list, FileListView::RankColumn), (QStringList{"00000", "00001", "00002", "00003"}));
    list.AddRow(Cells("e.mpg", "", "", "1 KB"), 10);
    list.Settle();
    // This click flipped the order to ascending, so e.mpg's empty rank sorts before "00000" and
    // takes row 0.
    QCOMPARE(list.CellText(0, 0), QStringLiteral("e.mpg"));
}

void TestFileList::restoreSortSurvivesBadSettings()
{
    // Each pair is stored as SortKey and SortOrder before a fresh list restores them. The pairs
    // hold a non-number, keys above and below the column range, and orders outside 0 and 1.
    // Whatever is stored, the list must end with a key inside the columns, an order of 0 or 1, and
    // sorting switched on.
    const char* keys[][2] = {{"abc", "x"}, {"12", "1"}, {"-3", "7"}, {"2", "0"}, {"6", "-1"}};
    for (const auto& kv : keys) {
        AppPref().SaveSetting(QStringLiteral("Sort"), QStringLiteral("SortKey"), QString::fromLatin1(kv[0]));
        AppPref().SaveSetting(QStringLiteral("Sort"), QStringLiteral("SortOrder"),
                              QString::fromLatin1(kv[1]));
        FileListView list;
        list.RestoreSort();
        QVERIFY(list.SortKey() >= 0 && list.SortKey() < FileListView::ColumnCount);
        QVERIFY(list.SortOrder() == 0 || list.SortOrder() == 1);
        QVERIFY(list.Sorted());
    }
    // A valid stored sort comes back as stored.
    QCOMPARE(Setting("Sort", "SortKey"), QStringLiteral("6"));
    QCOMPARE(Setting("Sort", "SortOrder"), QStringLiteral("1"));
    AppPref().SaveSetting(QStringLiteral("Sort"), QStringLiteral("SortOrder"), QStringLiteral("0"));
    FileListView list;
    list.RestoreSort();
    QCOMPARE(list.SortKey(), 6);
    QCOMPARE(list.SortOrder(), 0);
}

void TestFileList::mouseSelectionRules()
{
    FileListView list;
    list.resize(500, 400);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    Fill(list, {Cells("a.mpg"), Cells("b.mpg"), Cells("c.mpg")});
    QCOMPARE(list.RowCount(), 3);

    QStringList events;
    // The opener is replaced by one that only logs, so its place among the three signals can be
    // compared.
    list.SetMenuOpener([&](const QPoint&) { events << QStringLiteral("menu"); });
    connect(&list, &FileListView::Timer1StopRequested, this, [&] { events << QStringLiteral("stop"); });
    connect(&list, &FileListView::FillDestinationMenusRequested, this,
            [&] { events << QStringLiteral("fill"); });
    connect(&list, &FileListView::Timer1StartRequested, this, [&] { events << QStringLiteral("start"); });
    const auto rowPoint = [&](int row) { return list.visualRect(list.model()->index(row, 0)).center(); };
    // Five pixels above the viewport's bottom edge, well below the three rows of a 400-pixel-high
    // list, so no row is hit there.
    const QPoint empty(50, list.viewport()->height() - 5);

    // A selected row keeps the others selected and becomes current.
    list.SetRowSelected(0, true);
    list.SetRowSelected(2, true);
    QTest::mouseClick(list.viewport(), Qt::RightButton, {}, rowPoint(2));
    // A right click on a row stops the timer, asks for the destination menus to be filled, opens
    // the menu, and only then restarts the timer.
    QCOMPARE(events, (QStringList{"stop", "fill", "menu", "start"}));
    QCOMPARE(list.SelectedRecords(), (QList<int>{0, 2}));
    QCOMPARE(list.CurrentRow(), 2);

    // An unselected row is left alone selected.
    QTest::mouseClick(list.viewport(), Qt::RightButton, {}, rowPoint(1));
    QCOMPARE(list.SelectedRecords(), (QList<int>{1}));
    QCOMPARE(list.CurrentRow(), 1);

    // Empty space: nothing selected, no current row, no menu.
    events.clear();
    QTest::mouseClick(list.viewport(), Qt::RightButton, {}, empty);
    QVERIFY(events.isEmpty());
    QVERIFY(list.SelectedRecords().isEmpty());
    QCOMPARE(list.CurrentRow(), -1);

    // Left click on empty space deselects; with Ctrl held the list's own handling acts.
    list.SetRowSelected(0, true);
    list.SetCurrentRow(0);
    // A left click with Ctrl held on empty space goes to the view's own handling, which here keeps
    // row 0 selected.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, empty);
    QCOMPARE(list.SelectedRecords(), (QList<int>{0}));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, empty);
    QVERIFY(list.SelectedRecords().isEmpty());
    QCOMPARE(list.CurrentRow(), -1);

    QSignalSpy play(&list, &FileListView::PlayFileRequested);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, rowPoint(1));
    QCOMPARE(play.count(), 1);
    // A double click on empty space must not ask to play anything.
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, empty);
    QCOMPARE(play.count(), 1);
}

void TestFileList::keysOfTheList()
{
    FileListView list;
    list.resize(500, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    Fill(list, {Cells("a.mpg"), Cells("b.mpg")});
    int opened = 0;
    QPoint where;
    list.SetMenuOpener([&](const QPoint& p) {
        ++opened;
        where = p;
    });
    QSignalSpy fill(&list, &FileListView::FillDestinationMenusRequested);
    QSignalSpy stop(&list, &FileListView::Timer1StopRequested);

    list.ClearCurrentRow();
    // Without a current row, Shift+F10 does nothing; it does not even ask for the destination
    // menus.
    QTest::keyClick(&list, Qt::Key_F10, Qt::ShiftModifier);
    QCOMPARE(opened, 0);
    QCOMPARE(fill.count(), 0);

    list.SetCurrentRow(1);
    // Holding Ctrl as well still opens the menu.
    QTest::keyClick(&list, Qt::Key_F10, Qt::ShiftModifier | Qt::ControlModifier);
    QCOMPARE(opened, 1);
    QCOMPARE(fill.count(), 1);
    QCOMPARE(stop.count(), 0); // only the mouse's menu stops the timer
    const QRect row = list.visualRect(list.model()->index(1, 0));
    // The menu point is the list's horizontal middle at the current row's top edge. It is moved
    // down by the viewport's offset inside the widget and then mapped to global coordinates.
    QCOMPARE(where, list.mapToGlobal(QPoint(list.width() / 2, list.viewport()->y() + row.top())));

    QSignalSpy tree(&list, &FileListView::TreeFocusRequested);
    QTest::keyClick(&list, Qt::Key_Left);
    QCOMPARE(tree.count(), 1);
    // Left asks for tree focus and leaves the current row where it was.
    QCOMPARE(list.CurrentRow(), 1);
}

// Status commands from the list menu act on the selected rows. Each row's status text changes, and
// so does the Status of the record its tag indexes, when that tag is inside records.Items.
void TestFileList::statusCommands()
{
    FileListView list;
    ListMenu menu;
    list.SetListMenu(&menu);
    RecList records;
    for (int i = 0; i < 3; ++i) {
        VideoRec rec;
        rec.Status = StatusUnplayed;
        records.Items << rec;
    }
    list.SetRecords(&records);
    Fill(list, {Cells("a.mpg"), Cells("b.mpg"), Cells("c.mpg")});
    list.AddRow(Cells("stray.mpg"), 99); // a tag beyond ffList changes only its row
    list.Settle();
    list.SetRowSelected(list.RowOfRecord(0), true);
    list.SetRowSelected(list.RowOfRecord(2), true);
    list.SetRowSelected(list.RowOfRecord(99), true);

    menu.mnuExec_Status_再生済み->trigger();
    QCOMPARE(list.CellText(list.RowOfRecord(0), 2), QStringLiteral("再生済み"));
    QCOMPARE(list.CellText(list.RowOfRecord(1), 2), QStringLiteral("未再生"));
    QCOMPARE(list.CellText(list.RowOfRecord(99), 2), QStringLiteral("再生済み"));
    // Item 1 was not selected, so it keeps its status.
    QCOMPARE(records.Items[0].Status, StatusPlayed);
    QCOMPARE(records.Items[1].Status, StatusUnplayed);
    QCOMPARE(records.Items[2].Status, StatusPlayed);

    // ShortDisp is stored after the menu and the list were built, so it is read when the command
    // runs. The status texts then take the short forms 未 and 済み.
    AppPref().SaveSetting(QStringLiteral("Setting"), QStringLiteral("ShortDisp"), QStringLiteral("1"));
    menu.mnuExec_Status_未再生->trigger();
    QCOMPARE(list.CellText(list.RowOfRecord(2), 2), QStringLiteral("未"));
    QCOMPARE(records.Items[2].Status, StatusUnplayed);
    // Row 0 was already 再生済み, yet its text is rewritten in the short form. The command rewrites
    // the text even when the status does not change.
    menu.mnuExec_Status_再生済み->trigger();
    QCOMPARE(list.CellText(list.RowOfRecord(0), 2), QStringLiteral("済み"));
}

// Column widths go in and out as a comma list of twips, with one field per column, including the
// hidden rank column.
void TestFileList::columnWidthsRoundTrip()
{
    FileListView list;
    list.SetupColumns();
    const auto headerText = [&](int c) { return list.model()->headerData(c, Qt::Horizontal).toString(); };
    QCOMPARE(headerText(3), QStringLiteral("録画時間"));
    // Fields from the third on: 930 for status, 1020 for length, 1410 for channel, 1100 for size,
    // 2400 for folder, and 0 for the rank column, which starts hidden.
    QCOMPARE(list.ColumnWidthsText().section(u',', 2), QStringLiteral("930,1020,1410,1100,2400,0"));
    QVERIFY(list.ColumnWidthTwips(1) > 0);
    QVERIFY(list.isColumnHidden(FileListView::RankColumn));
    // The size header is aligned right; only the horizontal alignment bits are compared.
    QCOMPARE(list.model()->headerData(5, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() &
                 Qt::AlignHorizontal_Mask,
             Qt::AlignRight);

    AppPref().SaveSetting(QStringLiteral("Setting"), QStringLiteral("ShortDisp"), QStringLiteral("1"));
    AppPref().SaveSetting(QStringLiteral("Setting"), QStringLiteral("ColumnHeaderWidth"),
                          QStringLiteral("1500,x,,900,-5,1e30"));
    FileListView stored;
    stored.SetupColumns();
    // With ShortDisp set, the length header reads 長さ instead of 録画時間.
    QCOMPARE(stored.model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("長さ"));
    QCOMPARE(stored.ColumnWidthTwips(0), 1500.0);
    // "x" falls back to the same width an unset list has.
    QCOMPARE(stored.ColumnWidthTwips(1), list.ColumnWidthTwips(1));
    QCOMPARE(stored.ColumnWidthTwips(2), 930.0);
    QCOMPARE(stored.ColumnWidthTwips(3), 900.0);
    // -5 and 1e30 are refused, leaving channel at 1410 and size at 1100, as with no setting.
    QCOMPARE(stored.ColumnWidthTwips(4), 1410.0);
    QCOMPARE(stored.ColumnWidthTwips(5), 1100.0);

    FileListView again;
    // Writing one list's text into another and reading it back gives the same text.
    again.ApplyColumnWidths(stored.ColumnWidthsText());
    QCOMPARE(again.ColumnWidthsText(), stored.ColumnWidthsText());
    // A width of 0 hides its column and empty fields leave theirs unchanged. A positive width
    // shows the rank column again at 600 twips.
    again.ApplyColumnWidths(QStringLiteral("0,,,,,,,600"));
    QVERIFY(again.isColumnHidden(0));
    QVERIFY(!again.isColumnHidden(FileListView::RankColumn));
    QCOMPARE(again.ColumnWidthTwips(FileListView::RankColumn), 600.0);
}

void TestFileList::menuItemsInOrder()
{
    ListMenu menu;
    QStringList names;
    // Lists the menu's top-level actions in order, writing separators as "-" so their places are
    // checked too.
    for (QAction* action : menu.actions())
        names << action->objectName() + u'=' + (action->isSeparator() ? QStringLiteral("-") : action->text());
    const QStringList expected{"mnuExec_Play=再生",
                               "mnuExec_PlayAs=プレーヤを指定して再生",
                               "mnuExec_l1=-",
                               "mnuExec_StatusChange=ステータス",
                               "mnuExec_s2=-",
                               "mnuExec_Edit=情報の編集...",
                               "mnuExec_ReSearch=情報検査",
                               "mnuExec_l2=-",
                               "mnuExec_OpenFolder=フォルダを開く",
                               "mnuExec_OpenFolderEx=エクスプローラで開く",
                               "mnuExec_5=-",
                               "mnuExec_Move=ファイルをゆっくり移動する",
                               "mnuExec_Copy=ファイルをゆっくりコピーする",
                               "mnuExec_Shrink=圧縮...",
                               "mnuExec_l5=-",
                               "mnuExec_Rename=ファイル名の編集",
                               "mnuExec_ModExt=拡張子の変更",
                               "mnuExec_l4=-",
                               "mnuExec_Delete=削除..",
                               "mnuExec_l3=-",
                               "mnuExec_Property=プロパティ"};
    QCOMPARE(names, expected);
    // 再生 is the default action and is drawn bold.
    QCOMPARE(menu.defaultAction(), menu.mnuExec_Play);
    QVERIFY(menu.mnuExec_Play->font().bold());
    // findChild searches all descendants, so it finds the status item inside the ステータス submenu.
    QVERIFY(menu.findChild<QAction*>(QStringLiteral("mnuExec_Status_未再生")));

    QSignalSpy ext(&menu, &ListMenu::ExtClicked);
    menu.SetExts({"MPG", "M2P"});
    // A second SetExts replaces the extension items instead of adding to them: three items, not
    // five.
    menu.SetExts({"MPG", "M2P", "TS"});
    QCOMPARE(menu.mnuExec_ModExt->actions().size(), 3);
    QCOMPARE(menu.mnuExec_Exts()[2]->objectName(), QStringLiteral("mnuExec_Exts(2)"));
    // Each extension item is named by its index, and triggering one emits ExtClicked with that
    // index.
    menu.mnuExec_Exts()[2]->trigger();
    QCOMPARE(ext.count(), 1);
    QCOMPARE(ext.at(0).at(0).toInt(), 2);
}

// Changes beyond what the sort proxy takes one by one go through a reset; the user's
// selection and current row must come through it.
void TestFileList::bigBatchesKeepSelection()
{
    FileListView list;
    list.SetSortState(0, 0, true);
    QList<QStringList> rows;
    for (int i = 0; i < 2000; ++i)
        rows << Cells(QStringLiteral("f%1.mpg").arg(i, 5, 10, QLatin1Char('0')));
    Fill(list, rows);
    for (const int tag : {1, 3, 1500, 1999})
        list.SetRowSelected(list.RowOfRecord(tag), true);
    list.SetCurrentRow(list.RowOfRecord(1500));

    for (int tag = 0; tag < 2000; tag += 4)
        list.RemoveRowOfRecord(tag); // 500 separate ranges
    for (int i = 0; i < 600; ++i)
        list.AddRow(Cells(QStringLiteral("g%1.mpg").arg(i)), 5000 + i);
    for (int tag = 1; tag < 400; tag += 2)
        list.SetCellOfRecord(tag, 5, QStringLiteral("1 KB"));
    // The cell change reaches a row that was only queued. Since a.mpg sorts ahead of every f and g
    // name, tag 5000 ends up at row 0.
    list.SetCellOfRecord(5000, 0, QStringLiteral("a.mpg"));
    list.Settle();

    // 2000 rows, minus 500 removed, plus 600 added.
    QCOMPARE(list.RowCount(), 1500 + 600);
    QCOMPARE(list.SelectedRecords(), (QList<int>{1, 3, 1999}));
    QCOMPARE(list.CurrentRecord(), -1); // its row went
    QCOMPARE(list.RecordAt(0), 5000);
    QCOMPARE(list.CellText(list.RowOfRecord(3), 5), QStringLiteral("1 KB"));
    const QStringList names = Column(list, 0);
    // std::is_sorted uses QString's case-sensitive operator<, which matches the list's order here
    // because every name is lower case.
    QVERIFY(std::is_sorted(names.begin(), names.end()));

    list.SetCurrentRow(list.RowOfRecord(1999));
    for (int tag = 2; tag < 300; tag += 4)
        list.RemoveRowOfRecord(tag);
    // No Settle has run after these removals of tags 2, 6 … 298, none of which is selected. The
    // current record and the selection read as before.
    QCOMPARE(list.CurrentRecord(), 1999);
    QCOMPARE(list.SelectedRecords(), (QList<int>{1, 3, 1999}));
}

// The start's first search: rows wait while it yields and reach the list at its end, at once.
void TestFileList::heldFlushesArriveInOneBatch()
{
    // A held list lets FlushTimerTick pass without moving queued rows into the model. Releasing
    // the hold flushes all of them with a single rowsInserted.
    FileListView list;
    QSignalSpy inserted(list.model(), &QAbstractItemModel::rowsInserted);
    list.HoldFlushes(true);
    for (int i = 0; i < 3; ++i) {
        list.AddRow(Cells(QStringLiteral("f%1.mpg").arg(i)), i);
        list.FlushTimerTick();
    }
    QCOMPARE(list.model()->rowCount(), 0);
    list.HoldFlushes(false);
    QCOMPARE(list.model()->rowCount(), 3);
    QCOMPARE(inserted.count(), 1);
}

void TestFileList::dragOffersHostPaths()
{
    // SelectedHostPaths maps each selected row's folder and name to a host path: Z:\tmp\x with a
    // b.mpg gives /tmp/x/a b.mpg, keeping the space. The row in \\server\share yields no path and
    // is left out.
    FileListView list;
    Fill(list, {Cells("a b.mpg", "", "", "", "Z:\\tmp\\x"), Cells("c.mpg", "", "", "", "Z:\\tmp"),
                Cells("d.mpg", "", "", "", "\\\\server\\share")});
    for (int r = 0; r < 3; ++r)
        list.SetRowSelected(r, true);
    QCOMPARE(list.SelectedHostPaths(), (QStringList{"/tmp/x/a b.mpg", "/tmp/c.mpg"}));
}

void TestFileList::hundredThousandRows()
{
    // Timings are only logged; the checks cover row counts and sort order.
    constexpr int n = 100000;
    FileListView list;
    list.resize(800, 600);
    list.show();
    list.SetupColumns();
    list.RestoreSort();
    // A fixed seed makes every run build the same rows.
    QRandomGenerator random(3);
    QList<QStringList> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        const int minutes = int(random.bounded(0, 300));
        // Names can repeat, since only a million values are drawn; a length of 0 minutes is
        // written as 不明.
        rows << Cells(QStringLiteral("rec%1.mpg").arg(random.bounded(1000000)),
                      minutes == 0 ? QStringLiteral("不明") : QStringLiteral("%1分").arg(minutes),
                      QStringLiteral("[%1]ch").arg(random.bounded(1, 12)),
                      QStringLiteral("%1 MB").arg(random.bounded(1, 9000)));
    }
    QElapsedTimer clock;
    clock.start();
    Fill(list, rows);
    QCOMPARE(list.RowCount(), n);
    const qint64 fill = clock.restart();
    QTest::qWait(0);
    list.selectAll(); // Ctrl+A: the case where the header once scanned every row per paint
    clock.restart();

    // A refresh: some rows go, some come, some cells change, with the event loop in between.
    for (int tag = 0; tag < n; tag += 100)
        list.RemoveRowOfRecord(tag);
    for (int i = 0; i < 1000; ++i)
        list.AddRow(Cells(QStringLiteral("new%1.mpg").arg(i)), n + i);
    for (int tag = 1; tag < n; tag += 1000)
        list.SetCellOfRecord(tag, 0, QStringLiteral("changed.mpg"));
    list.Settle();
    QCOMPARE(list.RowCount(), n);
    const qint64 refresh = clock.restart();
    for (int i = 0; i < 200; ++i) {
        list.RemoveRowOfRecord(n + i);
        // processEvents after each removal lets queued work run in between, so the removals can
        // reach the view one at a time instead of in one batch.
        QApplication::processEvents();
    }
    list.Settle();
    QCOMPARE(list.RowCount(), n - 200);
    const qint64 trickle = clock.restart();
    for (int i = 0; i < 300; ++i)
        list.AddRow(Cells(QStringLiteral("late%1.mpg").arg(i), QStringLiteral("%1分").arg(i % 50 + 1)),
                    2 * n + i);
    list.Settle();
    // n - 200 + 300 = n + 100 rows.
    QCOMPARE(list.RowCount(), n + 100);

    clock.restart();
    // Length is sorted through the rank column. The loop below expects ascending values from
    // ListSort::SortValue for time.
    list.ColumnClick(3);
    const qint64 rank = clock.restart();
    // More than 100000 rows: ranks need a sixth digit to keep the order.
    QCOMPARE(list.CellText(0, FileListView::RankColumn), QStringLiteral("000000"));
    double previous = -1;
    for (int r = 0; r < list.RowCount(); ++r) {
        const double minutes = ListSort::SortValue(QStringLiteral("time"), list.CellText(r, 3));
        QVERIFY(minutes >= previous);
        previous = minutes;
    }
    clock.restart();
    // This click flips the order, and the final check expects names in descending order, compared
    // without regard to case.
    list.ColumnClick(0);
    const qint64 plain = clock.restart();
    QTest::qWait(0);
    qInfo("100000 rows: fill %lld ms, refresh %lld ms, 200 single removals %lld ms, length sort %lld ms, "
          "name sort %lld ms",
          fill, refresh, trickle, rank, plain);

    const QStringList names = Column(list, 0);
    for (int r = 1; r < names.size(); ++r)
        QVERIFY(names[r - 1].compare(names[r], Qt::CaseInsensitive) >= 0 || names[r - 1] == names[r]);
}

void TestFileList::busyRowsKeepToTheirMarks()
{
    // Busy marks are set by tag and draw a row italic and grey. A row stays busy while any mark
    // covers it, and a row removed and added again under the same tag comes back unmarked.
    FileListView list;
    Fill(list, {Cells("a.mpg"), Cells("b.mpg"), Cells("c.mpg")});
    // Descending by name puts the view's rows in c, b, a order while the model holds a, b, c, so
    // marks must follow rows through the sort.
    list.SetSortState(0, 1, true); // the view's rows in another order than the model's
    FileListModel* model = list.Model();
    const QColor grey = QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
    // The names of the rows drawn busy, as the view reads them; a row half drawn so is a fault.
    const auto busy = [&list, grey] {
        QStringList names;
        for (int r = 0; r < list.RowCount(); ++r) {
            int marked = 0;
            for (int c = 0; c < FileListView::ColumnCount; ++c) {
                const QModelIndex cell = list.model()->index(r, c);
                marked += cell.data(Qt::FontRole).value<QFont>().italic() ? 1 : 0;
                marked += cell.data(Qt::ForegroundRole).value<QColor>() == grey ? 1 : 0;
            }
            // Each cell adds one for italic and one for grey, so a fully busy row scores twice
            // ColumnCount. Any other nonzero score returns {"half"}, which fails every comparison.
            if (marked == 2 * FileListView::ColumnCount)
                names << list.CellText(r, 0);
            else if (marked != 0)
                return QStringList{"half"};
        }
        return names;
    };
    const int showAfter = int(platform::DiskCalls::ShowBusyAfter.count());
    platform::DiskCalls calls;
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);

    // The mark on tag 1 (b.mpg) lives as long as this object.
    auto renaming = std::make_unique<BusyRows>(list, QList<int>{1});
    model->SetDiskWaiting(true);
    QVERIFY(busy().isEmpty()); // a call that answers at once never shows
    // Waits 100 beyond ShowBusyAfter's count, so the delayed drawing is due.
    QTest::qWait(showAfter + 100);
    QCOMPARE(busy(), QStringList{"b.mpg"});
    QCOMPARE(changed.size(), 1);
    // Showing the mark sends one dataChanged whose first and last index lie on the same row.
    QCOMPARE(changed[0][0].toModelIndex().row(), changed[0][1].toModelIndex().row());
    // Ending the wait draws the row normally again; waiting is then switched back on for the
    // checks below.
    model->SetDiskWaiting(false);
    QVERIFY(busy().isEmpty());
    model->SetDiskWaiting(true);

    // Two commands on one row: the row stays busy until both are over.
    const int moving = model->AddBusyMark({1, 2});
    // ShowBusyMark draws at once, without the delay. In the view's order, c.mpg comes before
    // b.mpg.
    model->ShowBusyMark(moving);
    QCOMPARE(busy(), (QStringList{"c.mpg", "b.mpg"}));
    // b.mpg keeps the BusyRows mark after this one goes.
    model->RemoveBusyMark(moving);
    QCOMPARE(busy(), QStringList{"b.mpg"});

    // The list changed hands while the command waited: its tag names another row now, whose
    // own mark outlives the command's end.
    list.Clear();
    Fill(list, {Cells("x.mpg"), Cells("y.mpg")});
    QVERIFY(busy().isEmpty());
    const int deleting = model->AddBusyMark({1});
    model->ShowBusyMark(deleting);
    renaming.reset();
    // Destroying renaming removes its mark, yet y.mpg, now under tag 1, stays busy from the
    // deleting mark.
    QCOMPARE(busy(), QStringList{"y.mpg"});
    // A row that leaves the list leaves its marks, and comes back without them.
    list.RemoveRowOfRecord(1);
    list.AddRow(Cells("y.mpg"), 1);
    list.Settle();
    QVERIFY(busy().isEmpty());
    // Removing a mark whose row has already gone leaves every row undrawn.
    model->RemoveBusyMark(deleting);
    QVERIFY(busy().isEmpty());
}

// QTEST_MAIN creates the application object the widgets need and runs every slot of TestFileList.
QTEST_MAIN(TestFileList)
#include "test_filelist.moc"
