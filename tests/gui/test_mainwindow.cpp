// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "mainwindow/capacitypanel.h"
#include "mainwindow/filecommands.h"
#include "mainwindow/filelistview.h"
#include "mainwindow/fmmain.h"
#include "mainwindow/listmenu.h"
#include "mainwindow/mainmenu.h"
#include "mainwindow/pimover.h"
#include "mainwindow/statuspanels.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "testdir.h"
#include "windowtest.h"
#include "trees/favouritestree.h"
#include "trees/recordingtree.h"
#include "trees/treetabs.h"
#include "holdmount.h"
#include "testmain.h"

#include <QAction>
#include <QHeaderView>
#include <QScrollBar>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// A program folder with a drive D: holding the recorder's folder D:\Video.
struct Home : WindowTest::Scope
{
    // The folder lives as long as the Home, so every file a test writes under it, and the data
    // file the window saves on closing, stays readable until the test returns.
    TestDir dir;

    // A null settings string with no recorder writes no data file at all, which is the first-start
    // case; an empty but non-null string writes one that holds only the [Drives] section.
    explicit Home(const QString& settings = QString(), bool recorder = false)
    {
        // [Drives] comes first and maps D: to the "d" folder under the test folder, so any
        // sections passed in settings follow it; the text goes through Crlf before it is written.
        QString ini = QStringLiteral("\n[Drives]\nD:=") + dir.path() + QStringLiteral("/d\n") + settings;
        // D:\Video exists on disk in every Home, whether or not the recorder's registry values are
        // written next.
        dir.mkdir("d/Video");
        if (recorder) WindowTest::WriteRecorderRegistry(dir);
        if (!settings.isNull() || recorder) dir.createFile("Tolmaris.ini", Crlf(ini));
        // The program folder is loaded last, so it sees the registry values and the data file
        // written above.
        WindowTest::LoadProgramFolder(dir.path());
    }
};

// Returns null when the window is never exposed, so every caller checks the result with QVERIFY
// before using it. Form_Load runs before show, as in a normal start.
TestMain Open()
{
    auto w = MakeMain();
    // The delete command's question is answered with Cancel.
    w->findChild<FileCommands*>()->ShowMsg = [](const QString&, qint32) { return 2; };
    w->Form_Load();
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
    return w;
}

// Multiplying a pixel length by this gives twips; if it is 15, a frame 601 pixels wide gives 9015
// twips.
double Tx(const fmMain& w)
{
    return w.TwipsPerPixelX();
}

// The names are sorted here, so comparisons do not depend on the list's own sort key or order.
QStringList ListedNames(FileListView* list)
{
    QStringList names;
    for (int r = 0; r < list->RowCount(); ++r)
        names << list->CellText(r, 0);
    names.sort();
    return names;
}

} // namespace

// Each slot builds its own Home and window and closes the window before it returns, so no state
// carries from one test to the next through the window.
class TestMainWindow final : public QObject
{
    Q_OBJECT

  private slots:
    void firstStartWithoutDataFile();
    void firstStartTellsWhatIsMissing_data();
    void firstStartTellsWhatIsMissing();
    void closingWritesItsKeysInOrderAndReloads();
    void unreadableStoredValuesDoNotStopTheLoad();
    void drivesTabSkipsTheFirstRefreshAndIsKept();
    void splitterStaysWithinItsLimits();
    void splitterLimitsHoldAtLayout_data();
    void splitterLimitsHoldAtLayout();
    void ctrlDigitsShowThePaneAndTheirTab_data();
    void ctrlDigitsShowThePaneAndTheirTab();
    void leftArrowInTheListShowsThePane();
    void enterAndDeleteAreRoutedWhereverTheFocusIs();
    void keyboardFocusChoosesNoRow();
    void menuBarAndEditorsKeepTheirKeys();
    void listHeaderReachesTheRightEdge();
    void refreshAddsNewFilesAndDropsVanishedOnes();
    void tabChangeDuringRefreshKeepsTheCatalogue();
    void rowsOfABrowsedFolderGoWhenTheCatalogueReturns();
    void closingDuringARefreshKeepsEveryRecord();
    void pacedRefreshKeepsTheWindowAnswering();
    void loadSeesChangesMadeAfterItsReadAhead();
    void menuBarItemsAndShortcuts();
    void closingWhileCopyingAsksFirst();
};

void TestMainWindow::firstStartWithoutDataFile()
{
    Home home;
    auto w = Open();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Tolmaris"));
    // The designed size and the minimum are the outer window's, frame included.
    QVERIFY(w->frameGeometry().width() > w->width());
    // The designed outer size in twips; the height check retries because the frame can settle
    // after the window is first exposed.
    QCOMPARE(qRound(w->frameGeometry().width() * Tx(*w)), 9015);
    QTRY_COMPARE(qRound(w->frameGeometry().height() * w->TwipsPerPixelY()), 4230);
    QVERIFY(w->TreeViewMode != 0);
    QVERIFY(w->SSTab1()->isVisible());
    QVERIFY(w->Mover()->isVisible());
    // The splitter bar starts at 2340 twips both as the stored value and as its real pixel
    // position.
    QCOMPARE(w->MoverLeft(), 2340.0);
    QCOMPARE(qRound(w->Mover()->x() * Tx(*w)), 2340);
    QCOMPARE(w->SSTab1()->Tab(), 0);
    // The list starts where the bar ends: L + W - 2 pixels, 60 twips down, to the right edge.
    const double tx = Tx(*w);
    // With Tx 15 the list's left edge is (2340 + 120 - 30) / 15 = 162 pixels, and its width is the
    // central width minus round(2460 / 15) = 164 pixels.
    QCOMPARE(w->ListView1()->geometry(),
             QRect(qRound((2340 + 120 - 2 * tx) / tx), 4,
                   w->centralWidget()->width() - qRound((2340 + 120) / tx), w->ListView1()->height()));
    // The rows below the list take 240 + 870 + 285 = 1395 twips; at Tx 15 that leaves the list 93
    // pixels shorter than the central widget.
    QCOMPARE(w->ListView1()->height(), w->centralWidget()->height() - qRound((240 + 870 + 285) / tx));
    // Below the list: estimates, capacity bar and legend, and the status bar's last panel.
    const double sw = w->centralWidget()->width() * tx;
    const double t = (w->ListView1()->y() + w->ListView1()->height()) * tx;
    const auto px = [tx](double twips) { return qRound(twips / tx); };
    QCOMPARE(w->Capacity()->Picture2()->pos(), QPoint(px(120), px(t + 120)));
    // The capacity bar starts 3075 twips from the left, is 240 twips tall and ends 60 twips short
    // of the legend's right edge.
    QCOMPARE(w->Capacity()->Picture1()->geometry(),
             QRect(px(120 + 2715 + 240), px(t + 60), px(sw - (120 + 2715 + 300)), px(240)));
    QCOMPARE(w->Capacity()->Picture3()->pos(), QPoint(px(120 + 2715 + 240), px(t + 60 + 240 + 60)));
    // The last status panel takes what remains after 300 + 150 + 1440 = 1890 twips.
    QCOMPARE(w->StatusBar1()->findChild<QWidget*>("StatusBar1_Panel3")->width(), px(sw - 300 - 150 - 1440));
    QVERIFY(w->Menus()->mnuView_Font_Small->isChecked());
    QVERIFY(!w->Menus()->mnuView_Font_Large->isChecked());
    QCOMPARE(w->ListView1()->font().pointSizeF(), 9.0);
    QCOMPARE(w->ListView1()->SortKey(), 0);
    QCOMPARE(w->ListView1()->SortOrder(), 1);
    QVERIFY(w->ListView1()->Sorted());
    // On the first tab the refresh timer runs at one second; the drive tab test shows it stopped
    // there.
    QVERIFY(w->Timer1()->isActive());
    QCOMPARE(w->Timer1()->interval(), 1000);
    // Without a recorder's folder its node has the empty key too: the root is chosen, then it,
    // and all recordings are listed.
    QCOMPARE(w->SSTab1()->TreeView1()->currentItem()->text(0), QStringLiteral("予約録画"));
    QCOMPARE(w->Engine().DisplayPath, QString());
    // An empty end-of-program callback is set before every close here; the last test shows the
    // callback runs once when a close goes ahead.
    w->SetEndProgram({});
    w->close();
}

