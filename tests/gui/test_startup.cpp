// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/fmdde.h"
#include "app/startup.h"
#include "session/appsession.h"
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "mainwindow/filelistview.h"
#include "mainwindow/fmmain.h"
#include "trees/treetabs.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "testdir.h"
#include "windowtest.h"

#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include <csignal>

#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Builds the text of a .reg file that sets the "directory" value under one key to the given
// folder; backslashes are doubled because .reg string values escape them, so D:\Video is written
// as D:\\Video.
QString Registry(const QString& recordingFolder)
{
    QString folder = recordingFolder;
    folder.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    return QStringLiteral("Windows Registry Editor Version 5.00\n\n"
                          "[HKEY_CURRENT_USER\\Software\\Canopus\\MTV1000\\TVRUTIL\\Scheduler]\n"
                          "\"directory\"=\"%1\"\n")
        .arg(folder);
}

QString Binary()
{
    // The program binary is looked for one folder above the test binary; an empty result lets the
    // process-based tests skip instead of failing.
    const QString binary = QCoreApplication::applicationDirPath() + QStringLiteral("/../Tolmaris");
    return QFileInfo::exists(binary) ? binary : QString();
}

QProcessEnvironment ProgramEnvironment(const TestDir& dir)
{
    // Starts from the test's own environment and points the program's home at the test folder, so
    // the started program reads and writes only that folder's data file, and it runs without a
    // display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TOLMARIS_HOME", dir.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // As without a login session: the program picks its own runtime folder, quietly.
    env.remove("XDG_RUNTIME_DIR");
    return env;
}

// Names of the files renamed into place in a folder (each atomic save is one), in order.
class SaveWatch
{
  public:
    // IN_MOVED_TO reports names renamed into the folder, so plain writes are not seen; the
    // descriptor is non-blocking so Saves() returns at once when nothing is queued.
    explicit SaveWatch(const QString& folder)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          m_watch(inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_MOVED_TO))
    {
    }
    ~SaveWatch() { ::close(m_fd); }
    // Drains every queued event, so a later call reports only renames made since the previous
    // call.
    QStringList Saves()
    {
        QStringList names;
        // Aligned for inotify_event because records are read in place through reinterpret_cast.
        alignas(inotify_event) char buffer[8192];
        ssize_t n;
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            // Each record is a fixed header followed by len bytes of name, so the next record
            // starts sizeof(inotify_event) + len bytes on; len 0 carries no name and is skipped.
            for (char* p = buffer; p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                if (e->len) names << QString::fromUtf8(e->name);
                p += sizeof(inotify_event) + e->len;
            }
        }
        return names;
    }

  private:
    int m_fd;
    int m_watch;
};

} // namespace

class TestStartup final : public QObject
{
    Q_OBJECT

  private slots:
    // Runs after every test function, so one test's program state does not reach the next.
    void cleanup() { WindowTest::Reset(); }
    void migratesOldFolderList_data();
    void migratesOldFolderList();
    void keepsFormerRecordingFolder_data();
    void keepsFormerRecordingFolder();
    void backupFollowsCreateBackup_data();
    void backupFollowsCreateBackup();
    void unreadableDataFileIsKeptAsideWithTheBackup_data();
    void unreadableDataFileIsKeptAsideWithTheBackup();
    void eachFileIsWrittenOnceAndReadOnce();
    void drivesCannotMoveTheProgramsOwnFiles();
    void secondStartRaisesFirstAndLeavesDataFile();
    void screenshotLoadsRendersAndClosesNormally();
    void backupThatCannotBeWrittenIsToldOnce();
    void signalsCloseThroughTheClosingSteps_data();
    void signalsCloseThroughTheClosingSteps();
    void failedSaveAtClosingSaysWhereAndWhy();
    void aboutWindowOnlyHides();
};

void TestStartup::migratesOldFolderList_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QStringList>("moved");
    QTest::addColumn<QStringList>("kept");
    // Numbers up to count + 10 are probed; beyond that the key stays.
    QTest::newRow("count 2, entries 0 1 5")
        << "FolderCount=2\nFolders(0)=D:\\A\nFolders(1)=D:\\B\\\nFolders(5)=E:\\C\nFolders(13)=E:\\Far\n"
        << QStringList{"D:\\A", "D:\\B\\", "E:\\C"} << QStringList{"Folders(13)"};
    // Without FolderCount nothing is probed, so even Folders(0) is left where it is.
    QTest::newRow("no count: nothing moves") << "Folders(0)=D:\\A\n"
                                             << QStringList{} << QStringList{"Folders(0)"};
    // With the count at the int maximum, count + 10 does not fit in an int; the row expects the
    // probe still to reach Folders(7) and move it.
    QTest::newRow("damaged count") << "FolderCount=2147483647\nFolders(7)=D:\\A\n"
                                   << QStringList{"D:\\A"} << QStringList{};
}

