// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/catalogue.h"
#include "catalogue/videorec.h"
#include "foundation/vbdate.h"
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "holdmount.h"
#include "mainwindow/filecommands.h"
#include "mainwindow/filelistview.h"
#include "mainwindow/fmmain.h"
#include "mainwindow/statuspanels.h"
#include "platform/diskcalls.h"
#include "platform/paths.h"
#include "slowcopy/fmslowcopy.h"
#include "slowcopy/slowcopycommands.h"
#include "testdir.h"
#include "trees/cdtree.h"
#include "trees/treetabs.h"
#include "windowtest.h"
#include "testmain.h"

#include <QtTest>
#include <QFont>
#include <QLabel>
#include <QSignalSpy>
#include <QTreeWidgetItem>

#include <algorithm>
#include <memory>

namespace {

// How long the window's event loop may go unanswered: 100 ms, or twice what it gives when idle.
// The thread checker makes every access several times slower, the window's work included.
qint64 GapLimit(qint64 idleGap)
{
#if defined(__SANITIZE_THREAD__)
    constexpr qint64 Slowdown = 5;
#else
    constexpr qint64 Slowdown = 1;
#endif
    return std::max<qint64>(100, 2 * idleGap) * Slowdown;
}

} // namespace

// The recording folder on a share that stops answering: the window goes on answering, no
// record changes because of the hang, and the next refresh after it shows the truth.
class TestHungShare final : public QObject
{
    Q_OBJECT

  private slots:
    void cleanup() { WindowTest::Reset(); }
    void theWindowAnswersWhileTheShareHangs();
    void aStartWhileTheShareHangsShowsTheCatalogue();
};

