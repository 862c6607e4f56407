// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/catalogue.h"
#include "catalogue/inflight.h"
#include "catalogue/videorec.h"
#include "foundation/classpref3.h"
#include "foundation/helpers.h"
#include "foundation/vbdate.h"
#include "holdmount.h"
#include "mainwindow/filecommands.h"
#include "mainwindow/filelistmodel.h"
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
#include <QAbstractItemModelTester>
#include <QDir>
#include <QRandomGenerator>
#include <QTreeWidgetItem>

#include <optional>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef HOLDFS
#define HOLDFS "" // libfuse3-dev was missing at the build
#endif

namespace {

const QDateTime Written(QDate(2024, 5, 6), QTime(21, 0));
const QStringList Channels{QStringLiteral("ＮＨＫ総合"), QStringLiteral("Ｅテレ"), QStringLiteral("ＢＳ１")};

// The recording folders: the recorder's own and one more of "MTVFolders".
struct RecordingFolder
{
    QString windows;
    QString host; // below the share's root
    QString ext;
    int files;
};
const QList<RecordingFolder> RecordingFolders{
    {QStringLiteral("D:\\Video"), QStringLiteral("Video"), "mpg", 8},
    {QStringLiteral("D:\\Archive"), QStringLiteral("Archive"), "m2p", 4}};

// What the user learned of a recording, wherever it is: watched or not, its length, its channel.
QString Learned(const VideoRec& rec)
{
    const DateFields length = SplitDate(rec.Duration);
    return QStringLiteral(" %1 %2min %3")
        .arg(rec.Status)
        .arg(length.hour * 60 + length.minute)
        .arg(rec.Channel);
}

QString Facts(const VideoRec& rec)
{
    return JoinPath(rec.Folder, rec.FileName) + Learned(rec);
}

QString PathOf(const QString& facts)
{
    return facts.section(u' ', 0, 0);
}

quint64 Inode(const QString& hostPath)
{
    struct stat st;
    return ::stat(QFile::encodeName(hostPath).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

// D: on a share whose calls can be held, with recordings in two recording folders whose facts
// were learned, and D:\Two beside them. A recording is known by its file on the share's disk: a
// rename keeps it, so whatever name it carries now, its facts are those it started with.
class RandomShare
{
  public:
    RandomShare()
    {
        if (QStringLiteral(HOLDFS).isEmpty()) {
            m_error = QStringLiteral("the stalling file system was not built (libfuse3-dev is missing)");
            return;
        }
        fs.emplace(dir, QStringLiteral(HOLDFS));
        m_error = fs->Error();
        if (!m_error.isEmpty()) return;
        UnmountAfterUs(dir.filePath("mnt"));
        QString data = QStringLiteral("[DATA]\n");
        int n = 0;
        for (const RecordingFolder& folder : RecordingFolders) {
            for (int i = 0; i < folder.files; ++i, ++n) {
                VideoRec rec;
                rec.Folder = folder.windows;
                rec.FileName = QString(QChar(u'a' + n)) + u'.' + folder.ext;
                rec.FileDate = DateFromDateTime(Written);
                rec.Status = n % 3 == 1 ? StatusUnplayed : StatusPlayed;
                rec.Duration = TimeSerial(0, 30 + n, 0);
                rec.Channel = Channels.at(n % Channels.size());
                rec.Size = 1000 * (n + 1);
                const QString host = folder.host + u'/' + rec.FileName;
                dir.createFile(QStringLiteral("back/") + host, QByteArray(rec.Size, 'v'), Written);
                m_learned.insert(Inode(dir.filePath(QStringLiteral("back/") + host)), Learned(rec));
                data += QString::number(n) + u'=' + Catalogue::DataLine(rec) + u'\n';
            }
        }
        data += QStringLiteral("Count=%1\n").arg(n);
        dir.createFile("back/Two/w.m2p", QByteArray(900, 'w'), Written);
        WindowTest::WriteRecorderRegistry(dir);
        dir.createFile("Tolmaris.ini", Cp932Crlf("[Drives]\nD:=" + dir.filePath("mnt") +
                                                 "\n[Setting]\nAutoUpdateTime=0\nExprolerPath=D:\\\n"
                                                 "[MTVFolders]\nD:\\Archive=Archive\n" +
                                                 data));
    }

    QString Error() const { return m_error; }

    // Holds the calls named (holdfs's words) from now on.
    void Hold(const QString& words)
    {
        QFile::remove(fs->Control() + QStringLiteral(".held"));
        fs->Hold(words);
    }
    void Release() { fs->Release(); }

    // Where a file of D: is on the share's disk.
    QString Host(const QString& windowsPath) const
    {
        return dir.filePath(QStringLiteral("back/") + windowsPath.mid(3).replace(u'\\', u'/'));
    }
    bool OnDisk(const QString& windowsPath) const { return QFileInfo::exists(Host(windowsPath)); }

    // The recordings of the recording folders as the disk has them, with the facts learned of
    // each, sorted; a file the renames left under its old name in the data file is looked for
    // there under that name.
    QStringList DiskFacts(const QHash<QString, QString>& stillNamed = {}) const
    {
        QStringList facts;
        for (const RecordingFolder& folder : RecordingFolders) {
            const QDir at(dir.filePath(QStringLiteral("back/") + folder.host));
            for (const QString& name : at.entryList(QDir::Files)) {
                const QString path = JoinPath(folder.windows, name);
                facts << stillNamed.value(path, path) +
                             m_learned.value(Inode(at.filePath(name)), QStringLiteral(" a file never made"));
            }
        }
        facts.sort();
        return facts;
    }

    // The names a folder of D: has on the disk now.
    QStringList Names(const QString& windowsFolder) const
    {
        return QDir(Host(windowsFolder)).entryList(QDir::Files);
    }

    TestDir dir;
    std::optional<HoldMount> fs;

  private:
    QString m_error;
    QHash<quint64, QString> m_learned;
};

// The window over a session of its own, loaded and shown, as a start of the program finds the
// data file; messages are collected instead of shown.
TestMain Open(QStringList& messages)
{
    auto w = MakeMain(fmMain::Start::Plain, AppSession::DiskThreads::None);
    w->findChild<FileCommands*>()->ShowMsg = [&messages](const QString& text, qint32) {
        messages << text;
        return 1;
    };
    w->SetEndProgram({});
    w->Form_Load();
    w->clsDTree()->failureMessage = [&messages](const QString& text) { messages << text; };
    w->show();
    static_cast<void>(QTest::qWaitForWindowExposed(w.get()));
    return w;
}

// No refresh or listing runs, every call started has its answer and every drive answers, and it
// stays so for a moment.
[[nodiscard]] bool Quiet(fmMain& w, const platform::DiskCalls& calls)
{
    const auto quiet = [&] {
        return w.Engine().Idle() && !w.Listing()->InListFill() && calls.InFlight() == 0 &&
               calls.NotAnswering().isEmpty();
    };
    if (!QTest::qWaitFor(quiet, 20000)) return false;
    QTest::qWait(300);
    return QTest::qWaitFor(quiet, 20000);
}

// The records the data file holds, as Facts gives them, sorted.
QStringList SavedFacts()
{
    ClassPref3 saved;
    if (!saved.Load(platform::ProgramFolder() + QStringLiteral("\\Tolmaris.ini"))) return {"no data file"};
    QStringList facts;
    const int count = saved.GetText(QStringLiteral("DATA"), QStringLiteral("Count"), QString()).toInt();
    for (int i = 0; i < count; ++i) {
        VideoRec rec;
        const QString line = saved.GetText(QStringLiteral("DATA"), QString::number(i), QString());
        facts << (Catalogue::ParseDataLine(line, rec) ? Facts(rec) : QStringLiteral("unreadable: ") + line);
    }
    facts.sort();
    return facts;
}

// The records a close would save now.
QStringList CatalogueFacts(fmMain& w)
{
    QStringList facts;
    for (const VideoRec& rec : std::as_const(w.Engine().Records.Items))
        if (!rec.Missing && !rec.Forgotten) facts << Facts(rec);
    facts.sort();
    return facts;
}

QString Compared(const QStringList& found, const QStringList& expected)
{
    QStringList extra, lacking;
    for (const QString& f : found)
        if (!expected.contains(f)) extra << f;
    for (const QString& e : expected)
        if (!found.contains(e)) lacking << e;
    return QStringLiteral("\n  recorded, not on the disk: %1\n  on the disk, not recorded: %2")
        .arg(extra.join(QStringLiteral("; ")), lacking.join(QStringLiteral("; ")));
}

void Click(QTreeWidget* tree, QTreeWidgetItem* item)
{
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

quint32 Seed()
{
    bool ok = false;
    const quint32 given = qEnvironmentVariable("TOLMARIS_RANDOM_SEED").toUInt(&ok);
    if (ok) return given;
    return quint32(QDateTime::currentMSecsSinceEpoch()) ^ quint32(::getpid() << 16);
}

// One run of the user's steps on a window, with what a check needs to know of them.
class Steps
{
  public:
    Steps(QRandomGenerator& random, RandomShare& share, QStringList& journal)
        : m_random(random), m_share(share), m_journal(journal)
    {
    }

    // The paths deleted from the window since the last start.
    QStringList Deleted() const { return m_deleted; }
    void NewSession() { m_deleted.clear(); }
    // The disk made the rename asked for: the file now named to is the one that was named from
    // when it was asked (another rename may have taken from's name away, and this one failed).
    bool Made(const QString& from, const QString& to) const
    {
        const quint64 file = m_renamed.value(from + u'\t' + to);
        return file != 0 && Inode(m_share.Host(to)) == file && !m_share.OnDisk(from);
    }

    void Take(fmMain& w, const QString& number)
    {
        QString step = number + u' ';
        // Some calls of the step, or of those still under way, wait for a while; some longer
        // than the patience.
        if (m_random.bounded(100) < 45) {
            static const QStringList Ops{"getattr", "readdir", "rename",
                                         "unlink",  "statfs",  "getattr readdir"};
            static const QStringList Under{"", " under=/Video", " under=/Archive"};
            static const QStringList Seconds{"0.15", "0.3", "0.5", "0.8", "1.2"};
            const QString words = Ops.at(m_random.bounded(Ops.size())) +
                                  Under.at(m_random.bounded(Under.size())) + QStringLiteral(" seconds=") +
                                  Seconds.at(m_random.bounded(Seconds.size()));
            m_share.Hold(words);
            step += QStringLiteral("hold '%1'; ").arg(words);
        }
        const int pick = m_random.bounded(100);
        if (pick < 12)
            step += Update(w);
        else if (pick < 22)
            step += TimerRefresh(w);
        else if (pick < 36)
            step += ChangeTab(w);
        else if (pick < 50)
            step += Browse(w);
        else if (pick < 60)
            step += ClickNode(w);
        else if (pick < 82)
            step += Rename(w);
        else if (pick < 87)
            step += Delete(w);
        else
            step += QStringLiteral("wait");
        m_journal << QStringLiteral("%1 (tab %2, %3 rows)")
                         .arg(step)
                         .arg(w.SSTab1()->Tab())
                         .arg(w.ListView1()->RowCount());
        QTest::qWait(m_random.bounded(step.endsWith(u"wait") ? 700 : 250));
    }

    // The window closes right after a command whose call the share holds.
    void CommandHeldAtClose(fmMain& w, const QString& number)
    {
        const bool rename = m_random.bounded(4) != 0;
        static const QStringList Seconds{"0.3", "0.8", "1.2"};
        const QString words =
            QStringLiteral("%1 seconds=%2")
                .arg(rename ? "rename" : "unlink", Seconds.at(m_random.bounded(Seconds.size())));
        m_share.Hold(words);
        m_journal << QStringLiteral("%1 hold '%2'; %3").arg(number, words, rename ? Rename(w) : Delete(w));
    }

  private:
    QString ToTab(fmMain& w, int tab)
    {
        if (w.SSTab1()->Tab() == tab) return QString();
        w.SSTab1()->SetTab(tab);
        QTest::qWait(20);
        return QStringLiteral("tab %1, ").arg(tab);
    }

    QString Update(fmMain& w)
    {
        w.mnuView_Update_Click();
        return QStringLiteral("F5");
    }

    QString TimerRefresh(fmMain& w)
    {
        // The timer refreshes on the recording tab only.
        if (w.SSTab1()->Tab() != 0) return QStringLiteral("timer (not on the recording tab)");
        w.Engine().UpdateAll(false);
        return QStringLiteral("timer refresh");
    }

    QString ChangeTab(fmMain& w)
    {
        const int tab = m_random.bounded(3);
        w.SSTab1()->SetTab(tab);
        return QStringLiteral("tab %1").arg(tab);
    }

    QString Browse(fmMain& w)
    {
        QString step = ToTab(w, 1);
        static const QStringList Keys{"D:\\Video\\",   "D:\\Archive\\", "D:\\Video\\",
                                      "D:\\Archive\\", "D:\\Two\\",     "D:\\"};
        const QString key = Keys.at(m_random.bounded(Keys.size()));
        DriveTree* tree = w.SSTab1()->TreeView2();
        QTreeWidgetItem* node = w.clsDTree() ? w.clsDTree()->NodeOfKey(key) : nullptr;
        // A tab change during a refresh waits: the tree is not shown yet.
        if (!node || !tree->isVisible()) return step + QStringLiteral("no drive tree for ") + key;
        Click(tree, node);
        return step + QStringLiteral("browse ") + key;
    }

    QString ClickNode(fmMain& w)
    {
        const QString step = ToTab(w, 0);
        RecordingTree* tree = w.SSTab1()->TreeView1();
        if (!tree->isVisible() || tree->topLevelItemCount() == 0)
            return step + QStringLiteral("no recording tree");
        QTreeWidgetItem* root = tree->topLevelItem(0);
        const int i = m_random.bounded(root->childCount() + 1);
        QTreeWidgetItem* node = i == 0 ? root : root->child(i - 1);
        Click(tree, node);
        return step + QStringLiteral("node '%1'").arg(RecordingTree::KeyOf(node));
    }

    QString Rename(fmMain& w)
    {
        FileListView* list = w.ListView1();
        if (list->RowCount() == 0) return QStringLiteral("rename: no row");
        const int row = m_random.bounded(list->RowCount());
        const int tag = list->RecordAt(row);
        const QString path = w.Engine().PathOfRecord(tag);
        // Now and then the name of another file of the folder, which the disk refuses.
        QString typed = QStringLiteral("n%1").arg(++m_renames);
        const QStringList siblings = m_share.Names(list->CellText(row, 6));
        if (m_random.bounded(6) == 0 && !siblings.isEmpty())
            typed = QFileInfo(siblings.at(m_random.bounded(siblings.size()))).completeBaseName();
        const QString to = path.left(path.lastIndexOf(u'\\') + 1) + typed + u'.' + QFileInfo(path).suffix();
        m_renamed.insert(path + u'\t' + to, Inode(m_share.Host(path)));
        w.findChild<FileCommands*>()->ListView1_AfterLabelEdit(tag, typed, path);
        return QStringLiteral("rename %1 to %2").arg(path, typed);
    }

    QString Delete(fmMain& w)
    {
        FileListView* list = w.ListView1();
        if (list->RowCount() == 0) return QStringLiteral("delete: no row");
        const int row = m_random.bounded(list->RowCount());
        const QString path = JoinPath(list->CellText(row, 6), list->CellText(row, 0));
        list->DeselectAll();
        list->SetRowSelected(row, true);
        list->SetCurrentRow(row);
        w.mnuExec_Delete_Click();
        m_deleted << path;
        return QStringLiteral("delete ") + path;
    }

    QRandomGenerator& m_random;
    RandomShare& m_share;
    QStringList& m_journal;
    QStringList m_deleted;
    QHash<QString, quint64> m_renamed; // "from\tto" -> the file from named
    int m_renames = 0;
};

} // namespace

// The steps are told only when a check fails, and to the log: a failure message is cut short.
#define CHECK(condition, what)                                                                               \
    do {                                                                                                     \
        if (!(condition)) QFAIL(told(what).constData());                                                     \
    } while (false)

// Refreshes, browsing, tab changes, renames, deletes and closes in a random order, over a share
// that holds some of its calls for a while, some longer than the patience: at every close the
// data file agrees with the disk, up to what the program could not know yet, and after the next
// start's refresh wholly; what was learned of a recording follows it through its renames; the
// file list's model keeps its contract throughout. TOLMARIS_RANDOM_SEED=N runs the steps of a
// seed again (their timing is the machine's).
class TestHeldShareRandom final : public QObject
{
    Q_OBJECT

  private slots:
    void cleanup() { WindowTest::Reset(); }
    void randomStepsKeepTheDataFileInLineWithTheDisk();
};

void TestHeldShareRandom::randomStepsKeepTheDataFileInLineWithTheDisk()
{
    const quint32 seed = Seed();
    const QString seedText = QStringLiteral("TOLMARIS_RANDOM_SEED=%1").arg(seed);
    qInfo("%s", qPrintable(seedText));
    QRandomGenerator random(seed);
    RandomShare share;
    if (!share.Error().isEmpty()) QSKIP(qPrintable(share.Error()));
    platform::DiskCalls calls(std::chrono::milliseconds(400));
    QStringList journal;
    const auto told = [&](const QString& what) {
        qInfo("the steps of %s:", qPrintable(seedText));
        for (const QString& step : std::as_const(journal))
            qInfo("  %s", qPrintable(step));
        return (seedText + u' ' + what).toLocal8Bit();
    };
    Steps steps(random, share, journal);

    constexpr int Sessions = 8;
    // The last start takes no step: what the closes before left open is settled by then.
    for (int session = 0; session <= Sessions; ++session) {
        WindowTest::LoadProgramFolder(share.dir.path());
        QStringList messages;
        auto w = Open(messages);
        std::optional<QAbstractItemModelTester> rows, shown;
        rows.emplace(w->ListView1()->Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        shown.emplace(w->ListView1()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        journal << QStringLiteral("start %1 (tab %2)").arg(session).arg(w->SSTab1()->Tab());

        // A start on another tab does not refresh: the recording tab does.
        CHECK(Quiet(*w, calls), "the start never settled");
        if (w->SSTab1()->Tab() != 0) {
            w->SSTab1()->SetTab(0);
            w->mnuView_Update_Click();
            CHECK(Quiet(*w, calls), "the refresh after the start never settled");
        }
        CHECK(CatalogueFacts(*w) == share.DiskFacts(),
              (QStringLiteral("after the start's refresh the catalogue does not agree with the disk") +
               Compared(CatalogueFacts(*w), share.DiskFacts())));
        CHECK(!QTest::currentTestFailed(), "the file list's model broke its contract");

        const bool last = session == Sessions;
        steps.NewSession();
        const int count = last ? 0 : 10 + random.bounded(7);
        for (int i = 0; i < count; ++i) {
            steps.Take(*w, QStringLiteral("%1.%2").arg(session).arg(i));
            CHECK(!QTest::currentTestFailed(), "the file list's model broke its contract");
        }

        if (!last && random.bounded(2) == 0)
            steps.CommandHeldAtClose(*w, QStringLiteral("%1.%2").arg(session).arg(count));
        // As at the program's end: the window saves and goes, and nothing waits for its answers.
        w->close();
        CHECK(!w->isVisible(), "the window did not close");
        journal << QStringLiteral("close %1 with %2 calls under way").arg(session).arg(calls.InFlight());
        shown.reset();
        rows.reset();
        w.reset();
        share.Release();
        CHECK(QTest::qWaitFor([&] { return calls.InFlight() == 0 && calls.NotAnswering().isEmpty(); }, 20000),
              ("the share never answered"));

        // A rename the disk made after the close is still under its old name in the data file,
        // kept in the file of renames under way for the next start; a delete answered after the
        // close leaves its record, which the next refresh finds gone.
        QHash<QString, QString> stillNamed;
        for (const InFlight::Rename& r : InFlight::Pending())
            if (steps.Made(r.from, r.to)) stillNamed.insert(r.to, r.from);
        QStringList saved = SavedFacts();
        saved.removeIf([&](const QString& f) {
            return steps.Deleted().contains(PathOf(f)) && !share.OnDisk(PathOf(f));
        });
        const QStringList expected = share.DiskFacts(stillNamed);
        CHECK(saved == expected,
              (QStringLiteral("the data file saved at close %1 does not agree with the disk").arg(session) +
               Compared(saved, expected)));
    }
    CHECK(InFlight::Pending().isEmpty(), "renames are still under way after the last start");
}

QTEST_MAIN(TestHeldShareRandom)
#include "test_heldshare_random.moc"