void TestStartup::migratesOldFolderList()
{
    QFETCH(QString, setting);
    QFETCH(QStringList, moved);
    QFETCH(QStringList, kept);
    TestDir dir;
    dir.createFile("Tolmaris.ini", Crlf("\n[Setting]\n" + setting));
    WindowTest::UseProgramFolder(dir.path());
    AppPref().Load();

    AppSession::MigrateFolderList();

    ClassPref3& pref = AppPref();
    // FolderCount is removed in every row, including the row where nothing moves.
    QVERIFY(!pref.SearchSetting("Setting", "FolderCount"));
    QStringList folders;
    pref.GetSectionKeys("MTVFolders", folders);
    QCOMPARE(folders, moved);
    for (const QString& key : kept)
        QVERIFY2(pref.SearchSetting("Setting", key), qPrintable(key));
    if (!moved.isEmpty())
        QCOMPARE(pref.GetText("MTVFolders", "D:\\B\\", "-"), moved.contains("D:\\B\\") ? "B" : "-");
}

void TestStartup::keepsFormerRecordingFolder_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("mtvFolders");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("unchanged, other letter case") << "d:\\VIDEO\\schedule"
                                                  << "" << QStringList{};
    QTest::newRow("changed: the remembered folder stays") << "D:\\Old\\Schedule"
                                                          << "" << QStringList{"D:\\Old\\Schedule"};
    QTest::newRow("changed, already listed") << "D:\\Old\\Schedule"
                                             << "D:\\Old\\Schedule=Schedule\n"
                                             << QStringList{"D:\\Old\\Schedule"};
    QTest::newRow("nothing stored") << ""
                                    << "" << QStringList{};
}

void TestStartup::keepsFormerRecordingFolder()
{
    QFETCH(QString, stored);
    QFETCH(QString, mtvFolders);
    QFETCH(QStringList, expected);
    TestDir dir;
    // The registry names D:\Video as the folder the stored setting is compared against.
    dir.createFile("Registry/capture.reg", Crlf(Registry("D:\\Video")));
    dir.createFile("Tolmaris.ini",
                   Cp932Crlf("\n[Setting]\n予約録画フォルダ=" + stored + "\n\n[MTVFolders]\n" + mtvFolders));
    WindowTest::UseProgramFolder(dir.path());
    AppPref().Load();

    AppSession::CheckRecordingFolder();

    QStringList folders;
    AppPref().GetSectionKeys("MTVFolders", folders);
    // The first row stores the same folder in other letter case and expects no entry, so the
    // comparison ignores case; the third row expects exactly one entry, so an already listed
    // folder is not added twice.
    QCOMPARE(folders, expected);
    for (const QString& folder : expected)
        QCOMPARE(AppPref().GetText("MTVFolders", folder), QStringLiteral("Schedule"));
}

void TestStartup::backupFollowsCreateBackup_data()
{
    QTest::addColumn<QString>("createBackup");
    QTest::addColumn<bool>("written");
    // A missing key counts as on, while a value that is not a number counts as off.
    QTest::newRow("default") << "" << true;
    QTest::newRow("1") << "CreateBackup=1\n" << true;
    QTest::newRow("0") << "CreateBackup=0\n" << false;
    QTest::newRow("not a number") << "CreateBackup=yes\n" << false;
}

