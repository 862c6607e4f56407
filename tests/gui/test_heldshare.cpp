// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup.h"
#include "catalogue/catalogue.h"
#include "catalogue/videorec.h"
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "foundation/helpers.h"
#include "foundation/vbdate.h"
#include "holdmount.h"
#include "mainwindow/filecommands.h"
#include "mainwindow/filelistview.h"
#include "mainwindow/folderlisting.h"
#include "mainwindow/fmmain.h"
#include "platform/diskcalls.h"
#include "platform/paths.h"
#include "session/appsession.h"
#include "testdir.h"
#include "testmain.h"
#include "textfiles.h"
#include "trees/cdtree.h"
#include "trees/drivetree.h"
#include "trees/recordingtree.h"
#include "trees/treetabs.h"
#include "windowtest.h"

#include <QtTest>
#include <QDir>
#include <QHelpEvent>
#include <QTreeWidgetItem>

#include <functional>
#include <optional>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#ifndef HOLDFS
// When no path to the holding file system is built in, this empty string makes every Share set an
// error, so each test skips instead of failing.
#define HOLDFS "" // libfuse3-dev was missing at the build
#endif

namespace {

// Every fixture file on disk gets this time, and every record gets it as a date, so the
// catalogue's dates and the files' dates agree.
const QDateTime Written(QDate(2024, 5, 6), QTime(21, 0));
// Every recording starts with this status. Facts carries it, so a record that loses it, for
// example through a rename, shows up as a different fact.
const QString Played = QStringLiteral("再生済み");
// Channels are handed out in turn: recording i takes entry i % 3, so with ten recordings a, d, g
// and j share the first.
const QStringList Channels{QStringLiteral("ＮＨＫ総合"), QStringLiteral("Ｅテレ"), QStringLiteral("ＢＳ１")};

// The recording folder D:\Video on a share whose calls can be held, with recordings whose
// facts were learned (watched, length, channel), and D:\Archive and D:\Two beside it.
class Share
{
  public:
    // recordings is the count of files a.mpg, b.mpg and so on, named from 'a'. setting is extra
    // text placed under [Setting] in the data file. Each step needs the one before it to have
    // worked, so every failure returns early with m_error set and leaves the rest unbuilt.
    explicit Share(int recordings, const QString& setting = QString())
    {
        if (QStringLiteral(HOLDFS).isEmpty()) {
            m_error = QStringLiteral("the stalling file system was not built (libfuse3-dev is missing)");
            return;
        }
        // D: is later mapped to dir's "mnt", while fixture files are written straight into "back",
        // the share's own disk as Host sees it.
        fs.emplace(dir, QStringLiteral(HOLDFS));
        m_error = fs->Error();
        if (!m_error.isEmpty()) return;
        // This is reached only once the mount has reported no error.
        UnmountAfterUs(dir.filePath("mnt"));
        for (int i = 0; i < recordings; ++i) {
            VideoRec rec;
            rec.Folder = QStringLiteral("D:\\Video");
            // Worked example: i = 2 gives c.mpg, 32 minutes long, 3000 bytes, on the third
            // channel.
            rec.FileName = QString(QChar(u'a' + i)) + QStringLiteral(".mpg");
            rec.FileDate = DateFromDateTime(Written);
            rec.Status = Played;
            rec.Duration = TimeSerial(0, 30 + i, 0);
            rec.Channel = Channels.at(i % Channels.size());
            rec.Size = 1000 * (i + 1);
            // The file's length is the record's Size, so what the catalogue holds and what the
            // disk holds agree from the start.
            dir.createFile(QStringLiteral("back/Video/") + rec.FileName, QByteArray(rec.Size, 'v'), Written);
            m_known.insert(rec.FileName, rec);
            m_facts << Facts(rec);
        }
        // The list is sorted so that comparing it with SavedFacts, which also sorts, does not
        // depend on order.
        m_facts.sort();
        // Numbered in the order the folder lists them: a row's place in a listing of the folder
        // is then its record's place in the catalogue too.
        m_listed = QDir(dir.filePath("back/Video"), {}, QDir::Unsorted, QDir::Files).entryList();
        // Key i of [DATA] holds the record of the i-th listed file, and Count closes the section.
        m_data = QStringLiteral("[DATA]\n");
        for (int i = 0; i < m_listed.size(); ++i)
            m_data += QString::number(i) + u'=' + Catalogue::DataLine(m_known.value(m_listed.at(i))) + u'\n';
        // Count equals the number listed only as long as back/Video holds just these recordings.
        m_data += QStringLiteral("Count=%1\n").arg(recordings);
        // Archive and Two hold files outside the recording folder, for browsing from the drive
        // tree. They never enter the catalogue.
        dir.createFile("back/Archive/x.m2p", QByteArray(700, 'x'), Written);
        dir.createFile("back/Archive/y.m2p", QByteArray(800, 'y'), Written);
        dir.createFile("back/Two/w.m2p", QByteArray(900, 'w'), Written);
        WindowTest::WriteRecorderRegistry(dir);
        // The head is kept apart from the data so AddFolderEntry can append sections ahead of
        // [DATA] and rewrite the whole file. The caller's setting lines fall under [Setting].
        m_head = "[Drives]\nD:=" + dir.filePath("mnt") + "\n[Setting]\nAutoUpdateTime=0\n" + setting + "\n";
        WriteDataFile();
    }

