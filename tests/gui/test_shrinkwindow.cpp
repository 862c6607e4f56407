// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/apppref.h"
#include "mainwindow/filelistview.h"
#include "mainwindow/fmmain.h"
#include "mainwindow/listmenu.h"
#include "mainwindow/mainmenu.h"
#include "mpegfixture.h"
#include "shrink/core/shrinkqueue.h"
#include "shrink/fmshrink.h"
#include "shrink/fmshrinkqueue.h"
#include "shrink/shrinkcommands.h"
#include "testdir.h"
#include "testmain.h"
#include "windowtest.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Drive D: with the recorder's folder D:\Video.
struct Home : WindowTest::Scope
{
    // The temporary folder holds the program's settings files, and its "d" subfolder stands for
    // drive D:.
    TestDir dir;

    // Every settings file is written before LoadProgramFolder, because loading reads them. When
    // shrinkList is empty, no TolmarisShrink.txt is written and the program starts with an empty
    // shrink queue.
    explicit Home(const QByteArray& shrinkList = QByteArray())
    {
        dir.mkdir("d/Video");
        WindowTest::WriteRecorderRegistry(dir);
        // The ini maps drive letter D: to the host folder dir/d, so the program's D:\Video path is
        // dir/d/Video on disk.
        dir.createFile("Tolmaris.ini", Crlf(QStringLiteral("\n[Drives]\nD:=%1/d\n").arg(dir.path())));
        // A non-empty list is written as TolmarisShrink.txt, so the program starts with those rows
        // left over in its queue.
        if (!shrinkList.isEmpty()) dir.createFile("TolmarisShrink.txt", shrinkList);
        WindowTest::LoadProgramFolder(dir.path());
    }
};

// Searches column 0 from the top and returns the first row whose text equals name exactly, or -1
// when no row matches.
int RowNamed(FileListView* list, const QString& name)
{
    for (int r = 0; r < list->RowCount(); ++r)
        if (list->CellText(r, 0) == name) return r;
    return -1;
}

// Returns a pointer into the engine's own list, so a test can change a record in place. It returns
// nullptr when no record has that name, and the callers dereference the result without checking.
VideoRec* Record(fmMain* w, const QString& name)
{
    for (VideoRec& rec : w->Engine().ffList().Items)
        if (rec.FileName == name) return &rec;
    return nullptr;
}

// Selects every row and makes row 0 current. The shrink commands act on this selection.
void SelectAll(FileListView* list)
{
    for (int r = 0; r < list->RowCount(); ++r)
        list->SetRowSelected(r, true);
    list->SetCurrentRow(0);
}

} // namespace

// Each private slot is run by QTest as one test. A slot ending in _data supplies the rows for the
// slot of the same name.
class TestShrinkWindow final : public QObject
{
    Q_OBJECT

  private slots:
    void offersTheChosenRecordingsButNeverOneBeingRecorded();
    void shrinksFromTheListAndTheNewFileKeepsItsFacts_data();
    void shrinksFromTheListAndTheNewFileKeepsItsFacts();
    void whatWasLeftIsOfferedAgainHeld();
};