void TestStartup::backupFollowsCreateBackup()
{
    QFETCH(QString, createBackup);
    QFETCH(bool, written);
    TestDir dir;
    // Tab 1 is current, so no refresh writes the backup as well.
    dir.createFile("Tolmaris.ini", Crlf("\n[Setting]\nSSTab=1\n" + createBackup + "\n[Debug]\nUpdate1=1\n"));
    WindowTest::UseProgramFolder(dir.path());

    AppSession session(AppSession::DiskThreads::None);
    Startup startup(session);
    // Main() returning Started means the main window exists and the start-up writes, including any
    // backup, have already happened.
    QCOMPARE(startup.Main({}), Startup::Result::Started);
    const QByteArray backup = dir.read("TolmarisBak.ini");
    QCOMPARE(!backup.isEmpty(), written);
    if (written) {
        // The backup leaves out the [Debug] section but keeps ordinary settings.
        QVERIFY(!backup.contains("[Debug]"));
        QVERIFY(backup.contains("SSTab=1"));
    }
    // Every test that starts the program in this process ends it through SetEndProgram({}) and
    // close(), so the closing steps run before the next test.
    startup.MainWindow()->SetEndProgram({});
    startup.MainWindow()->close();
}

void TestStartup::unreadableDataFileIsKeptAsideWithTheBackup_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("folder");
    // UTF-16 little-endian by hand: the byte-order mark, then each character's low byte before its
    // high byte.
    QByteArray utf16("\xFF\xFE");
    for (QChar c : QStringLiteral("\r\n[Setting]\r\nSSTab=1\r\nKeep=番組〜\r\n"))
        utf16 += char(c.unicode() & 0xFF), utf16 += char(c.unicode() >> 8);
    QTest::newRow("UTF-16 with byte-order mark: read") << utf16 << false;
    // The explicit length 11 is needed because the literal holds NUL bytes, which would otherwise
    // end it at the first byte.
    QTest::newRow("no section in it") << QByteArray("\x00\x01garbage\x02", 11) << false;
    // For this row the data file's place is taken by a non-empty folder, so the file cannot be
    // read at all.
    QTest::newRow("a folder") << QByteArray() << true;
}

void TestStartup::unreadableDataFileIsKeptAsideWithTheBackup()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, folder);
    TestDir dir;
    const QByteArray goodBackup = Crlf("\n[Setting]\nKeep=good\n");
    dir.createFile("TolmarisBak.ini", goodBackup);
    dir.createFile("d/Video/a.mpg", "x");
    // The recording folder is given as Z: followed by the test folder's path with slashes turned
    // to backslashes, so the first refresh has a.mpg to list.
    dir.createFile("Registry/capture.reg",
                   Crlf(Registry("Z:" + QString(dir.path()).replace('/', '\\') + "\\d\\Video")));
    if (folder)
        dir.mkdir("Tolmaris.ini/inside");
    else
        dir.createFile("Tolmaris.ini", content);
    WindowTest::UseProgramFolder(dir.path());

    AppSession session(AppSession::DiskThreads::None);
    Startup startup(session);
    QCOMPARE(startup.Main({}), Startup::Result::Started);
    // Only the UTF-16 row is readable; the other two must be set aside.
    const bool readable = content.startsWith("\xFF\xFE");
    // AllEntries rather than Files so that a folder set aside is counted too.
    const QStringList aside = QDir(dir.path()).entryList({"Tolmaris-unreadable-*.ini"}, QDir::AllEntries);
    QMessageBox* box = nullptr;
    // The message about the set-aside file is found as a visible top-level message box.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
    if (readable) {
        QCOMPARE(AppPref().GetText("Setting", "Keep"), QStringLiteral("番組〜"));
        QCOMPARE(startup.MainWindow()->SSTab1()->Tab(), 1);
        QVERIFY(aside.isEmpty());
        QVERIFY(!box);
    } else {
        QCOMPARE(aside.size(), 1);
        QVERIFY(box);
        // The message names the full path of the set-aside copy, and the copy holds the original
        // bytes or the original folder with its contents.
        QVERIFY(box->text().contains(dir.filePath(aside[0])));
        if (folder)
            QVERIFY(QFileInfo::exists(dir.filePath(aside[0] + "/inside")));
        else
            QCOMPARE(dir.read(aside[0]), content);
        box->close();
    }
    startup.MainWindow()->SetEndProgram({});
    startup.MainWindow()->close();
    ClassPref3 saved;
    // After closing, a loadable data file exists again in the program folder, even where a folder
    // had stood.
    QVERIFY(saved.Load(dir.filePath("Tolmaris.ini")));
    // The first refresh ran and closing saved; the backup of the good state was left alone.
    if (!readable)
        QCOMPARE(dir.read("TolmarisBak.ini"), goodBackup);
    else
        QVERIFY(dir.read("TolmarisBak.ini").contains("Keep=" + Cp932("番組") + "&#12316;"));
}