    // The recordings in the order a listing of their folder gives them.
    QStringList Listed() const { return m_listed; }
    // A play from the drive tree leaves an entry for the file in its folder's own section.
    void AddFolderEntry(const QString& name)
    {
        // The name must be one of the recordings. With an unknown name, QHash's operator[] would
        // insert an empty record and use it.
        const VideoRec& rec = m_known[name];
        // The section header is added once. Because m_head ends with that section, every later
        // entry lands under it.
        if (!m_head.contains(QStringLiteral("[D:\\Video\\]"))) m_head += QStringLiteral("[D:\\Video\\]\n");
        // Entries look like "c.mpg=status,00:32,channel,3000". Only the minutes are written, which
        // holds for these lengths of 30 plus i minutes.
        m_head += QStringLiteral("%1=%2,00:%3,%4,%5\n")
                      .arg(name, rec.Status)
                      .arg(SplitDate(rec.Duration).minute)
                      .arg(rec.Channel)
                      .arg(rec.Size);
        // Each added entry rewrites the data file and loads the program folder again.
        WriteDataFile();
    }

    QString Error() const { return m_error; }
    // What the fixture's data file knows, as Facts gives it.
    QStringList KnownFacts() const { return m_facts; }

    // Holds the calls named (holdfs's words) from now on.
    void Hold(const QString& words)
    {
        // The log of held calls is cleared first, so Holding reports only calls held after this
        // Hold.
        QFile::remove(fs->Control() + QStringLiteral(".held"));
        fs->Hold(words);
    }
    // Lets the held calls go on. fs must be set, which a passing SHARE_OR_SKIP ensures.
    void Release() { fs->Release(); }
    // The share has held a call since Hold: any, or the one told as "OP PATH".
    bool Holding(const QString& told = QString()) const
    {
        // The ".held" file beside the control file lists held calls one per line. If the file does
        // not exist, nothing has been held yet.
        QFile file(fs->Control() + QStringLiteral(".held"));
        if (!file.open(QIODevice::ReadOnly)) return false;
        const QByteArray lines = file.readAll();
        // An empty told accepts any line. Otherwise a whole line must match, such as "rename
        // /Video/a.mpg".
        return told.isEmpty() ? !lines.isEmpty() : lines.split('\n').contains(told.toUtf8());
    }
    // Where a file of D: is on the share's disk.
    QString Host(const QString& windowsPath) const
    {
        // mid(3) drops "D:\", so "D:\Video\renamed.mpg" becomes dir/back/Video/renamed.mpg.
        return dir.filePath(QStringLiteral("back/") + windowsPath.mid(3).replace(u'\\', u'/'));
    }

    // A record as the user knows it: where it is, whether watched, its length and channel.
    static QString Facts(const VideoRec& rec)
    {
        // For example "D:\Video\b.mpg <status> 31min <channel>". Hours count as 60 minutes each.
        const DateFields length = SplitDate(rec.Duration);
        return QStringLiteral("%1 %2 %3min %4")
            .arg(JoinPath(rec.Folder, rec.FileName), rec.Status)
            .arg(length.hour * 60 + length.minute)
            .arg(rec.Channel);
    }

    // This is public so tests can add files to the share's disk after construction.
    TestDir dir;
    // It stays empty when HOLDFS is empty or before the mount. Hold, Release and Holding use it
    // without checking, so they must follow a passing SHARE_OR_SKIP.
    std::optional<HoldMount> fs;