void TestMainWindow::firstStartTellsWhatIsMissing_data()
{
    QTest::addColumn<bool>("dataFile");
    QTest::addColumn<bool>("registry");
    QTest::addColumn<QStringList>("told");
    // Each row names what the start finds and the words the status bar must show; both the
    // registry and the .reg hint are named whenever the registry values are missing.
    QTest::newRow("nothing") << false << false << QStringList{"Registry", "*.reg", "[Drives]"};
    QTest::newRow("drives only") << true << false << QStringList{"Registry", "*.reg"};
    QTest::newRow("both") << true << true << QStringList{};
}

void TestMainWindow::firstStartTellsWhatIsMissing()
{
    QFETCH(bool, dataFile);
    QFETCH(bool, registry);
    QFETCH(QStringList, told);
    // An empty string writes a data file holding only [Drives]; a null one writes none, unless the
    // registry row asks for a recorder.
    Home home(dataFile ? QStringLiteral("") : QString(), registry);
    auto w = Open();
    QVERIFY(w);
    const QString text = w->StatusBar1()->Text(3);
    // With both present the third status panel must be empty, not only lack the words.
    if (told.isEmpty()) QVERIFY(text.isEmpty());
    for (const QString& word : told)
        QVERIFY2(text.contains(word), qPrintable(text));
    // The loop only checks that words are present; this also checks that [Drives] is absent when
    // it is not expected.
    QCOMPARE(text.contains(u"[Drives]"), told.contains(u"[Drives]"));
    w->SetEndProgram({});
    w->close();
}

void TestMainWindow::closingWritesItsKeysInOrderAndReloads()
{
    Home home(QString(), true);
    {
        auto w = Open();
        QVERIFY(w);
        // Hiding the tree pane here is what makes TreeViewMode read back as 0 below.
        w->mnuView_TreeView_Click(); // pane hidden: stored as 0
        w->MoveSplitter(660);
        w->ExprolerPath = QStringLiteral("D:\\Video");
        // The position is saved in twips: 30 and 45 pixels become 450 and 675, as the Window/Main
        // check expects.
        w->move(30, 45);
        w->FontCommand(fmMain::FontMiddle);
        w->SetEndProgram({});
        QVERIFY(w->close());
    }
    QStringList keys;
    ClassPref3 saved;
    QVERIFY(saved.Load(platform::ProgramFolder() + QStringLiteral("\\Tolmaris.ini")));
    saved.GetSectionKeys("Setting", keys);
    // Keys of the closing steps keep their order; an empty DisplayPath is not written.
    const QStringList closing{"ColumnHeaderWidth", "予約録画フォルダ", "TreeViewMode", "SSTab",
                              "ExprolerPath",      "TabWidth"};
    QStringList seen;
    for (const QString& k : keys)
        if (closing.contains(k)) seen << k;
    QCOMPARE(seen, closing);
    QCOMPARE(saved.GetText("Setting", "TreeViewMode"), QStringLiteral("0"));
    QCOMPARE(saved.GetText("Setting", "SSTab"), QStringLiteral("0"));
    QCOMPARE(saved.GetText("Setting", "TabWidth"), QStringLiteral("3000"));
    // The recorder's schedule folder is derived from the registry values written by Home, under
    // D:\Video.
    QCOMPARE(saved.GetText("Setting", "予約録画フォルダ"), QStringLiteral("D:\\Video\\Schedule"));
    QCOMPARE(saved.GetText("Setting", "ViewFontSize"), QStringLiteral("middle"));
    // The saved size is the outer frame's, 9015 by 4230 twips, matching the first start.
    QCOMPARE(saved.GetText("Window", "Main"), QStringLiteral("450,675,9015,4230"));
    QCOMPARE(saved.GetText("DATA", "Count"), QStringLiteral("0"));
    // GetSectionKeys returns the number of keys it filled in, which must match the list it fills.
    QCOMPARE(saved.GetSectionKeys("Setting", keys), keys.size());

    // A second window started in the same program folder reads the data file that was just
    // written.
    auto again = Open();
    QVERIFY(again);
    QCOMPARE(again->TreeViewMode, 0);
    QVERIFY(!again->SSTab1()->isVisible());
    QVERIFY(!again->Menus()->mnuView_TreeView->isChecked());
    QCOMPARE(again->MoverLeft(), 3000.0);
    QCOMPARE(again->ExprolerPath, QStringLiteral("D:\\Video"));
    QCOMPARE(again->pos(), QPoint(30, 45));
    // The stored outer size comes back as it was, not one frame larger.
    QCOMPARE(qRound(again->frameGeometry().width() * Tx(*again)), 9015);
    QCOMPARE(qRound(again->frameGeometry().height() * again->TwipsPerPixelY()), 4230);
    QCOMPARE(again->ListView1()->font().pointSizeF(), 12.0);
    QVERIFY(again->Menus()->mnuView_Font_Middle->isChecked());
    // Shown again, the pane comes back after the next start too.
    again->mnuView_TreeView_Click();
    QCOMPARE(again->TreeViewMode, -1);
    again->SetEndProgram({});
    again->close();
    auto third = Open();
    QVERIFY(third);
    QVERIFY(third->SSTab1()->isVisible());
    QVERIFY(third->Menus()->mnuView_TreeView->isChecked());
    third->SetEndProgram({});
    third->close();
}