void TestStartup::eachFileIsWrittenOnceAndReadOnce()
{
    TestDir dir;
    dir.createFile("d/Video/a.mpg", "x");
    // The same drive-letter form as in the test above, so the refresh lists exactly one recording.
    const QString video = "Z:" + QString(dir.path()).replace('/', '\\') + "\\d\\Video";
    dir.createFile("Registry/capture.reg", Crlf(Registry(video)));
    // A migration, a changed recording folder and a "Debug" section: each changes the file.
    dir.createFile("Tolmaris.ini", Cp932Crlf("\n[Setting]\nFolderCount=1\nFolders(0)=D:\\A\n"
                                             "予約録画フォルダ=D:\\Old\\Schedule\n[Debug]\nUpdate1=1\n"));
    WindowTest::UseProgramFolder(dir.path());
    SaveWatch watch(dir.path());

    AppSession session(AppSession::DiskThreads::None);
    Startup startup(session);
    QCOMPARE(startup.Main({}), Startup::Result::Started);
    QVERIFY(startup.MainWindow()->ListView1()->RowCount() == 1); // the first refresh ran
    // Three changes at start still give one backup save and then one data file save, in that
    // order.
    QCOMPARE(watch.Saves(), QStringList({"TolmarisBak.ini", "Tolmaris.ini"}));
    QVERIFY(!dir.read("TolmarisBak.ini").contains("[Debug]"));
    const QByteArray saved = dir.read("Tolmaris.ini");
    // Folder entries are stored as path=last name; the migrated D:\A and the former recording
    // folder both appear, and the old count key is gone.
    QVERIFY(saved.contains("D:\\A=A"));
    QVERIFY(saved.contains("D:\\Old\\Schedule=Schedule"));
    QVERIFY(!saved.contains("FolderCount"));

    startup.MainWindow()->SetEndProgram({});
    startup.MainWindow()->close();
    // Closing saves the data file exactly once more and does not write the backup again.
    QCOMPARE(watch.Saves(), QStringList({"Tolmaris.ini"}));
}

void TestStartup::drivesCannotMoveTheProgramsOwnFiles()
{
    TestDir dir;
    const QString elsewhere = dir.mkdir("elsewhere");
    // The [Drives] section maps Z: to another folder; the checks below show the data file and
    // backup still go to the program folder.
    dir.createFile("Tolmaris.ini", Crlf("\n[Drives]\nZ:=" + elsewhere + "\n\n[Setting]\nSSTab=1\nKeep=me\n"));
    WindowTest::UseProgramFolder(dir.path());

    AppSession session(AppSession::DiskThreads::None);
    Startup startup(session);
    QCOMPARE(startup.Main({}), Startup::Result::Started);
    QCOMPARE(startup.MainWindow()->SSTab1()->Tab(), 1);
    QCOMPARE(AppPref().GetText("Setting", "Keep"), QStringLiteral("me"));
    startup.MainWindow()->SetEndProgram({});
    startup.MainWindow()->close();
    // Empties the drive map so the mapping does not carry into later tests.
    platform::SetDriveMap({});
    QVERIFY(dir.read("Tolmaris.ini").contains("Keep=me"));
    QVERIFY(dir.read("TolmarisBak.ini").contains("Keep=me"));
    QVERIFY(QDir(elsewhere).isEmpty());
}

void TestStartup::secondStartRaisesFirstAndLeavesDataFile()
{
    const QString binary = QCoreApplication::applicationDirPath() + QStringLiteral("/../Tolmaris");
    if (!QFileInfo::exists(binary)) QSKIP("the program is not built beside the tests");

    TestDir dir;
    // With CreateBackup=0 the first copy writes no backup, so any backup found later would come
    // from the second start.
    dir.createFile("Tolmaris.ini", Crlf("\n[Setting]\nSSTab=2\nCreateBackup=0\n"));
    WindowTest::UseProgramFolder(dir.path());
    AppSession session(AppSession::DiskThreads::None);
    Startup first(session);
    QCOMPARE(first.Main({}), Startup::Result::Started);
    fmMain* window = first.MainWindow();
    window->SetEndProgram({});
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Minimised so the test can see the second start raise the first window.
    window->showMinimized();
    QTRY_VERIFY(window->isMinimized());

    const QByteArray before = dir.read("Tolmaris.ini");
    QProcess second;
    second.setProcessEnvironment(ProgramEnvironment(dir));
    second.start(binary, {"some", "arguments"});
    QVERIFY(second.waitForStarted());
    // The second copy waits for the first to take its message, so the event loop must run.
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 30000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    const QByteArray said = second.readAllStandardError();
    // The second copy writes exactly one line to standard error and exits with 0.
    QCOMPARE(said.count('\n'), 1);
    QVERIFY2(said.contains("handed over to the running copy"), said.constData());
    QTRY_VERIFY(!window->isMinimized());
    // The data file is byte for byte unchanged and no backup was made, so the second copy touched
    // neither.
    QCOMPARE(dir.read("Tolmaris.ini"), before);
    QVERIFY(!QFileInfo::exists(dir.filePath("TolmarisBak.ini")));
    window->close();
}