void TestHungShare::theWindowAnswersWhileTheShareHangs()
{
#ifndef HOLDFS
    QSKIP("the stalling file system was not built (libfuse3-dev is missing)");
#else
    TestDir dir;
    HoldMount fs(dir, QStringLiteral(HOLDFS));
    if (!fs.Error().isEmpty()) QSKIP(qPrintable(fs.Error()));
    dir.mkdir("back/Video");
    for (const char* name : {"a.mpg", "b.mpg"})
        dir.createFile(QStringLiteral("back/Video/") + name, name);
    dir.mkdir("e");
    WindowTest::WriteRecorderRegistry(dir);
    dir.createFile("Tolmaris.ini",
                   Crlf("[Drives]\nD:=" + dir.filePath("mnt") + "\nE:=" + dir.filePath("e") + "\n"));
    WindowTest::LoadProgramFolder(dir.path());

    platform::DiskCalls calls(std::chrono::milliseconds(700));
    auto w = MakeMain();
    auto* commands = w->findChild<FileCommands*>();
    QVERIFY(commands);
    QStringList messages;
    commands->ShowMsg = [&messages](const QString& text, qint32) {
        messages << text;
        return 1;
    };
    w->Form_Load();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    FileListView* list = w->ListView1();
    Catalogue& engine = w->Engine();
    QTRY_COMPARE(list->RowCount(), 2);
    QTRY_VERIFY(engine.Idle());

    qint64 baseline = 0;
    {
        Heartbeat idle;
        QTest::qWait(500); // what an idle event loop gives on this machine now
        baseline = idle.Longest();
    }

    QSignalSpy waiting(&calls, &platform::DiskCalls::Waiting);
    QList<Qt::CursorShape> shapes;
    QObject::connect(&calls, &platform::DiskCalls::Waiting, w.get(), [&] { shapes << w->cursor().shape(); });
    // Every call on the share waits for 3 s.
    fs.Hold(QStringLiteral("getattr readdir statfs open read seconds=3"));
    QElapsedTimer held;
    held.start();
    Heartbeat beat;
    dir.createFile("back/Video/c.mpg", "c"); // appears on the share during the hang

    w->mnuView_Update_Click();
    QVERIFY(!engine.Idle()); // under way, the window answering meanwhile
    QTRY_VERIFY(engine.Idle());
    QCOMPARE(list->RowCount(), 2);
    for (const VideoRec& rec : std::as_const(engine.ffList().Items))
        QVERIFY2(!rec.Missing, qPrintable(rec.FileName));
    QCOMPARE(w->StatusBar1()->Text(1), QStringLiteral("D: 応答なし"));
    // Readable whole: the panel widens for it, and its tip says it too.
    auto* panel1 = w->StatusBar1()->findChild<QLabel*>(QStringLiteral("StatusBar1_Panel1"));
    auto* panel2 = w->StatusBar1()->findChild<QLabel*>(QStringLiteral("StatusBar1_Panel2"));
    QVERIFY(panel1 && panel2);
    QVERIFY2(panel1->contentsRect().width() >= panel1->fontMetrics().horizontalAdvance(panel1->text()),
             qPrintable(QString::number(panel1->width())));
    QCOMPARE(panel1->toolTip(), QStringLiteral("D: 応答なし"));
    QVERIFY(panel2->x() >= panel1->geometry().right());

    // Commands on the held drive say so at once and change nothing.
    list->DeselectAll();
    list->SetRowSelected(0, true);
    list->SetCurrentRow(0);
    const QString chosen = list->CellText(0, 0);
    commands->ListView1_AfterLabelEdit(list->RecordAt(0), QStringLiteral("renamed"),
                                       engine.PathOfRecord(list->RecordAt(0)));
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.last().contains(QStringLiteral("応答しません")), qPrintable(messages.last()));
    w->mnuExec_Delete_Click();
    QCOMPARE(messages.size(), 3); // the question, then the drive
    QVERIFY2(messages.last().contains(QStringLiteral("応答しません")), qPrintable(messages.last()));
    auto* slowCopy = w->findChild<SlowCopyCommands*>();
    QVERIFY(slowCopy);
    fmSlowCopy::TestMessage() = [&messages](const QString& text) { messages << text; };
    slowCopy->MoveOrCopySelected(QStringLiteral("E:\\"), true);
    QCOMPARE(messages.size(), 4);
    QVERIFY2(messages.last().contains(QStringLiteral("応答しません")), qPrintable(messages.last()));
    // The drive tree shown and its held drive opened, then the recordings again.
    w->SSTab1()->SetTab(1);
    QVERIFY(w->clsDTree());
    QTreeWidgetItem* heldDrive = w->clsDTree()->NodeOfKey(QStringLiteral("D:\\"));
    QVERIFY(heldDrive);
    QVERIFY2(heldDrive->text(0).endsWith(cDTree::NotAnsweringMark), qPrintable(heldDrive->text(0)));
    QVERIFY(!w->clsDTree()->NodeOfKey(QStringLiteral("E:\\"))->text(0).contains(QStringLiteral("応答なし")));
    heldDrive->setExpanded(true);
    w->SSTab1()->SetTab(0);
    QTRY_VERIFY(engine.Idle());
    QCOMPARE(list->RowCount(), 2);
    // A folder node chosen in the tree, and Timer1's refresh.
    engine.NodeClick(QStringLiteral("D:\\Video"));
    engine.NodeClick(QString());
    QTRY_VERIFY(engine.Idle());
    engine.LoadRate = 1;
    engine.UpdateAll(false);
    QTRY_VERIFY(engine.Idle());
    QCOMPARE(list->RowCount(), 2);
    const qint64 duringHold = held.elapsed();
    QVERIFY2(duringHold < 3000, "the commands waited for the share");
    // The pointer showed the slow waits and is back to normal after them.
    QVERIFY(waiting.count() >= 2);
    QCOMPARE(waiting.first().first().toBool(), true);
    QTRY_COMPARE(waiting.last().first().toBool(), false);
    QVERIFY(shapes.contains(Qt::BusyCursor));
    QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);

    const qint64 limit = GapLimit(baseline);
    const QString figures = QStringLiteral("longest gap %1 ms, idle gap %2 ms, commands %3 ms")
                                .arg(beat.Longest())
                                .arg(baseline)
                                .arg(duringHold);
    qInfo("%s", qPrintable(figures));
    QVERIFY2(beat.Longest() < limit, qPrintable(figures));
    QVERIFY(QFile::exists(dir.filePath("back/Video/" + chosen)));
    QVERIFY(!QFile::exists(dir.filePath("e/" + chosen)));

    // Once the held calls return the drive is read again by itself.
    QTRY_VERIFY_WITH_TIMEOUT(calls.NotAnswering().isEmpty(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(list->RowCount(), 3, 10000);
    QCOMPARE(w->StatusBar1()->Text(1), QString());
    QCOMPARE(w->StatusBar1()->Panel1WidthNow(), StatusPanels::Panel1Width);
    QVERIFY(panel1->toolTip().isEmpty());
    QCOMPARE(w->clsDTree()->NodeOfKey(QStringLiteral("D:\\"))->text(0), platform::DriveDisplayName("D:"));

    // A share that is slow but answers: the row a command waits for is drawn busy once the wait
    // has lasted a while, no other row is, and the mark ends with the wait.
    calls.SetPatience(std::chrono::seconds(10));
    const auto busyRows = [list] {
        QStringList names;
        const QAbstractItemModel* rows = list->model();
        for (int r = 0; r < rows->rowCount(); ++r) {
            const QModelIndex name = rows->index(r, 0);
            if (name.data(Qt::FontRole).value<QFont>().italic() && name.data(Qt::ForegroundRole).isValid())
                names << name.data().toString();
        }
        return names;
    };
    QStringList midWait;
    const auto holdAndLook = [&] {
        midWait = QStringList{"not looked"};
        fs.Hold(QStringLiteral("getattr readdir statfs open read seconds=2"));
        QTimer::singleShot(platform::DiskCalls::ShowBusyAfter + std::chrono::milliseconds(250), w.get(),
                           [&] { midWait = busyRows(); });
    };
    const qsizetype answered = messages.size();
    const QString slow = list->CellText(0, 0);
    holdAndLook();
    commands->ListView1_AfterLabelEdit(list->RecordAt(0), QStringLiteral("slow"),
                                       engine.PathOfRecord(list->RecordAt(0)));
    // The command returns at once; its answer renames the row when the share gives it.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("back/Video/slow.mpg")), 5000);
    QTRY_VERIFY(list->RowOfRecord(engine.RecordOfPath(-1, QStringLiteral("D:\\Video\\slow.mpg"))) >= 0);
    QCOMPARE(midWait, QStringList{slow});
    QVERIFY(busyRows().isEmpty());
    QCOMPARE(messages.size(), answered);

    list->DeselectAll();
    const int doomed = list->CellText(0, 0) == u"slow.mpg" ? 1 : 0;
    const QString gone = list->CellText(doomed, 0);
    list->SetRowSelected(doomed, true);
    holdAndLook();
    w->mnuExec_Delete_Click();
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(dir.filePath("back/Video/" + gone)), 5000);
    QTRY_VERIFY(engine.Idle());
    QTRY_COMPARE(midWait, QStringList{gone});
    QVERIFY(busyRows().isEmpty());
    QCOMPARE(messages.size(), answered + 1); // the question only

    // On a drive that answers at once no row is ever drawn busy.
    fs.Release();
    QSignalSpy changed(list->model(), &QAbstractItemModel::dataChanged);
    int quick = 0;
    while (quick < list->RowCount() && list->CellText(quick, 0) != u"slow.mpg")
        ++quick;
    QVERIFY(quick < list->RowCount());
    commands->ListView1_AfterLabelEdit(list->RecordAt(quick), QStringLiteral("quick"),
                                       engine.PathOfRecord(list->RecordAt(quick)));
    QTRY_VERIFY(QFile::exists(dir.filePath("back/Video/quick.mpg")));
    QTest::qWait(400);
    for (const QList<QVariant>& signal : std::as_const(changed))
        QVERIFY(!signal.at(2).value<QList<int>>().contains(Qt::FontRole));
    w->SetEndProgram({});
    w->close();
#endif
}