  private:
    // The file is written as CP932 text with CRLF line ends, and the program folder is then
    // pointed at dir so the window reads it.
    void WriteDataFile()
    {
        dir.createFile("Tolmaris.ini", Cp932Crlf(m_head + m_data));
        WindowTest::LoadProgramFolder(dir.path());
    }

    QString m_error;
    QStringList m_facts;
    QHash<QString, VideoRec> m_known;
    QStringList m_listed;
    QString m_head;
    QString m_data;
};

// QSKIP returns from the test function, so nothing after it touches a Share that was never built.
#define SHARE_OR_SKIP(share)                                                                                 \
    if (!(share).Error().isEmpty()) QSKIP(qPrintable((share).Error()))

// The window over a session of its own, loaded and shown; messages and the drive tree's failures
// are collected instead of shown.
TestMain Open(QStringList& messages, AppSession::DiskThreads threads = AppSession::DiskThreads::None)
{
    // threads picks whether the session runs disk threads of its own. The default, None, is used
    // by every test except the restart test.
    auto w = MakeMain(fmMain::Start::Plain, threads);
    // Messages are collected here, and 1 is returned in place of the user's answer, so no dialog
    // blocks the event loop.
    w->findChild<FileCommands*>()->ShowMsg = [&messages](const QString& text, qint32) {
        messages << text;
        return 1;
    };
    w->SetEndProgram({});
    w->Form_Load();
    w->clsDTree()->failureMessage = [&messages](const QString& text) { messages << text; };
    w->show();
    // The exposure result is dropped on purpose. The wait below decides whether the load is done.
    static_cast<void>(QTest::qWaitForWindowExposed(w.get()));
    // The load's search, listing and tree have their answers.
    static_cast<void>(QTest::qWaitFor(
        [&w] {
            const platform::DiskCalls* calls = platform::DiskCalls::Current();
            // Current can be null when no DiskCalls object exists, and that counts as nothing in
            // flight.
            return w->Engine().Idle() && !w->Listing()->InListFill() && (!calls || calls->InFlight() == 0);
        },
        20000));
    // If 20 s pass without settling, the window is still returned, and the test's own checks then
    // fail.
    return w;
}

// Gives the command, then takes the step once ready() holds: while the command still waits
// in the event loop, or as soon as it has returned and the answer is to come later. False:
// ready() never held.
[[nodiscard]] bool During(const std::function<void()>& command, const std::function<bool()>& ready,
                          const std::function<void()>& step)
{
    bool taken = false;
    QTimer poll;
    // The timer starts before the command. If the command spins a nested event loop while waiting,
    // the timer still fires inside it, and after the command returns it fires inside qWaitFor.
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // taken makes the step run once only, even if the timer is already queued again.
        if (taken || !ready()) return;
        taken = true;
        poll.stop();
        step();
    });
    poll.start();
    command();
    // This waits up to 15 s. The captures by reference are only valid while this call runs, which
    // is why it waits here.
    return QTest::qWaitFor([&] { return taken; }, 15000);
}

// No refresh runs and every drive answers, and it stays so for a moment.
[[nodiscard]] bool Settled(fmMain& w)
{
    const auto idle = [&w] {
        const platform::DiskCalls* calls = platform::DiskCalls::Current();
        // Being idle needs three things: no search, no update, and no drive in the not-answering
        // list.
        return !w.Engine().InSearch && !w.Engine().InUpdate && (!calls || calls->NotAnswering().isEmpty());
    };
    if (!QTest::qWaitFor(idle, 20000)) return false;
    // Idleness is checked before and after a 300 ms pause. This catches a refresh that a late
    // answer starts just after the first check passed.
    QTest::qWait(300);
    return QTest::qWaitFor(idle, 20000);
}

// Returns -1 when no row shows name in column 0.
int RowOf(const FileListView* list, const QString& name)
{
    for (int row = 0; row < list->RowCount(); ++row)
        if (list->CellText(row, 0) == name) return row;
    return -1;
}

QStringList RowNames(const FileListView* list)
{
    QStringList names;
    for (int row = 0; row < list->RowCount(); ++row)
        names << list->CellText(row, 0);
    // The names are sorted so tests can compare them with literal lists whatever order the view
    // uses.
    names.sort();
    return names;
}