void TestStartup::screenshotLoadsRendersAndClosesNormally()
{
    const QString binary = QCoreApplication::applicationDirPath() + QStringLiteral("/../Tolmaris");
    if (!QFileInfo::exists(binary)) QSKIP("the program is not built beside the tests");
    TestDir dir;
    // A value set before the run must survive the save made at closing.
    dir.createFile("Tolmaris.ini", Crlf("\n[Setting]\nTabWidth=2500\n"));
    QProcess run;
    run.setProcessEnvironment(ProgramEnvironment(dir));
    // The screenshot mode starts the program, writes the picture and closes on its own, which is
    // why only the exit is waited for.
    run.start(binary, {"--screenshot", dir.filePath("shot.png")});
    QVERIFY(run.waitForFinished(60000));
    QCOMPARE(run.exitCode(), 0);
    const QByteArray said = run.readAllStandardError();
    // The environment has no XDG_RUNTIME_DIR, and the program must not complain about that on
    // standard error.
    QVERIFY2(!said.contains("XDG_RUNTIME_DIR"), said.constData());
    QImage shot(dir.filePath("shot.png"));
    QVERIFY(!shot.isNull());
    // The inner window: the designed 9015 twips (601 pixels) are the outer width.
    QVERIFY(shot.width() > 580 && shot.width() <= 601);
    // Closed through the closing steps: the data file holds what they write.
    const QByteArray saved = dir.read("Tolmaris.ini");
    QVERIFY(saved.contains("TabWidth=2500\r\n"));
    // The window position and size are written at closing; the width 9015 matches the limit of 601
    // pixels checked above at 15 twips per pixel.
    QVERIFY(saved.contains("Main=1140,1920,9015,4230\r\n"));
}

void TestStartup::backupThatCannotBeWrittenIsToldOnce()
{
    const QString binary = Binary();
    if (binary.isEmpty()) QSKIP("the program is not built beside the tests");
    TestDir dir;
    dir.createFile("Tolmaris.ini", Crlf("\n[Setting]\nKeep=me\n"));
    // A folder in the backup's place: neither the start nor the first refresh can write it.
    dir.mkdir("TolmarisBak.ini");
    QProcess run;
    run.setProcessEnvironment(ProgramEnvironment(dir));
    run.start(binary, {"--screenshot", dir.filePath("shot.png")});
    QVERIFY(run.waitForFinished(60000));
    QCOMPARE(run.exitCode(), 0);
    const QString said = QString::fromUtf8(run.readAllStandardError());
    // The expected line names the full backup path followed by a colon and the reason.
    const QString line = "could not write the backup " + dir.filePath("TolmarisBak.ini") + ": ";
    // Both the start and the first refresh fail to write, yet the line must appear exactly once.
    QVERIFY2(said.count(line) == 1, qPrintable(said));
}

void TestStartup::signalsCloseThroughTheClosingSteps_data()
{
    QTest::addColumn<int>("number");
    // Each signal is expected to end the program through the same closing steps.
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestStartup::signalsCloseThroughTheClosingSteps()
{
    QFETCH(int, number);
    const QString binary = Binary();
    if (binary.isEmpty()) QSKIP("the program is not built beside the tests");
    TestDir dir;
    dir.createFile("Tolmaris.ini", Crlf("\n[Setting]\nSSTab=1\nKeep=me\n"));
    QProcess run;
    run.setProcessEnvironment(ProgramEnvironment(dir));
    run.start(binary, {});
    QVERIFY(run.waitForStarted());
    // The backup is written once the program handles the signals.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dir.filePath("TolmarisBak.ini")), 30000);
    // processId() is 0 once the process has ended, so a zero here means the program quit before
    // the signal was sent.
    const pid_t pid = pid_t(run.processId());
    QVERIFY2(pid > 0, "the program ended before it was asked to");
    ::kill(pid, number);
    QVERIFY(run.waitForFinished(30000));
    // A normal exit with code 0, not death by the signal, shows the signal was caught and turned
    // into a close.
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 0);
    const QByteArray saved = dir.read("Tolmaris.ini");
    QVERIFY(saved.contains("Keep=me"));
    QVERIFY2(saved.contains("Main="), saved.constData()); // written by the closing steps
}