void TestMainWindow::unreadableStoredValuesDoNotStopTheLoad()
{
    // Every value here is unreadable or out of range; each must fall back without stopping
    // Form_Load.
    Home home("[Setting]\nTreeViewMode=x\nSSTab=7\nTabWidth=wide\nAutoUpdateTime=soon\n"
              "[Sort]\nSortKey=99\nSortOrder=z\n[Window]\nMain=a,b\n");
    auto w = Open();
    QVERIFY(w);
    // SSTab=7 names no tab, so the first tab is shown.
    QCOMPARE(w->SSTab1()->Tab(), 0);
    // TabWidth without a number reads 0, which hides the pane.
    QCOMPARE(w->TreeViewMode, 0);
    // Main=a,b gives no size; the window is still at least the 6390-twip minimum, with one pixel
    // of 15 twips allowed.
    QVERIFY(w->frameGeometry().width() * Tx(*w) >= 6390 - 15);
    w->SetEndProgram({});
    w->close();
}

void TestMainWindow::drivesTabSkipsTheFirstRefreshAndIsKept()
{
    // The drive tab is stored as the current tab, and a file exists that a refresh would list.
    Home home("[Setting]\nSSTab=1\n", true);
    home.dir.createFile("d/Video/a.mpg", QByteArray(100, 'a'));
    auto w = Open();
    QVERIFY(w);
    QCOMPARE(w->SSTab1()->Tab(), 1);
    // Off the first tab the refresh timer is stopped.
    QVERIFY(!w->Timer1()->isActive());
    QVERIFY(w->SSTab1()->Tree(1)->isVisible());
    QVERIFY(!w->SSTab1()->Tree(0)->isVisible());
    // No refresh ran: it would have marked the data file's "Debug" section.
    QVERIFY(!AppPref().SearchSection("Debug"));
    // The file in D:\Video is not listed because the start skipped the refresh.
    QCOMPARE(w->ListView1()->RowCount(), 0);
    w->SetEndProgram({});
    w->close();
    ClassPref3 saved;
    QVERIFY(saved.Load(platform::ProgramFolder() + QStringLiteral("\\Tolmaris.ini")));
    // The drive tab is written back, so the next start opens it again.
    QCOMPARE(saved.GetText("Setting", "SSTab"), QStringLiteral("1"));
}

void TestMainWindow::splitterStaysWithinItsLimits()
{
    // ClampLeft keeps a left between 1950 twips and the width less 4440: 100 rises to 1950 and
    // 8000 falls to 4560.
    QCOMPARE(PiMover::ClampLeft(100, 9000), 1950.0);
    QCOMPARE(PiMover::ClampLeft(8000, 9000), 9000.0 - 4440);
    QCOMPARE(PiMover::ClampLeft(3000, 9000), 3000.0);
    // Too narrow for both limits: the lower one wins.
    QCOMPARE(PiMover::ClampLeft(3000, 5000), 1950.0);

    Home home;
    auto w = Open();
    QVERIFY(w);
    PiMover* bar = w->Mover();
    const double sw = w->centralWidget()->width() * Tx(*w);
    // Sends a press and then a move by dx pixels with the left button held, without a release; the
    // bar acts on the move itself.
    const auto drag = [bar](int dx) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 10), bar->mapToGlobal(QPointF(4, 10)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(4 + dx, 10), bar->mapToGlobal(QPointF(4 + dx, 10)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
    };
    // Dragging 500 pixels left from 2340 twips falls below 1950, so the bar stops at the lower
    // limit.
    drag(-500);
    QCOMPARE(w->MoverLeft(), 1950.0);
    QCOMPARE(qRound(bar->x() * Tx(*w)), 1950);
    // Dragging 2000 pixels right from the lower limit passes any upper limit, so the bar stops at
    // the width less 4440.
    drag(2000);
    QCOMPARE(w->MoverLeft(), sw - 4440);
    // The list follows the bar.
    QCOMPARE(w->ListView1()->x(), bar->x() + bar->width() - 2);
    w->SetEndProgram({});
    w->close();
}

void TestMainWindow::splitterLimitsHoldAtLayout_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("widerBy");      // pixels added to the window after the load
    // "right-before" means the width less 4440 measured before the window was widened.
    QTest::addColumn<QString>("expected"); // "right": SW - 4440, else the left in twips
    QTest::newRow("stored bar beyond a narrow window")
        << "[Window]\nMain=600,600,7000,5000\n[Setting]\nTabWidth=9960\n"
        << 0 << "right";
    // The bar clamped at the narrow width must stay there when the window later widens.
    QTest::newRow("clamped bar stays when the window widens")
        << "[Window]\nMain=600,600,7000,5000\n[Setting]\nTabWidth=9960\n"
        << 300 << "right-before";
    QTest::newRow("stored bar within the limits is kept") << "[Setting]\nTabWidth=3000\n" << 0 << "3000";
    // At 6390 twips the upper limit falls below 1950, so the lower limit wins as in ClampLeft.
    QTest::newRow("narrowest window: the lower limit wins")
        << "[Window]\nMain=600,600,6390,5000\n[Setting]\nTabWidth=9960\n"
        << 0 << "1950";
}