// F2 on the row of name, the text typed, Enter.
void Rename(fmMain& w, const QString& name, const QString& typed)
{
    // The row's record tag goes straight to the label-edit handler with the record's path, the
    // same way the in-place editor would end.
    const int tag = w.ListView1()->RecordAt(RowOf(w.ListView1(), name));
    w.findChild<FileCommands*>()->ListView1_AfterLabelEdit(tag, typed, w.Engine().PathOfRecord(tag));
}

void Click(QTreeWidget* tree, QTreeWidgetItem* item)
{
    // The item is scrolled into view first, since a rectangle that is out of view would click
    // elsewhere.
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

// The pointer rests on the file name of a row.
void RestOn(FileListView* list, int row)
{
    const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
    // This is the tool-tip help event Qt sends when the pointer rests. Sending it directly skips
    // the hover delay.
    QHelpEvent tip(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list->viewport(), &tip);
}

QString SavedText(const QString& section, const QString& key)
{
    ClassPref3 saved;
    // The text "no data file" is returned so a comparison against any expected value fails
    // visibly.
    if (!saved.Load(platform::ProgramFolder() + QStringLiteral("\\Tolmaris.ini")))
        return QStringLiteral("no data file");
    return saved.GetText(section, key);
}

// The records of the data file as saved, each as Facts gives it, sorted.
QStringList SavedFacts()
{
    ClassPref3 saved;
    if (!saved.Load(platform::ProgramFolder() + QStringLiteral("\\Tolmaris.ini"))) return {"no data file"};
    QStringList facts;
    // A missing Count turns into an empty text and so zero records, which compares unequal to any
    // fixture.
    const int count = saved.GetText(QStringLiteral("DATA"), QStringLiteral("Count"), QString()).toInt();
    for (int i = 0; i < count; ++i) {
        VideoRec rec;
        const QString line = saved.GetText(QStringLiteral("DATA"), QString::number(i), QString());
        // Lines that cannot be parsed are kept with a prefix so they show in the comparison
        // instead of vanishing.
        facts << (Catalogue::ParseDataLine(line, rec) ? Share::Facts(rec)
                                                      : QStringLiteral("unreadable: ") + line);
    }
    facts.sort();
    return facts;
}

QStringList Renamed(QStringList facts, const QString& from, const QString& to)
{
    // The backslash before the name and the space after it match only whole file names, so
    // "D:\Video\a.mpg " becomes "D:\Video\renamed.mpg ". The list is sorted again because the new
    // name may sort elsewhere.
    for (QString& f : facts)
        f.replace(QStringLiteral("\\") + from + u' ', QStringLiteral("\\") + to + u' ');
    facts.sort();
    return facts;
}

void CloseAndSave(fmMain& w)
{
    // The data file is read only after this close. A failing QVERIFY here returns only from this
    // helper, so the test goes on and its later comparisons report too.
    w.close();
    QVERIFY(!w.isVisible());
}

} // namespace

// A share that holds its calls for a while as the user goes on in the window: what the window
// shows and saves still agrees with the disk, what was learned of a recording follows it, and
// nothing crashes.
class TestHeldShare final : public QObject
{
    Q_OBJECT

  private slots:
    // Runs after every test function, so each one starts from fresh window state.
    void cleanup() { WindowTest::Reset(); }
    void aRenameFinishedAfterATabChangeKeepsTheFacts_data();
    void aRenameFinishedAfterATabChangeKeepsTheFacts();
    void aBrowsedRenameFinishedOnTheRecordingTab();
    void aPictureTipAnsweredOnTheRecordingTab();
    void closingWhileTheDriveTreeWaits();
    void aBrowsedListingFinishedOnTheRecordingTab_data();
    void aBrowsedListingFinishedOnTheRecordingTab();
    void tabsChangedDuringAPacedRefreshKeepEveryRecording();
    void aDeleteDuringARefreshStaysDeleted();
    void theLastFolderClickedIsTheOneListed();
    void aRenameInFlightAtClosingIsFollowedAtTheNextStart();
    void aRenameThatOutlastsThePatienceStillFollows();
};

void TestHeldShare::aRenameFinishedAfterATabChangeKeepsTheFacts_data()
{
    QTest::addColumn<QString>("explorer");
    QTest::addColumn<bool>("folderEntry");
    // The explorer looks at the drive's root, and the folder has no entries of its own.
    QTest::newRow("explorer on the drive") << "D:\\" << false;
    // The explorer looks at the recording folder, which has entries from plays, so the listing
    // order differs from the catalogue's.
    QTest::newRow("explorer on the folder, files played there") << "D:\\Video\\" << true;
}