void TestShrinkWindow::offersTheChosenRecordingsButNeverOneBeingRecorded()
{
    Home home;
    home.dir.createFile("d/Video/a.mpg", QByteArray(3000, 'a'));
    home.dir.createFile("d/Video/b.mpg", QByteArray(5000, 'b'));
    home.dir.createFile("d/Video/now.mpg", QByteArray(7000, 'n'));
    auto w = OpenShownMain();
    QVERIFY(w);
    FileListView* list = w->ListView1();
    QTRY_COMPARE(list->RowCount(), 3);
    // The status is set after the list has loaded and before the selection and the menu command,
    // so the shrink window sees this file as being recorded.
    Record(w.get(), "now.mpg")->Status = StatusRecording;
    SelectAll(list);

    w->Menus()->mnuEdit_Shrink->trigger();
    QPointer<fmShrink> window = w->Shrinks()->Window();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    // The count at the start of the label is 2, not 3, so the file being recorded was left out
    // before the window opened.
    QVERIFY(window->lblSpace->text().startsWith(QStringLiteral("2 個のファイル")));
    // The checks above need no encoder; the rest need ffmpeg's encoder list, so only they are
    // skipped without it.
    if (!MpegFixture::Available()) QSKIP("ffmpeg is needed to learn its encoders");
    QTRY_VERIFY(window->cmdOK->isEnabled());
    QCOMPARE(window->cmbCodec->itemText(0), QStringLiteral("H.264"));
    QCOMPARE(window->cmbQuality->currentText(), QStringLiteral("標準"));
    QVERIFY(window->chkDeinterlace->isChecked());
    QVERIFY(window->optKeep->isChecked());

    // Enter starts with the defaults; the two files are queued, the one being recorded is not.
    QTest::keyClick(window->cmbQuality, Qt::Key_Return);
    // The window may be deleted, which the QPointer shows as null, or only hidden; either one
    // counts as closed.
    QTRY_VERIFY(window.isNull() || !window->isVisible());
    ShrinkQueue& queue = w->Shrinks()->Queue();
    QCOMPARE(queue.Rows().size(), 2);
    QStringList sources;
    for (const ShrinkRow& row : queue.Rows()) {
        sources << row.source;
        // Every queued row carries default-constructed options, because Enter accepted the
        // window's defaults unchanged.
        QCOMPARE(row.options, ShrinkOptions());
    }
    // The sources are sorted so that the check does not depend on the order in which rows were
    // queued.
    sources.sort();
    QCOMPARE(sources, (QStringList{"D:\\Video\\a.mpg", "D:\\Video\\b.mpg"}));

    // They are no recordings: each fails, says why, and stays as it was.
    fmShrinkQueue* view = w->Shrinks()->QueueWindow();
    QVERIFY(view && view->isVisible());
    QCOMPARE(view->lvShrink->topLevelItemCount(), 2);
    // The test waits up to 30 s for row 1 to show the failure text, then checks row 0 without
    // waiting.
    QTRY_COMPARE_WITH_TIMEOUT(view->lvShrink->topLevelItem(1)->text(4), QStringLiteral("失敗"), 30000);
    QCOMPARE(view->lvShrink->topLevelItem(0)->text(4), QStringLiteral("失敗"));
    QVERIFY(!view->lvShrink->topLevelItem(0)->toolTip(4).isEmpty());
    // The source's bytes are unchanged, and the folder still holds exactly the three files, hidden
    // ones included, so no output or temporary file was left behind.
    QCOMPARE(home.dir.read("d/Video/a.mpg"), QByteArray(3000, 'a'));
    QCOMPARE(QDir(home.dir.filePath("d/Video")).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

// Each row runs the test once, with or without separate disk threads.
void TestShrinkWindow::shrinksFromTheListAndTheNewFileKeepsItsFacts_data()
{
    // The disk calls on this thread, and on threads of their own as in the program.
    QTest::addColumn<bool>("diskThreads");
    QTest::newRow("here") << false;
    QTest::newRow("disk threads") << true;
}

void TestShrinkWindow::shrinksFromTheListAndTheNewFileKeepsItsFacts()
{
    QFETCH(bool, diskThreads);
    Home home;
    if (!MpegFixture::MakeBroadcast(home.dir.filePath("d/Video/show01.mpg"), 2))
        QSKIP("ffmpeg is needed to make a recording");
    // diskThreads picks the session's disk threading: its own threads, or none.
    auto w = OpenShownMain(diskThreads ? AppSession::DiskThreads::Own : AppSession::DiskThreads::None);
    QVERIFY(w);
    FileListView* list = w->ListView1();
    QTRY_COMPARE(list->RowCount(), 1);
    // Status and Channel are set on the source's record so the test can check later that the new
    // .mkv record carries both.
    Record(w.get(), "show01.mpg")->Status = StatusPlayed;
    Record(w.get(), "show01.mpg")->Channel = QStringLiteral("[011]ＮＨＫ総合");
    SelectAll(list);

    w->findChild<ListMenu*>()->mnuExec_Shrink->trigger();
    fmShrink* window = w->Shrinks()->Window();
    QVERIFY(window);
    QTRY_VERIFY(window->cmdOK->isEnabled());
    // optDelete makes the shrink remove the source once it is done; the test checks this further
    // down.
    window->optDelete->click();
    window->cmdOK->click();
    ShrinkQueue& queue = w->Shrinks()->Queue();
    QCOMPARE(queue.Rows().size(), 1);
    // The test waits up to 60 s for the row to reach Done. The states are compared as int so
    // QCOMPARE can print them.
    QTRY_COMPARE_WITH_TIMEOUT(int(queue.Rows().first().state), int(ShrinkRow::State::Done), 60000);
    // The new .mkv row appears in the list, and the .mpg row is gone rather than left beside it.
    QTRY_VERIFY(RowNamed(list, "show01.mkv") >= 0);
    QCOMPARE(RowNamed(list, "show01.mpg"), -1);
    const VideoRec* rec = Record(w.get(), "show01.mkv");
    QVERIFY(rec);
    QCOMPARE(rec->Status, StatusPlayed);
    QCOMPARE(rec->Channel, QStringLiteral("[011]ＮＨＫ総合"));
    QVERIFY(!QFile::exists(home.dir.filePath("d/Video/show01.mpg")));
    QVERIFY(queue.SavedBytes() > 0);
    QVERIFY(w->Shrinks()->QueueWindow()->lblSaved->text().startsWith(QStringLiteral("削減した容量：")));
    // After the queue has finished there is no leftover shrink list file on disk.
    QVERIFY(!QFile::exists(home.dir.filePath("TolmarisShrink.txt")));
}

void TestShrinkWindow::whatWasLeftIsOfferedAgainHeld()
{
    // The tab-separated line is one leftover row for left.mpg. The test reads codec "hevc" and
    // speed 2 back from it below.
    Home home("shrink\tD:\\Video\\left.mpg\thevc\t0\t1\t0\t2\n");
    home.dir.createFile("d/Video/left.mpg", QByteArray(3000, 'l'));
    auto w = OpenShownMain();
    QVERIFY(w);
    fmShrinkQueue* view = w->Shrinks()->QueueWindow();
    QVERIFY(view && view->isVisible());
    QCOMPARE(view->lvShrink->topLevelItemCount(), 1);
    QCOMPARE(view->lvShrink->topLevelItem(0)->text(0), QStringLiteral("left.mpg"));
    // A row loaded from the file starts held, and the queue's pause button shows its other
    // caption.
    QCOMPARE(view->lvShrink->topLevelItem(0)->text(4), QStringLiteral("一時停止"));
    QCOMPARE(view->cmdPause->text(), QStringLiteral("再開"));
    const ShrinkRow& row = w->Shrinks()->Queue().Rows().first();
    QCOMPARE(row.options.codec, QStringLiteral("hevc"));
    QCOMPARE(row.options.speed, 2);
    // The held row is not run, so the queue is not busy.
    QVERIFY(!w->Shrinks()->Queue().Busy());
    // Cancelled, it is offered no more.
    view->lvShrink->topLevelItem(0)->setSelected(true);
    // Cancel acts on the selected row, which is why the row is selected first.
    view->cmdCancel->click();
    QCOMPARE(view->lvShrink->topLevelItem(0)->text(4), QStringLiteral("中止"));
    // Once the only row is cancelled, nothing is left to save, so the list file is removed.
    QVERIFY(!QFile::exists(home.dir.filePath("TolmarisShrink.txt")));
}

QTEST_MAIN(TestShrinkWindow)
#include "test_shrinkwindow.moc"