void TestMainWindow::splitterLimitsHoldAtLayout()
{
    QFETCH(QString, settings);
    QFETCH(int, widerBy);
    QFETCH(QString, expected);
    Home home(settings);
    auto w = Open();
    QVERIFY(w);
    const double tx = Tx(*w);
    const double swBefore = w->centralWidget()->width() * tx;
    if (widerBy) {
        w->resize(w->width() + widerBy, w->height());
        // Resizing is asynchronous, so this waits until the central widget has the new width.
        QTRY_COMPARE(w->centralWidget()->width() * tx, swBefore + widerBy * tx);
    }
    const double sw = w->centralWidget()->width() * tx;
    const double left = expected == u"right"          ? sw - 4440
                        : expected == u"right-before" ? swBefore - 4440
                                                      : expected.toDouble();
    QCOMPARE(w->MoverLeft(), left);
    QVERIFY(w->TreeViewMode != 0);
    // The list keeps its place right of the bar and inside the window.
    FileListView* list = w->ListView1();
    QVERIFY(list->isVisible());
    QCOMPARE(list->x(), w->Mover()->x() + w->Mover()->width() - 2);
    // The list's width is the room right of the bar less 8 pixels, with one pixel allowed for
    // rounding.
    QVERIFY(qAbs(list->width() - qRound((sw - left) / tx - 8)) <= 1);
    QVERIFY(list->geometry().right() < w->centralWidget()->width());
    w->SetEndProgram({});
    w->close();
    ClassPref3 saved;
    QVERIFY(saved.Load(platform::ProgramFolder() + QStringLiteral("\\Tolmaris.ini")));
    // The clamped left, not the stored 9960, is what the window saves.
    QCOMPARE(saved.GetText("Setting", "TabWidth").toDouble(), left);
}

void TestMainWindow::ctrlDigitsShowThePaneAndTheirTab_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("tab");
    // Ctrl+1 to Ctrl+3 choose tabs 0 to 2.
    QTest::newRow("Ctrl+1") << int(Qt::Key_1) << 0;
    QTest::newRow("Ctrl+2") << int(Qt::Key_2) << 1;
    QTest::newRow("Ctrl+3") << int(Qt::Key_3) << 2;
}

void TestMainWindow::ctrlDigitsShowThePaneAndTheirTab()
{
    QFETCH(int, key);
    QFETCH(int, tab);
    // The window starts on the third tab, so each key is tried against a tab it may not already
    // show.
    Home home("[Setting]\nSSTab=2\n");
    auto w = Open();
    QVERIFY(w);
    QApplication::setActiveWindow(w.get());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    // The pane is hidden first, so the key must both show it and choose its tab.
    w->mnuView_TreeView_Click();
    QVERIFY(!w->SSTab1()->isVisible());
    w->ListView1()->setFocus();
    // The key goes to whichever widget has the focus, here the list, not to the window.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::ControlModifier);
    QVERIFY(w->SSTab1()->isVisible());
    QVERIFY(w->Menus()->mnuView_TreeView->isChecked());
    QCOMPARE(w->SSTab1()->Tab(), tab);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->SSTab1()->Tree(tab)));
    // The refresh timer runs only when the key chose the first tab.
    QCOMPARE(w->Timer1()->isActive(), tab == 0);
    // Ctrl+0 hands the focus to the list.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_0, Qt::ControlModifier);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->ListView1()));
    w->SetEndProgram({});
    w->close();
}

void TestMainWindow::leftArrowInTheListShowsThePane()
{
    // Pane hidden and drive tab stored, so Left must show the pane and focus that tab's tree.
    Home home("[Setting]\nSSTab=1\nTreeViewMode=0\n");
    auto w = Open();
    QVERIFY(w);
    QApplication::setActiveWindow(w.get());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QVERIFY(!w->SSTab1()->isVisible());
    w->ListView1()->setFocus();
    QTest::keyClick(w->ListView1(), Qt::Key_Left);
    QVERIFY(w->SSTab1()->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->SSTab1()->Tree(1)));
    w->SetEndProgram({});
    w->close();
}

void TestMainWindow::enterAndDeleteAreRoutedWhereverTheFocusIs()
{
    Home home("[Setting]\nSSTab=1\n");
    auto w = Open();
    QVERIFY(w);
    QApplication::setActiveWindow(w.get());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QSignalSpy play(w.get(), &fmMain::PlayFileCalled);
    QSignalSpy del(w.get(), &fmMain::DeleteCalled);

    struct Case
    {
        // plays and deletes are the expected signal counts for the key, and quitInvert is the
        // value the play signal must carry.
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int plays;
        int quitInvert;
        int deletes;
    };
    const Case cases[] = {
        {Qt::Key_Return, Qt::NoModifier, 1, 0, 0},      {Qt::Key_Enter, Qt::KeypadModifier, 1, 0, 0},
        {Qt::Key_Return, Qt::ShiftModifier, 1, 1, 0},   {Qt::Key_Return, Qt::AltModifier, 0, 0, 0},
        {Qt::Key_Return, Qt::ControlModifier, 0, 0, 0}, // no current row: no menu, no play
        {Qt::Key_Delete, Qt::NoModifier, 0, 0, 1},      {Qt::Key_Delete, Qt::ShiftModifier, 0, 0, 1},
    };
    // Each case is sent once with the list focused and once with the drive tree focused; both must
    // be routed the same way.
    for (QWidget* focus :
         {static_cast<QWidget*>(w->ListView1()), static_cast<QWidget*>(w->SSTab1()->Tree(1))}) {
        focus->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), focus);
        for (const Case& c : cases) {
            play.clear();
            del.clear();
            QTest::keyClick(focus, c.key, c.mods);
            QCOMPARE(play.count(), c.plays);
            if (c.plays) QCOMPARE(play.first().first().toInt(), c.quitInvert);
            QCOMPARE(del.count(), c.deletes);
            // The Shift value reaches the play only as the signal's argument; the window's
            // QuitInvert stays 0 after every key.
            QCOMPARE(w->QuitInvert, 0);
        }
    }

    // With a current row Ctrl+Enter opens the list's menu, from the tree too.
    int menus = 0;
    // The list's menu is replaced by a counter, so opening it is seen without a popup.
    w->ListView1()->SetMenuOpener([&menus](const QPoint&) { ++menus; });
    w->ListView1()->AddRow({"a.mpg"}, 0);
    w->ListView1()->Settle();
    w->ListView1()->SetCurrentRow(0);
    play.clear();
    // Ctrl+Shift+Return from the tree still opens the list's menu and plays nothing.
    QTest::keyClick(w->SSTab1()->Tree(1), Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(menus, 1);
    QCOMPARE(play.count(), 0);
    w->SetEndProgram({});
    w->close();
}