void TestHeldShare::aRenameFinishedAfterATabChangeKeepsTheFacts()
{
    QFETCH(QString, explorer);
    QFETCH(bool, folderEntry);
    // The key is spelled as the program reads it.
    Share share(3, "ExprolerPath=" + explorer + "\n");
    SHARE_OR_SKIP(share);
    // A folder's own entries come first in its list: there the file renamed has another place
    // than in the catalogue.
    const QString first = share.Listed().first();
    // Adding the last file before the first puts the first file second among the folder's entries,
    // while it is record 0 in the catalogue.
    if (folderEntry) {
        share.AddFolderEntry(share.Listed().last());
        share.AddFolderEntry(first);
    }
    // The 10 s given here is longer than any 2 s hold in these tests, unlike the 700 ms of the
    // last test.
    platform::DiskCalls calls(std::chrono::seconds(10));
    QStringList messages;
    auto w = Open(messages);
    QCOMPARE(RowNames(w->ListView1()), (QStringList{"a.mpg", "b.mpg", "c.mpg"}));

    // The folder's listing waits for the rename, as on any share.
    share.Hold(QStringLiteral("rename seconds=2"));
    // The tab changes only once the share reports the rename as held, so the rename finishes while
    // tab 1 is showing.
    QVERIFY2(During([&] { Rename(*w, first, "renamed"); },
                    [&] { return share.Holding("rename /Video/" + first); }, [&] { w->SSTab1()->SetTab(1); }),
             "the share never held the rename");
    // The file is checked on the share's disk, which does not depend on what the window shows.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(share.Host("D:\\Video\\renamed.mpg")), 10000);
    QVERIFY(Settled(*w));
    // Coming back to tab 0 shows the catalogue list, which should carry the new name.
    w->SSTab1()->SetTab(0);
    QVERIFY(Settled(*w));
    QStringList names{"a.mpg", "b.mpg", "c.mpg"};
    names.removeOne(first);
    QCOMPARE(RowNames(w->ListView1()), names << "renamed.mpg");
    CloseAndSave(*w);
    // The renamed record keeps the status, length and channel it had under the old name.
    QCOMPARE(SavedFacts(), Renamed(share.KnownFacts(), first, "renamed.mpg"));
    // A delayed rename is not a failure, so no message may appear.
    QCOMPARE(messages, QStringList());
}

void TestHeldShare::aBrowsedRenameFinishedOnTheRecordingTab()
{
    // The window starts on tab 1, browsing the recording folder, so the rename goes through the
    // browsed listing.
    Share share(3, "SSTab=1\nExprolerPath=D:\\Video\\\n");
    SHARE_OR_SKIP(share);
    platform::DiskCalls calls(std::chrono::seconds(10));
    QStringList messages;
    auto w = Open(messages);
    QCOMPARE(RowNames(w->ListView1()), (QStringList{"a.mpg", "b.mpg", "c.mpg"}));

    share.Hold(QStringLiteral("rename seconds=2"));
    QVERIFY2(During([&] { Rename(*w, "a.mpg", "renamed"); },
                    [&] { return share.Holding(QStringLiteral("rename /Video/a.mpg")); },
                    [&] { w->SSTab1()->SetTab(0); }),
             "the share never held the rename");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(share.Host("D:\\Video\\renamed.mpg")), 10000);
    QVERIFY(Settled(*w));
    // A refresh after the tab change must not bring back a.mpg or lose the renamed file.
    w->mnuView_Update_Click();
    QVERIFY(Settled(*w));
    QCOMPARE(RowNames(w->ListView1()), (QStringList{"b.mpg", "c.mpg", "renamed.mpg"}));
    CloseAndSave(*w);
    QCOMPARE(SavedFacts(), Renamed(share.KnownFacts(), "a.mpg", "renamed.mpg"));
}