void TestStartup::failedSaveAtClosingSaysWhereAndWhy()
{
    const QString binary = Binary();
    if (binary.isEmpty()) QSKIP("the program is not built beside the tests");
    TestDir dir;
    // The data file is written with CRLF line ends directly, with 200 keys that must survive a
    // failed save.
    QByteArray content = "\r\n[Setting]\r\nSSTab=1\r\n\r\n[Keep]\r\n";
    for (int i = 0; i < 200; ++i)
        content += "k" + QByteArray::number(i) + "=learned\r\n";
    dir.createFile("Tolmaris.ini", content);
    QProcess run;
    run.setProcessEnvironment(ProgramEnvironment(dir));
    // Room for the data file as it is (the backup at start), not for what closing adds to it.
    const rlim_t room = rlim_t(content.size() + 40);
    // Runs in the child before the program starts: with SIGXFSZ ignored, a write past RLIMIT_FSIZE
    // fails with an error instead of killing the process, so the program can report it.
    run.setChildProcessModifier([room] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{room, room};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    run.start(binary, {"--screenshot", dir.filePath("shot.png")});
    QVERIFY(run.waitForFinished(60000));
    QCOMPARE(run.exitCode(), 0);
    const QByteArray said = run.readAllStandardError();
    QVERIFY2(said.contains("could not save " + QFile::encodeName(dir.filePath("Tolmaris.ini")) + ": "),
             said.constData());
    // The failed save must leave the old file untouched.
    QCOMPARE(dir.read("Tolmaris.ini"), content);
    // Exactly one file name, hidden ones included, contains Tolmaris.ini, so no partly written
    // copy is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter("Tolmaris.ini").size(), 1);
}

void TestStartup::aboutWindowOnlyHides()
{
    fmDDE about;
    // The version shown is the one project() names, and nothing else holds it.
    QFile lists(TOLMARIS_SOURCE_DIR "/CMakeLists.txt");
    QVERIFY(lists.open(QIODevice::ReadOnly));
    const auto version = QRegularExpression(R"(project\(Tolmaris VERSION (\d+\.\d+\.\d+))")
                             .match(QString::fromUtf8(lists.readAll()))
                             .captured(1);
    QVERIFY(!version.isEmpty());
    const QString label = about.findChild<QLabel*>("Label1")->text();
    // The label starts with the program name, two spaces, the version and a blank line.
    QVERIFY2(label.startsWith("Tolmaris.Exe  " + version + "\n\n"), qPrintable(label));
    QVERIFY(about.findChild<QLabel*>("Licence")->text().contains("version 3 or later"));
    // The close button's caption and the window title are checked as fixed text.
    QCOMPARE(about.findChild<QPushButton*>("BtClose")->text(), QStringLiteral("閉じる"));
    QCOMPARE(about.windowTitle(), QStringLiteral("Tolmaris"));
    // The program's own icon, not a generic one.
    const QImage shown = about.findChild<QLabel*>("Image1")->pixmap().toImage();
    QVERIFY(!shown.isNull());
    QCOMPARE(shown.size(), QSize(32, 32));
    // At (27, 5) in the 32×32 icon the pixel must be strongly red with little green.
    const QColor mark = shown.pixelColor(27, 5); // the red recording mark, top right
    QVERIFY2(mark.red() > 180 && mark.green() < 110, qPrintable(mark.name()));
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    // close() only hides the window, so the same object can be shown again and closed with its
    // button.
    about.close();
    QVERIFY(!about.isVisible());
    about.show();
    QTest::mouseClick(about.findChild<QPushButton*>("BtClose"), Qt::LeftButton);
    QVERIFY(!about.isVisible());
}

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