void TestMainWindow::keyboardFocusChoosesNoRow()
{
    Home home("[Setting]\nSSTab=1\n");
    auto w = Open();
    QVERIFY(w);
    QApplication::setActiveWindow(w.get());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    FileListView* list = w->ListView1();
    int menus = 0;
    list->SetMenuOpener([&menus](const QPoint&) { ++menus; });
    // Three rows are added without choosing any of them.
    for (int i = 0; i < 3; ++i)
        list->AddRow({QStringLiteral("%1.mpg").arg(i)}, i);
    list->Settle();
    QSignalSpy play(w.get(), &fmMain::PlayFileCalled);
    QWidget* tree = w->SSTab1()->Tree(1);

    // Ctrl+0, then Tab from the tree: the list has the focus and still no current row, so
    // Ctrl+Enter opens nothing.
    for (const auto& arrive :
         {std::function<void()>([&] { QTest::keyClick(tree, Qt::Key_0, Qt::ControlModifier); }),
          std::function<void()>([&] { QTest::keyClick(tree, Qt::Key_Tab); })}) {
        tree->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), tree);
        arrive();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
        QCOMPARE(list->CurrentRow(), -1);
        QVERIFY(list->SelectedRecords().isEmpty());
        QTest::keyClick(list, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(menus, 0);
    }
    // Moving chooses the first row as usual; then the row's menu opens.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->CurrentRow(), 0);
    QCOMPARE(list->SelectedRecords().size(), 1);
    QTest::keyClick(list, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(menus, 1);
    // A row the user chose stays current when the focus comes back.
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_0, Qt::ControlModifier);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
    QCOMPARE(list->CurrentRow(), 0);
    w->SetEndProgram({});
    w->close();
}

void TestMainWindow::menuBarAndEditorsKeepTheirKeys()
{
    Home home;
    auto w = Open();
    QVERIFY(w);
    QApplication::setActiveWindow(w.get());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QSignalSpy play(w.get(), &fmMain::PlayFileCalled);
    QSignalSpy del(w.get(), &fmMain::DeleteCalled);
    FileListView* list = w->ListView1();
    list->AddRow({QStringLiteral("a.mpg")}, 0);
    list->Settle();
    list->setFocus();

    // Alt, Right, Enter: the menu bar opens its second menu; nothing is played.
    QTest::keyClick(list, Qt::Key_Alt);
    QTRY_VERIFY(qobject_cast<QMenuBar*>(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(QApplication::activePopupWidget());
    // The open popup is the menu holding mnuEdit_Undo, the second top-level menu.
    QCOMPARE(QApplication::activePopupWidget(), qobject_cast<QWidget*>(w->Menus()->mnuEdit_Undo->parent()));
    // Delete inside the popup must not reach the delete command.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Delete);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    // The first Escape closes the popup; the second leaves the menu bar, sent to the popup if one
    // is still open.
    QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                      : QApplication::focusWidget(),
                    Qt::Key_Escape);
    QCOMPARE(play.count(), 0);
    QCOMPARE(del.count(), 0);

    // In-place label edits of a tree and of the list: Enter commits, Delete edits the text.
    QTreeWidget* tree = w->SSTab1()->Tree(0);
    QTreeWidgetItem* item = tree->topLevelItem(0);
    QCOMPARE(list->RowCount(), 1);
    const QModelIndex row = list->model()->index(0, 0);
    // Each entry opens an in-place editor, first on the first tree's top item, then on the list's
    // first row, and returns its line edit.
    const std::function<QWidget*()> editors[] = {
        [&]() -> QWidget* {
            tree->openPersistentEditor(item, 0);
            return tree->viewport()->findChild<QLineEdit*>();
        },
        [&]() -> QWidget* {
            list->openPersistentEditor(row);
            return list->viewport()->findChild<QLineEdit*>();
        },
    };
    for (const auto& open : editors) {
        auto* editor = qobject_cast<QLineEdit*>(open());
        QVERIFY(editor);
        editor->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(editor));
        QSignalSpy returned(editor, &QLineEdit::returnPressed);
        editor->setText(QStringLiteral("ab"));
        editor->setCursorPosition(0);
        // With the cursor at 0, Delete removes the "a" of "ab", proving the editor kept the key.
        QTest::keyClick(editor, Qt::Key_Delete);
        QCOMPARE(editor->text(), QStringLiteral("b"));
        QTest::keyClick(editor, Qt::Key_Return);
        // The list's rename editor takes Enter itself to commit; the tree's passes it on.
        if (!list->isAncestorOf(editor)) QCOMPARE(returned.count(), 1);
        QCOMPARE(play.count(), 0);
        QCOMPARE(del.count(), 0);
    }
    w->SetEndProgram({});
    w->close();
}

void TestMainWindow::listHeaderReachesTheRightEdge()
{
    // A window 18000 twips wide leaves room right of the last column.
    Home home("[Window]\nMain=600,600,18000,6000\n");
    auto w = Open();
    QVERIFY(w);
    FileListView* list = w->ListView1();
    // Sixty rows force the vertical scroll bar to show.
    for (int i = 0; i < 60; ++i)
        list->AddRow({QStringLiteral("%1.mpg").arg(i)}, i);
    list->Settle();
    QCOMPARE(list->RowCount(), 60);
    QTRY_VERIFY(list->verticalScrollBar()->isVisible());
    QHeaderView* header = list->header();
    // The header's columns end more than 20 pixels before its right edge, so the area past them
    // exists to be checked.
    QVERIFY(header->length() < header->width() - 20);
    // The scroll bar starts below the header's row, and the header's row is header-coloured
    // right of the last column and above the scroll bar, not the list's background.
    QVERIFY(list->verticalScrollBar()->mapTo(list, QPoint(0, 0)).y() >=
            header->mapTo(list, QPoint(0, header->height())).y());
    const QImage shot = list->grab().toImage();
    const int y = header->mapTo(list, QPoint(0, header->height() / 2)).y();
    const QColor base = list->palette().color(QPalette::Base);
    // Two points on the header's middle row are sampled: 10 pixels past the last column and 4
    // pixels from the list's right edge; neither may show the list's base colour.
    for (const int x : {header->mapTo(list, QPoint(header->length() + 10, 0)).x(), list->width() - 4})
        QVERIFY2(shot.pixelColor(x, y) != base, qPrintable(QString::number(x)));
    w->SetEndProgram({});
    w->close();
}