void TestHeldShare::aPictureTipAnsweredOnTheRecordingTab()
{
    Share share(3, "SSTab=1\nExprolerPath=D:\\Video\\\n");
    SHARE_OR_SKIP(share);
    platform::DiskCalls calls(std::chrono::seconds(10));
    QStringList messages;
    auto w = Open(messages);
    FileListView* list = w->ListView1();
    QCOMPARE(RowNames(list), (QStringList{"a.mpg", "b.mpg", "c.mpg"}));

    // Only look-ups of this one file are held. Other calls run freely.
    share.Hold(QStringLiteral("getattr under=/Video/a.mpg seconds=2"));
    // Resting on the row starts the look-up for its tip, and the tab changes while that look-up
    // waits.
    QVERIFY2(During([&] { RestOn(list, RowOf(list, "a.mpg")); },
                    [&] { return share.Holding(QStringLiteral("getattr /Video/a.mpg")); },
                    [&] { w->SSTab1()->SetTab(0); }),
             "the share never held the file's look-up");
    QVERIFY(Settled(*w));
    // The late answer leaves the catalogue's rows as they were.
    QCOMPARE(RowNames(list), (QStringList{"a.mpg", "b.mpg", "c.mpg"}));
    CloseAndSave(*w);
    QCOMPARE(SavedFacts(), share.KnownFacts());
}

void TestHeldShare::closingWhileTheDriveTreeWaits()
{
    // The window starts on the drive tree at the root, so D:\Two has a node.
    Share share(3, "SSTab=1\nExprolerPath=D:\\\n");
    SHARE_OR_SKIP(share);
    platform::DiskCalls calls(std::chrono::seconds(10));
    QStringList messages;
    auto w = Open(messages);
    QTreeWidgetItem* two = w->clsDTree()->NodeOfKey(QStringLiteral("D:\\Two\\"));
    QVERIFY(two);

    // The look-up of D:\Two is held, and the window is closed while it waits.
    share.Hold(QStringLiteral("getattr under=/Two seconds=2"));
    QVERIFY2(During([&] { Click(w->SSTab1()->TreeView2(), two); },
                    [&] { return share.Holding(QStringLiteral("getattr /Two")); }, [&] { CloseAndSave(*w); }),
             "the share never held the folder");
    QTest::qWait(2500); // the held call answers, and whatever waited for it goes on
    // The late answer must not show the closed window again.
    QVERIFY(!w->isVisible());
    QCOMPARE(SavedFacts(), share.KnownFacts());
}

void TestHeldShare::aBrowsedListingFinishedOnTheRecordingTab_data()
{
    QTest::addColumn<QString>("held");
    // The drive's free-space query is held.
    QTest::newRow("the drive's space") << "statfs seconds=2";
    // The listing of D:\Archive is held.
    QTest::newRow("the folder's listing") << "readdir under=/Archive seconds=2";
}

void TestHeldShare::aBrowsedListingFinishedOnTheRecordingTab()
{
    QFETCH(QString, held);
    Share share(3, "SSTab=1\nExprolerPath=D:\\\n");
    SHARE_OR_SKIP(share);
    platform::DiskCalls calls(std::chrono::seconds(10));
    QStringList messages;
    auto w = Open(messages);
    QTreeWidgetItem* archive = w->clsDTree()->NodeOfKey(QStringLiteral("D:\\Archive\\"));
    QVERIFY(archive);

    share.Hold(held);
    // Holding with no argument suits both rows, since each holds a differently named call.
    QVERIFY2(During([&] { Click(w->SSTab1()->TreeView2(), archive); }, [&] { return share.Holding(); },
                    [&] { w->SSTab1()->SetTab(0); }),
             "the share never held the listing");
    QVERIFY(Settled(*w));
    // The late listing must not switch the tab back to the drive tree.
    QCOMPARE(w->SSTab1()->Tab(), 0);
    QCOMPARE(RowNames(w->ListView1()), (QStringList{"a.mpg", "b.mpg", "c.mpg"}));
    // A refresh after the held answer still finds exactly the three recordings.
    w->mnuView_Update_Click();
    QVERIFY(Settled(*w));
    QCOMPARE(RowNames(w->ListView1()), (QStringList{"a.mpg", "b.mpg", "c.mpg"}));
    CloseAndSave(*w);
    QCOMPARE(SavedFacts(), share.KnownFacts());
}