void TestHungShare::aStartWhileTheShareHangsShowsTheCatalogue()
{
#ifndef HOLDFS
    QSKIP("the stalling file system was not built (libfuse3-dev is missing)");
#else
    TestDir dir;
    HoldMount fs(dir, QStringLiteral(HOLDFS));
    if (!fs.Error().isEmpty()) QSKIP(qPrintable(fs.Error()));
    dir.mkdir("back/Video");
    const QDateTime written(QDate(2024, 5, 6), QTime(21, 0));
    QString data = QStringLiteral("[DATA]\n");
    int n = 0;
    for (const char* name : {"a.mpg", "b.mpg"}) {
        dir.createFile(QStringLiteral("back/Video/") + name, QByteArray(100, 'v'), written);
        VideoRec rec;
        rec.Folder = QStringLiteral("D:\\Video");
        rec.FileName = QString::fromLatin1(name);
        rec.FileDate = DateFromDateTime(written);
        rec.Status = StatusPlayed;
        rec.Size = 100;
        data += QString::number(n++) + u'=' + Catalogue::DataLine(rec) + u'\n';
    }
    data += QStringLiteral("Count=2\n");
    WindowTest::WriteRecorderRegistry(dir);
    dir.createFile("Tolmaris.ini", Cp932Crlf("[Drives]\nD:=" + dir.filePath("mnt") + "\n" + data));
    WindowTest::LoadProgramFolder(dir.path());
    platform::DiskCalls calls(std::chrono::milliseconds(700));
    qint64 baseline = 0;
    {
        Heartbeat idle;
        QTest::qWait(300);
        baseline = idle.Longest();
    }

    fs.Hold(QStringLiteral("getattr readdir statfs open read seconds=3"));
    QElapsedTimer held;
    held.start();
    Heartbeat beat;
    auto w = MakeMain();
    w->Form_Load();
    w->show();
    const qint64 loaded = held.elapsed();
    const qint64 gap = beat.Longest();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const QString figures = QStringLiteral("load %1 ms, longest gap %2 ms").arg(loaded).arg(gap);
    qInfo("%s", qPrintable(figures));
    QVERIFY2(loaded < 3000, qPrintable(figures));
    QVERIFY2(gap < GapLimit(baseline), qPrintable(figures));
    // What the catalogue knew is shown as it was: played, not gone.
    FileListView* list = w->ListView1();
    QTRY_VERIFY_WITH_TIMEOUT(w->Engine().Idle(), 5000);
    QCOMPARE(list->RowCount(), 2);
    for (const VideoRec& rec : std::as_const(w->Engine().ffList().Items)) {
        QVERIFY(!rec.Missing);
        QCOMPARE(rec.Status, StatusPlayed);
    }
    QTRY_VERIFY_WITH_TIMEOUT(calls.NotAnswering().isEmpty(), 10000);
    QTest::qWait(300);
    QCOMPARE(list->RowCount(), 2);
    for (const VideoRec& rec : std::as_const(w->Engine().ffList().Items))
        QCOMPARE(rec.Status, StatusPlayed);
    w->SetEndProgram({});
    w->close();
#endif
}

QTEST_MAIN(TestHungShare)
#include "test_hungshare.moc"