void TestMainWindow::refreshAddsNewFilesAndDropsVanishedOnes()
{
    Home home(QString(), true);
    home.dir.createFile("d/Video/a.mpg", QByteArray(1000, 'a'));
    home.dir.createFile("d/Video/b.mpg", QByteArray(2000, 'b'));
    auto w = Open();
    QVERIFY(w);
    FileListView* list = w->ListView1();
    QCOMPARE(ListedNames(list), (QStringList{"a.mpg", "b.mpg"}));
    // Loading lists the files without making any row current.
    QCOMPARE(list->CurrentRow(), -1);
    QCOMPARE(w->StatusBar1()->Text(2), QStringLiteral("2 Files"));

    // One file is removed and another added before the menu refresh runs, so one run must both
    // drop and add.
    QFile::remove(home.dir.filePath("d/Video/a.mpg"));
    home.dir.createFile("d/Video/c.mpg", QByteArray(3000, 'c'));
    w->Menus()->mnuView_Update->trigger();
    QCOMPARE(ListedNames(list), (QStringList{"b.mpg", "c.mpg"}));

    // Choosing the recorder's folder in the tree lists its files again.
    RecordingTree* tree = w->SSTab1()->TreeView1();
    // The recorder's node is the first child of the first top-level item.
    QTreeWidgetItem* recorder = tree->topLevelItem(0)->child(0);
    QCOMPARE(recorder->text(0), QStringLiteral("予約録画"));
    // The click signal is emitted directly, which must set DisplayPath and list the folder again.
    emit tree->itemClicked(recorder, 0);
    QCOMPARE(w->Engine().DisplayPath, QStringLiteral("D:\\Video"));
    QCOMPARE(ListedNames(list), (QStringList{"b.mpg", "c.mpg"}));

    w->SetEndProgram({});
    w->close();
    ClassPref3 saved;
    QVERIFY(saved.Load(platform::ProgramFolder() + QStringLiteral("\\Tolmaris.ini")));
    // The catalogue saved on closing holds the two files left after the refresh.
    QCOMPARE(saved.GetText("DATA", "Count"), QStringLiteral("2"));
    // Now that DisplayPath is not empty it is written.
    QCOMPARE(saved.GetText("Setting", "DisplayPath"), QStringLiteral("D:\\Video"));
}

void TestMainWindow::loadSeesChangesMadeAfterItsReadAhead()
{
    Home home(QString(), true);
    // The .reg file gives savePath as D:\Log, which the [Drives] mapping places under d/Log, where
    // writeLog writes the log file.
    home.dir.createFile("Registry/log.reg", Crlf("Windows Registry Editor Version 5.00\n\n"
                                                 "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Canopus\\MTV1000]\n"
                                                 "\"savePath\"=\"D:\\\\Log\"\n"));
    // The platform re-reads the registry so the file above takes effect.
    platform::ReloadRegistry();
    // Each entry is "file|channel"; the whole log is rewritten from the list each time, in Cp932.
    const auto writeLog = [&](const QStringList& entries) {
        QString text;
        for (const QString& entry : entries) {
            const QStringList f = entry.split(u'|'); // file|channel
            text += "20240105 21:00:00 [ 予約処理を実行します ]\r\n"
                    "20240105 録画開始時刻21時 00分 録画時間  30分間 " +
                    f[1] +
                    " を録画します\r\n"
                    "  録画ファイル -- D:\\Video\\" +
                    f[0] +
                    "\r\n"
                    "  出力ファイル  -- D:\\Video\\" +
                    f[0] + "\r\n";
        }
        home.dir.createFile("d/Log/TVRMANRC.Log", Cp932(text));
    };
    home.dir.createFile("d/Video/a.mpg", QByteArray(1000, 'a'));
    writeLog({"a.mpg|[1] one"});

    // The window is made with the read-ahead start and not through Open, so Form_Load can be held
    // back until the read ahead has answered.
    auto w = MakeMain(fmMain::Start::ReadAhead);
    w->findChild<FileCommands*>()->ShowMsg = [](const QString&, qint32) { return 2; };
    // The load must see these changes, made after the read ahead has its answers.
    QTRY_VERIFY(w->Engine().ReadAheadAnswered());
    home.dir.createFile("d/Video/b.mpg", QByteArray(2000, 'b'));
    writeLog({"a.mpg|[1] one", "b.mpg|[2] two"});
    // Form_Load runs after the second file and log entry exist; the window is never shown here.
    w->Form_Load();
    QCOMPARE(ListedNames(w->ListView1()), (QStringList{"a.mpg", "b.mpg"}));
    QMap<QString, QString> channels;
    // Channels are read from the catalogue's ffList, so both the list and the log's channels must
    // reflect the later changes.
    for (const VideoRec& rec : std::as_const(w->Engine().ffList().Items))
        channels.insert(rec.FileName, rec.Channel);
    QCOMPARE(channels, (QMap<QString, QString>{{"a.mpg", "[1] one"}, {"b.mpg", "[2] two"}}));
    w->SetEndProgram({});
    w->close();
}

void TestMainWindow::tabChangeDuringRefreshKeepsTheCatalogue()
{
    Home home(QString(), true);
    home.dir.createFile("d/Video/a.mpg", QByteArray(1000, 'a'));
    auto w = Open();
    QVERIFY(w);
    FileListView* list = w->ListView1();
    QCOMPARE(ListedNames(list), QStringList{"a.mpg"});
    // Row 0 is selected and marked 再生済み through the list's menu, so the catalogue has a change the
    // data file lacks.
    list->SetRowSelected(0, true);
    list->Menu()->mnuExec_Status_再生済み->trigger();

    // A tab change while a refresh runs is not acted on: the recording tree stays and so does
    // the catalogue in ffList, whatever the tab strip shows.
    w->Engine().InUpdate = true;
    w->SSTab1()->SetTab(1);
    w->Engine().InUpdate = false;
    QVERIFY(w->SSTab1()->Tree(0)->isVisible());
    QVERIFY(!w->SSTab1()->Tree(1)->isVisible());
    QVERIFY(w->Timer1()->isActive());

    // Back on the first tab the catalogue is the one of this run, not the copy read at load.
    w->SSTab1()->SetTab(0);
    QCOMPARE(ListedNames(list), QStringList{"a.mpg"});
    QCOMPARE(list->CellText(0, 2), QStringLiteral("再生済み"));

    // Closed with the drive tab showing but never switched to, the catalogue is what is saved.
    w->Engine().InUpdate = true;
    w->SSTab1()->SetTab(1);
    w->Engine().InUpdate = false;
    w->SetEndProgram({});
    w->close();
    ClassPref3 saved;
    QVERIFY(saved.Load(platform::ProgramFolder() + QStringLiteral("\\Tolmaris.ini")));
    QCOMPARE(saved.GetText("DATA", "Count"), QStringLiteral("1"));
    QVERIFY(saved.GetText("DATA", "0").contains(QStringLiteral("再生済み")));
}