void TestHeldShare::tabsChangedDuringAPacedRefreshKeepEveryRecording()
{
    // Ten recordings make the paced refresh last long enough to change tabs in the middle of it.
    Share share(10, "ExprolerPath=D:\\\n");
    SHARE_OR_SKIP(share);
    platform::DiskCalls calls(std::chrono::seconds(10));
    QStringList messages;
    auto w = Open(messages);
    QCOMPARE(w->ListView1()->RowCount(), 10);
    // With ten files that is about 2 s, so at 700 ms the refresh is still running.
    w->Engine().LoadRate = 20; // a pause of 200 ms after each file

    RecordingTree* tree = w->SSTab1()->TreeView1();
    // This is the first recorder under the first top-level node. Clicking it starts the paced
    // refresh.
    QTreeWidgetItem* recorder = tree->topLevelItem(0)->child(0);
    QElapsedTimer since;
    QVERIFY2(During(
                 [&] {
                     since.start();
                     Click(tree, recorder);
                 },
                 [&] { return since.elapsed() >= 700; },
                 [&] {
                     // Tab 1 is shown and tab 0 again, in one step while the refresh runs.
                     w->SSTab1()->SetTab(1);
                     w->SSTab1()->SetTab(0);
                 }),
             "the refresh was never paced");
    QVERIFY(Settled(*w));
    QCOMPARE(w->ListView1()->RowCount(), 10);
    CloseAndSave(*w);
    QCOMPARE(SavedFacts(), share.KnownFacts());
    // Count is checked apart from the facts, since a wrong Count would cut or pad what SavedFacts
    // reads.
    QCOMPARE(SavedText("DATA", "Count"), QStringLiteral("10"));
}

void TestHeldShare::aDeleteDuringARefreshStaysDeleted()
{
    // This test uses the default settings, with no explorer path and no starting tab.
    Share share(10);
    SHARE_OR_SKIP(share);
    platform::DiskCalls calls(std::chrono::seconds(10));
    QStringList messages;
    auto w = Open(messages);
    FileListView* list = w->ListView1();
    QCOMPARE(list->RowCount(), 10);
    // The file the refresh's listing reaches last.
    const QString doomed =
        QDir(share.dir.filePath("back/Video"), {}, QDir::Unsorted, QDir::Files).entryList().last();
    // Only the doomed row is selected, so the delete takes that file alone.
    list->DeselectAll();
    list->SetRowSelected(RowOf(list, doomed), true);
    list->SetCurrentRow(RowOf(list, doomed));
    w->Engine().LoadRate = 20; // a pause of 200 ms after each file

    QElapsedTimer since;
    QVERIFY2(During(
                 [&] {
                     since.start();
                     // The delete comes at 700 ms. The refresh reaches the last of ten files only
                     // at about 1.8 s, so the refresh meets the file already deleted.
                     w->mnuView_Update_Click();
                 },
                 [&] { return since.elapsed() >= 700; }, [&] { w->mnuExec_Delete_Click(); }),
             "the refresh was never paced");
    // The file must be gone from the share's disk, not just from the view.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(share.Host("D:\\Video\\" + doomed)), 10000);
    QVERIFY(Settled(*w));
    QCOMPARE(RowOf(list, doomed), -1);
    // Every other recording is still listed.
    QCOMPARE(list->RowCount(), 9);
    CloseAndSave(*w);
    QStringList left = share.KnownFacts();
    // The trailing space stops one name from matching a longer name that starts with it.
    left.removeIf([&](const QString& f) { return f.startsWith("D:\\Video\\" + doomed + ' '); });
    QCOMPARE(SavedFacts(), left);
}

void TestHeldShare::theLastFolderClickedIsTheOneListed()
{
    // A single recording, a.mpg, is in the catalogue, with the drive tree showing at the root.
    Share share(1, "SSTab=1\nExprolerPath=D:\\\n");
    SHARE_OR_SKIP(share);
    // v.m2p is added after the data file was written, so it is on disk but in no record.
    share.dir.createFile("back/Video/v.m2p", QByteArray(600, 'v'), Written);
    platform::DiskCalls calls(std::chrono::seconds(10));
    QStringList messages;
    auto w = Open(messages);
    DriveTree* tree = w->SSTab1()->TreeView2();
    QTreeWidgetItem* video = w->clsDTree()->NodeOfKey(QStringLiteral("D:\\Video\\"));
    QTreeWidgetItem* two = w->clsDTree()->NodeOfKey(QStringLiteral("D:\\Two\\"));
    QVERIFY(video && two);

    share.Hold(QStringLiteral("readdir under=/Video seconds=2"));
    // D:\Two is clicked while the listing of D:\Video waits. The late listing must not replace the
    // list of the later click.
    QVERIFY2(During([&] { Click(tree, video); },
                    [&] { return share.Holding(QStringLiteral("readdir /Video")); },
                    [&] { Click(tree, two); }),
             "the share never held the listing");
    QVERIFY(Settled(*w));
    FileListView* list = w->ListView1();
    QStringList rows;
    for (int row = 0; row < list->RowCount(); ++row) {
        // Column 6 holds the row's folder, and the full path is joined from it and the name.
        const QString path = JoinPath(list->CellText(row, 6), list->CellText(row, 0));
        rows << path;
        // Every listed row must be a file that exists on the share's disk.
        QVERIFY2(QFile::exists(share.Host(path)), qPrintable(path + " is not there"));
    }
    QCOMPARE(rows, QStringList{"D:\\Two\\w.m2p"});
    CloseAndSave(*w);
    // The saved explorer path follows the last click, not the listing that came late.
    QCOMPARE(SavedText("Setting", "ExprolerPath"), QStringLiteral("D:\\Two\\"));
}