void TestMainWindow::rowsOfABrowsedFolderGoWhenTheCatalogueReturns()
{
    // The catalogue knows two files of a recording folder the tree no longer shows.
    QString data = QStringLiteral("[DATA]\n");
    // Two catalogue records in D:\Old, written with Catalogue::DataLine so they load as saved
    // records.
    for (int i = 0; i < 2; ++i) {
        VideoRec rec;
        rec.Folder = QStringLiteral("D:\\Old");
        rec.FileName = QStringLiteral("keep%1.mpg").arg(i + 1);
        rec.Status = StatusUnplayed;
        rec.Size = 100;
        data += QString::number(i) + u'=' + Catalogue::DataLine(rec) + u'\n';
    }
    data += QStringLiteral("Count=2\n");
    // The start opens on the drive tab browsing D:\Other, while DisplayPath names D:\Old.
    Home home(QStringLiteral("[Setting]\nSSTab=1\nExprolerPath=D:\\Other\nDisplayPath=D:\\Old\n") + data,
              true);
    const QStringList files{"d/Old/keep1.mpg", "d/Old/keep2.mpg", "d/Other/x.mpg", "d/Other/y.mpg"};
    for (const QString& file : files)
        home.dir.createFile(file, QByteArray(100, 'v'));
    auto w = Open();
    QVERIFY(w);
    QStringList asked;
    // From here the delete question is recorded and answered with OK.
    w->findChild<FileCommands*>()->ShowMsg = [&asked](const QString& text, qint32) {
        asked << text;
        return 1; // Enter: OK
    };
    QApplication::setActiveWindow(w.get());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    // On the drive tab the list shows the browsed folder's files, not the catalogue's.
    QCOMPARE(ListedNames(w->ListView1()), (QStringList{"x.mpg", "y.mpg"}));

    const auto press = [](Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, mods);
    };
    // Back on the recording tab no node is chosen, so nothing refills the list: the browsed
    // folder's rows must not stay to stand for the catalogue's records.
    press(Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(w->SSTab1()->Tab(), 0);
    // The count is taken before any key that could refresh the list and compared after the delete.
    const int rowsBackOnTheCatalogue = w->ListView1()->RowCount();
    press(Qt::Key_0, Qt::ControlModifier);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->ListView1()));
    press(Qt::Key_Home);
    press(Qt::Key_Delete);
    // The question is asked once, and all four files still exist, so the delete removed neither
    // the browsed folder's files nor the catalogue's.
    QCOMPARE(asked, QStringList{QStringLiteral("本当に削除しますか？")});
    for (const QString& file : files)
        QVERIFY2(QFileInfo::exists(home.dir.filePath(file)), qPrintable(file));
    QCOMPARE(rowsBackOnTheCatalogue, 0);
    // The refresh after the command lists the catalogue's own records of the shown folder.
    QCOMPARE(ListedNames(w->ListView1()), (QStringList{"keep1.mpg", "keep2.mpg"}));
    w->SetEndProgram({});
    w->close();
}

// The pacing of a refresh slows the refresh, never the window, even at a pace above the
// preferences' range that a data file edited by hand may hold.
void TestMainWindow::pacedRefreshKeepsTheWindowAnswering()
{
    Home home(QString(), true);
    // Four files, each listed with a pause after it.
    constexpr int Files = 4;
    for (int i = 0; i < Files; ++i)
        home.dir.createFile(QStringLiteral("d/Video/p%1.mpg").arg(i), "p");
    auto w = Open();
    QVERIFY(w);
    QCOMPARE(w->ListView1()->RowCount(), Files);
    // At 20 the pause after each file is 200 ms, so the refresh takes at least 4 × 200 = 800 ms.
    w->Engine().LoadRate = 20; // 200 ms after each file listed
    QElapsedTimer clock;
    clock.start();
    // The Heartbeat's longest gap must stay under Limit while the refresh runs.
    Heartbeat beat;
    w->mnuView_Update_Click();
    const qint64 took = clock.elapsed();
    QCOMPARE(w->ListView1()->RowCount(), Files);
    QVERIFY2(took >= Files * 200, qPrintable(QString::number(took)));
#if defined(__SANITIZE_THREAD__)
    constexpr qint64 Limit = 500; // every access is several times slower under the thread checker
#else
    constexpr qint64 Limit = 100;
#endif
    QVERIFY2(beat.Longest() < Limit, qPrintable(QString::number(beat.Longest())));
    w->SetEndProgram({});
    w->close();
}

void TestMainWindow::closingDuringARefreshKeepsEveryRecord()
{
    Home home(QString(), true);
    constexpr int Files = 300;
    // Three hundred files r000 to r299, each of a different size, so each record differs.
    for (int i = 0; i < Files; ++i)
        home.dir.createFile(QStringLiteral("d/Video/r%1.mpg").arg(i, 3, 10, QLatin1Char('0')),
                            QByteArray(100 + i, 'r'));
    auto w = Open();
    QVERIFY(w);
    FileListView* list = w->ListView1();
    QCOMPARE(list->RowCount(), Files);
    // Every row is selected and marked 再生済み, so each saved record must carry that status.
    for (int r = 0; r < Files; ++r)
        list->SetRowSelected(r, true);
    list->Menu()->mnuExec_Status_再生済み->trigger();

    // A paced refresh pauses between files; the close comes in one of those pauses while the
    // folder is half listed.
    Catalogue& engine = w->Engine();
    // LoadRate 3 makes the refresh pause between files.
    engine.LoadRate = 3;
    int pauses = 0;
    qsizetype missingAtClose = -1;
    // The pause is replaced: the fifth pause counts the records marked Missing and closes the
    // window in the middle of the listing.
    engine.sleep = [&](int) {
        if (++pauses != 5) return;
        missingAtClose = std::count_if(engine.Records.Items.cbegin(), engine.Records.Items.cend(),
                                       [](const VideoRec& rec) { return rec.Missing; });
        w->close();
    };
    // The end callback is emptied before F5, since the close happens inside the refresh.
    w->SetEndProgram({});
    QApplication::setActiveWindow(w.get());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    QTRY_VERIFY(!w->isVisible());
    // The hook is cleared once the window is gone, as it captures locals of this test.
    engine.sleep = nullptr;
    // The search's half listing never reached the records.
    QCOMPARE(missingAtClose, qsizetype(0));

    ClassPref3 saved;
    QVERIFY(saved.Load(platform::ProgramFolder() + QStringLiteral("\\Tolmaris.ini")));
    // All 300 records are saved with their status, none lost to the half-done listing.
    QCOMPARE(saved.GetText("DATA", "Count"), QString::number(Files));
    for (int i = 0; i < Files; ++i)
        QVERIFY2(saved.GetText("DATA", QString::number(i)).contains(QStringLiteral("再生済み")),
                 qPrintable(QString::number(i)));
    // The search stopped there and its records are as they were.
    QVERIFY(!engine.InSearch);
    QCOMPARE(std::count_if(engine.ffList().Items.cbegin(), engine.ffList().Items.cend(),
                           [](const VideoRec& rec) { return rec.Missing; }),
             qsizetype(0));
}

void TestMainWindow::menuBarItemsAndShortcuts()
{
    QMenuBar bar;
    ListMenu listMenu;
    MainMenu menus(&bar, &listMenu);
    // name|caption|shortcut, then "off" for a disabled item, "hidden" for a hidden menu and
    // "checked" for a checked one.
    const auto describe = [](const QAction* a) {
        // Each line is name|caption|shortcut, with the submenu's object name used for a top-level
        // item.
        QString text = (a->menu() ? a->menu()->objectName() : a->objectName()) + u'|' +
                       (a->isSeparator() ? QStringLiteral("-") : a->text()) + u'|' +
                       a->shortcut().toString(QKeySequence::PortableText);
        // A hidden item is marked hidden and never also off.
        if (!a->isVisible())
            text += QStringLiteral("|hidden");
        else if (!a->isEnabled())
            text += QStringLiteral("|off");
        if (a->isChecked()) text += QStringLiteral("|checked");
        return text;
    };
    QStringList items;
    for (const QAction* top : bar.actions()) {
        items << describe(top);
        // Items of hidden menus are not listed, so only their top line appears below.
        if (top->menu() && top->isVisible()) {
            for (const QAction* a : top->menu()->actions())
                items << QStringLiteral("  ") + describe(a);
        }
    }
    const QStringList expected{
        "mnuFile|ファイル(&F)|",
        "  mnuFile_Exit|終了(&X)|Ctrl+Q",
        "mnuEdit|編集(&E)|",
        "  mnuEdit_Undo|元に戻す(&U)||off",
        "  mnuEdit_Shrink|圧縮...|",
        "mnuView|表示(&V)|",
        "  mnuView_TreeView|ツリー表示|Ctrl+T",
        "  mnuView_1|-|",
        "  mnuView_Font_Large|フォント大|Ctrl+Shift+F9",
        "  mnuView_Font_Middle|フォント中|Ctrl+Shift+F8",
        "  mnuView_Font_Small|フォント小|Ctrl+Shift+F7|checked",
        "  mnuView_9|-|",
        "  mnuView_Update|最新の情報に更新(&R)|F5",
        "mnuTools|ツール(&T)|",
        "  mnuExec_PlayerAdd|プレーヤの追加...|",
        "  mnuTools_EditPlayer|プレーヤの編集|",
        "  mnuExec_PlayerSelect|既定のプレーヤ|",
        "  mnuTools_1|-|",
        "  mnuTools_Setup|初期設定(&S)...|",
        "  mnuTools_Option|環境設定|",
        "mnuHelp|ヘルプ(&H)|",
        "  mnuHelp_Topics|トピックの検索(&H)...||off",
        "  mnuHelp_p1|-|",
        "  mnuHelp_Version|バージョン情報(&A)...|",
        "mnuExec|Exec||hidden",
        "mnuTree1|Tree1||hidden",
        "mnuTree2|Tree2||hidden",
        "mnuTree3|Tree3||hidden",
    };
    QCOMPARE(items, expected);

    // The shortcuts reach their commands from anywhere in the window.
    Home home;
    auto w = Open();
    QVERIFY(w);
    QApplication::setActiveWindow(w.get());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->ListView1()->setFocus();
    // Ctrl+T reaches the tree view command from the list and hides the pane.
    QTest::keyClick(w->ListView1(), Qt::Key_T, Qt::ControlModifier);
    QCOMPARE(w->TreeViewMode, 0);
    QVERIFY(!w->SSTab1()->isVisible());
    // The font settings are read afresh by every command, the size as its leading number.
    AppPref().SaveSetting("Font", "LeargeSize", "14.5pt");
    QTest::keyClick(w->ListView1(), Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(w->ListView1()->font().pointSizeF(), 14.5);
    // The trees' font follows the list's.
    QCOMPARE(w->SSTab1()->TreeView3()->font().pointSizeF(), 14.5);
    QVERIFY(w->Menus()->mnuView_Font_Large->isChecked());
    QVERIFY(!w->Menus()->mnuView_Font_Small->isChecked());
    // The chosen size is stored as "large".
    QCOMPARE(AppPref().GetText("Setting", "ViewFontSize"), QStringLiteral("large"));
    w->SetEndProgram({});
    w->close();
}

void TestMainWindow::closingWhileCopyingAsksFirst()
{
    Home home;
    // The data file does not exist before closing, so its existence shows whether a close wrote
    // it.
    const QString dataFile = home.dir.filePath("Tolmaris.ini");
    auto w = Open();
    QVERIFY(w);
    int cancels = 0;
    // The first callback reports that a copy is running; the second counts how often the copy is
    // cancelled.
    w->SetCopier([] { return true; }, [&cancels] { ++cancels; });
    int ended = 0;
    w->SetEndProgram([&ended] { ++ended; });

    QString question;
    // The answer is queued on a zero timer, so it runs inside the message box's own event loop; it
    // records title, text, icon and buttons, then clicks the chosen button.
    const auto answer = [&question](QMessageBox::StandardButton button) {
        QTimer::singleShot(0, [&question, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            question = box->windowTitle() + u'|' + box->text() + u'|' + QString::number(box->icon()) + u'|' +
                       QString::number(int(box->standardButtons()));
            box->button(button)->click();
        });
    };
    const QString expected = QStringLiteral("Tolmaris|コピー中です。強制終了しますか？|") +
                             QString::number(QMessageBox::Question) + u'|' +
                             QString::number(int(QMessageBox::Yes | QMessageBox::No));

    // No keeps the window open: no cancel, no end callback and no data file written.
    answer(QMessageBox::No);
    QVERIFY(!w->close());
    QCOMPARE(question, expected);
    QVERIFY(w->isVisible());
    QCOMPARE(cancels, 0);
    QCOMPARE(ended, 0);
    QVERIFY(!QFileInfo::exists(dataFile));

    question.clear();
    // Yes cancels the copy once, runs the end callback once and writes the data file.
    answer(QMessageBox::Yes);
    QVERIFY(w->close());
    QCOMPARE(question, expected);
    QCOMPARE(cancels, 1);
    QCOMPARE(ended, 1);
    QVERIFY(QFileInfo::exists(dataFile));
}

// QTEST_MAIN creates the application object and runs every slot of TestMainWindow, including the
// data-driven ones once per row.
QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