void TestHeldShare::aRenameInFlightAtClosingIsFollowedAtTheNextStart()
{
    // There is no DiskCalls object here. The session's own disk threads carry the rename.
    Share share(3);
    SHARE_OR_SKIP(share);
    {
        QStringList messages;
        auto w = Open(messages, AppSession::DiskThreads::Own);
        QCOMPARE(RowNames(w->ListView1()), (QStringList{"a.mpg", "b.mpg", "c.mpg"}));
        // With no seconds given, the rename is held until Release.
        share.Hold(QStringLiteral("rename"));
        QVERIFY2(During([&] { Rename(*w, "a.mpg", "renamed"); },
                        [&] { return share.Holding(QStringLiteral("rename /Video/a.mpg")); },
                        [&] {
                            // As at the program's end: nothing waits for a disk after the window.
                            CloseAndSave(*w);
                            // GiveUp comes after the close, so the window has already saved while
                            // the rename was still unfinished.
                            w->Session().GiveUp();
                        }),
                 "the share never held the rename");
        // Only after release does the rename finish on the disk, with no window left to see it.
        share.Release();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(share.Host("D:\\Video\\renamed.mpg")), 10000);
        QVERIFY(!QFile::exists(share.Host("D:\\Video\\a.mpg")));
    }

    // The second start reads the data file that the first window saved from the same folder.
    WindowTest::UseProgramFolder(share.dir.path());
    AppSession session;
    Startup start(session);
    QCOMPARE(start.Main({}), Startup::Result::Started);
    fmMain* w = start.MainWindow();
    // Done as Open does for its window.
    w->SetEndProgram({});
    QVERIFY(Settled(*w));
    // At this start the catalogue follows the rename that finished after the close.
    QCOMPARE(RowNames(w->ListView1()), (QStringList{"b.mpg", "c.mpg", "renamed.mpg"}));
    CloseAndSave(*w);
    QCOMPARE(SavedFacts(), Renamed(share.KnownFacts(), "a.mpg", "renamed.mpg"));
}

void TestHeldShare::aRenameThatOutlastsThePatienceStillFollows()
{
    Share share(3);
    SHARE_OR_SKIP(share);
    // 700 ms of patience is shorter than the 3 s hold below, so the window stops waiting before
    // the rename finishes.
    platform::DiskCalls calls(std::chrono::milliseconds(700));
    QStringList messages;
    auto w = Open(messages);
    QCOMPARE(RowNames(w->ListView1()), (QStringList{"a.mpg", "b.mpg", "c.mpg"}));

    share.Hold(QStringLiteral("rename seconds=3"));
    // The rename is given directly, with nothing done during the hold. The point here is the
    // rename outlasting the patience.
    Rename(*w, "a.mpg", "renamed");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(share.Host("D:\\Video\\renamed.mpg")), 10000);
    QVERIFY(Settled(*w));
    // A refresh after the late finish must list the new name once and not the old one.
    w->mnuView_Update_Click();
    QVERIFY(Settled(*w));
    QCOMPARE(RowNames(w->ListView1()), (QStringList{"b.mpg", "c.mpg", "renamed.mpg"}));
    CloseAndSave(*w);
    QCOMPARE(SavedFacts(), Renamed(share.KnownFacts(), "a.mpg", "renamed.mpg"));
    // Nothing failed, so nothing was said to have.
    QCOMPARE(messages, QStringList());
}

QTEST_MAIN(TestHeldShare)
#include "test_heldshare.moc"
