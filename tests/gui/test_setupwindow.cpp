// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/fmsetup.h"
#include "fakedesktop.h"
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "holdmount.h"
#include "mainwindow/filelistview.h"
#include "mainwindow/fmmain.h"
#include "mainwindow/mainmenu.h"
#include "mainwindow/statuspanels.h"
#include "platform/desktopassociations.h"
#include "players/playback.h"
#include "testdir.h"
#include "windowtest.h"
#include "testmain.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {

// A registry export in the text format, naming a recording directory D:\Video and an install path
// D:\MTV1000 with a log folder below it; the tests expect both mapped onto media/pc.
const QString Export = QStringLiteral(R"(Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Canopus\MTV1000\TVRUTIL\Scheduler]
"directory"="D:\\Video"

[HKEY_LOCAL_MACHINE\SOFTWARE\Canopus\MTV1000]
"Path"="D:\\MTV1000"
"savePath"="D:\\MTV1000\\Log"
)");

// The desktop's data and configuration of the whole run: the system's MIME database, which
// does not know ".m2p", and a stand-in player that is the default for video/mpeg.
const struct DesktopFixture
{
    // The folder has to live for the whole run, because the XDG variables below point into it.
    QTemporaryDir dir;
    DesktopFixture()
    {
        const QString root = dir.path();
        QDir().mkpath(root + "/data/applications");
        QDir().mkpath(root + "/config");
        QFile entry(root + "/data/applications/standin.desktop");
        if (entry.open(QIODevice::WriteOnly))
            entry.write("[Desktop Entry]\nType=Application\nName=Stand-in\nName[ja]=代役\n"
                        "Exec=/opt/standin/play --fs %f\nMimeType=video/mpeg;\n");
        QFile other(root + "/data/applications/other.desktop");
        if (other.open(QIODevice::WriteOnly))
            other.write(
                "[Desktop Entry]\nType=Application\nName=Other\nExec=other %U\nMimeType=video/mpeg;\n");
        QFile list(root + "/config/mimeapps.list");
        if (list.open(QIODevice::WriteOnly))
            list.write("[Default Applications]\nvideo/mpeg=standin.desktop\n");
        // These are set during static initialisation, before QTEST_MAIN builds the application.
        // The data and config homes supply the two entries and the default list that picks standin
        // for video/mpeg, and an empty XDG_CURRENT_DESKTOP means no desktop-specific default list
        // applies.
        qputenv("XDG_DATA_HOME", (root + "/data").toUtf8());
        qputenv("XDG_DATA_DIRS", "/usr/share");
        qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", (root + "/config").toUtf8());
        qputenv("XDG_CURRENT_DESKTOP", "");
    }
} g_desktop;

// A fresh program folder "home", and a capture PC's disk "media/pc" with its export beside it.
struct Fresh : WindowTest::Scope
{
    TestDir dir;
    Fresh()
    {
        // Two recordings and a log make media/pc look like a capture PC, while media/photos holds
        // nothing of the kind.
        dir.createFile("media/pc/Video/a.mpg", QByteArray(1000, 'a'));
        dir.createFile("media/pc/Video/b.m2p", QByteArray(1000, 'b'));
        dir.createFile("media/pc/MTV1000/Log/TVRMANRC.Log");
        dir.mkdir("media/photos");
        dir.createFile("capture.reg", Crlf(Export));
        dir.mkdir("home");
        WindowTest::LoadProgramFolder(dir.filePath("home"));
    }
    // mountsFile names a file that is never created, so in most tests the mounts come only from
    // scanning "media". The deadline bounds each check and defaults to 3 s.
    fmSetup::Sources Sources(std::chrono::milliseconds deadline = std::chrono::seconds(3)) const
    {
        fmSetup::Sources sources;
        sources.mountsFile = dir.filePath("no-mounts");
        sources.mountParents = {dir.filePath("media")};
        sources.deadline = deadline;
        return sources;
    }
    // Stays empty until OK writes the data file, which badInputIsToldAndChangesNothing depends on.
    QByteArray DataFile() const { return dir.read("home/Tolmaris.ini"); }
};

template <class T> T* Child(QWidget* w, const char* name)
{
    return w->findChild<T*>(QString::fromLatin1(name));
}

QString State(const fmSetup& setup, int row)
{
    // Column 2 of the drive table holds each row's check result.
    return Child<QTableWidget>(const_cast<fmSetup*>(&setup), "TblDrives")->item(row, 2)->text();
}

void Drop(QWidget* target, const QString& path)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A drop is only worth sending once the enter event was accepted; a failure here returns from
    // this helper only.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

} // namespace

// The set-up window: drives, the settings export and a player, checked on its worker.
class TestSetupWindow final : public QObject
{
    Q_OBJECT

  private slots:
    void cleanup()
    {
        // Clearing the chooser after every test keeps a lambda that captured a finished test's
        // locals from being called later.
        fmSetup::TestChooser() = nullptr;
        WindowTest::Reset();
    }
    void offersTheMountTakesTheExportAndWritesOnOk();
    void badInputIsToldAndChangesNothing();
    void aShareThatHangsShowsNoAnswer();
    void opensByItselfFromTheHintAndFromTheMenu();
    void entryZeroPlaysWithTheDesktopsDefault();
    void keepsAPlayerOfTheUsersOwn();
};

void TestSetupWindow::offersTheMountTakesTheExportAndWritesOnOk()
{
    Fresh fresh;
    fmSetup setup(nullptr, fresh.Sources());
    setup.show();
    auto* mounts = Child<QListWidget>(&setup, "LstMounts");
    // The folder of photos is no capture PC's.
    QTRY_COMPARE(setup.PendingChecks(), 0);
    QCOMPARE(mounts->count(), 1);
    QCOMPARE(mounts->item(0)->text(),
             fresh.dir.filePath("media/pc") + QStringLiteral(" — 録画 2 本、録画ログ"));
    auto* recording = Child<QLabel>(&setup, "LblRecording");
    // The recording folder stays unknown until an export is given.
    QCOMPARE(recording->text(), QStringLiteral("まだ分かりません"));

    QTest::mouseClick(Child<QPushButton>(&setup, "CmdMountUse"), Qt::LeftButton);
    auto* drives = Child<QTableWidget>(&setup, "TblDrives");
    QCOMPARE(drives->rowCount(), 1);
    QCOMPARE(drives->item(0, 0)->text(), QStringLiteral("D:"));
    // The state text fills in asynchronously and starts with "readable" plus the free space.
    QTRY_VERIFY(State(setup, 0).startsWith(QStringLiteral("読めます (空き ")));

    Drop(&setup, fresh.dir.filePath("capture.reg"));
    const QString mapped = QStringLiteral("D:\\Video → ") + fresh.dir.filePath("media/pc/Video");
    QTRY_COMPARE(recording->text(), mapped);
    QTRY_COMPARE(Child<QLabel>(&setup, "LblInstall")->text(),
                 QStringLiteral("D:\\MTV1000 → ") + fresh.dir.filePath("media/pc/MTV1000"));
    QCOMPARE(Child<QLabel>(&setup, "LblQuality")->text(), QStringLiteral("設定ファイルにありません"));
    auto* player = Child<QComboBox>(&setup, "CboPlayer");
    QTRY_COMPARE(player->currentText(), QStringLiteral("代役 (既定)"));
    QCOMPARE(player->count(), 2);

    QTest::mouseClick(Child<QPushButton>(&setup, "CmdOK"), Qt::LeftButton);
    QCOMPARE(setup.result(), int(QDialog::Accepted));
    // OK copies the export byte for byte into home/Registry and writes D: for the mount.
    QCOMPARE(fresh.dir.read("home/Registry/capture.reg"), Crlf(Export));
    ClassPref3 saved;
    QVERIFY(saved.LoadFromBytes(fresh.DataFile()));
    QCOMPARE(saved.GetText("Drives", "D:"), fresh.dir.filePath("media/pc"));
    // Entry 0 already plays with the default for video/mpeg: it becomes the default player.
    QCOMPARE(saved.GetText("Player", "Checked"), QStringLiteral("0"));
}

void TestSetupWindow::badInputIsToldAndChangesNothing()
{
    Fresh fresh;
    // A UTF-16 byte order mark followed by an odd number of bytes.
    QByteArray odd = QByteArray("\xFF\xFE", 2) + QByteArray("W\0i\0n\0", 6);
    odd.append('\x0d');
    // A fixed pattern of bytes (0, 31, 62, ...) that no export could start with.
    QByteArray random(2048, '\0');
    for (int i = 0; i < random.size(); ++i)
        random[i] = char(i * 31 % 256);
    const struct
    {
        const char* file;
        QByteArray content;
        const char* told;
    } exports[] = {
        {"empty.reg", QByteArray(), "empty.reg は使えません: 空のファイルです。"},
        {"random.bin", random,
         "random.bin は使えません: レジストリの書き出しファイル (.reg) ではありません。"},
        {"odd.reg", odd, "odd.reg は使えません: UTF-16 のファイルが途中で切れています (長さが奇数)。"},
        {"other.reg", Crlf("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Other]\n\"a\"=\"b\"\n"),
         "other.reg は使えません: キャプチャソフトの設定 (Software\\Canopus\\MTV1000 など) "
         "が含まれていません。"},
    };
    fmSetup setup(nullptr, fresh.Sources());
    setup.show();
    auto* problem = Child<QLabel>(&setup, "LblRegistryProblem");
    for (const auto& e : exports) {
        fresh.dir.createFile(e.file, e.content);
        // A drop of a file that is not a folder is taken as an export whatever its name.
        Drop(&setup, fresh.dir.filePath(e.file));
        // Each refusal names the file and its reason, and leaves the recording label and the drive
        // table untouched.
        QTRY_COMPARE(problem->text(), QString::fromUtf8(e.told));
        QCOMPARE(Child<QLabel>(&setup, "LblRecording")->text(), QStringLiteral("まだ分かりません"));
        QCOMPARE(Child<QTableWidget>(&setup, "TblDrives")->rowCount(), 0);
    }

    // Tables that OK refuses, each with its reason; nothing is written.
    auto* drives = Child<QTableWidget>(&setup, "TblDrives");
    auto* told = Child<QLabel>(&setup, "LblProblem");
    const QString unreadable = fresh.dir.mkdir("locked");
    // With no permissions at all, the folder cannot be read by an ordinary user.
    QFile::setPermissions(unreadable, QFileDevice::Permissions());
    const struct
    {
        QString drive, folder;
        QString told;
    } tables[] = {
        {"d:", fresh.dir.filePath("media/photos"), QStringLiteral("ドライブ D: が 2 回あります。")},
        {"E:", fresh.dir.filePath("missing"),
         QStringLiteral("ドライブ E: のフォルダ %1: フォルダがありません")
             .arg(fresh.dir.filePath("missing"))},
        {"E:", unreadable, QStringLiteral("ドライブ E: のフォルダ %1: 読み取れません").arg(unreadable)},
    };
    // The chooser stands in for the folder dialog and returns media/pc, giving a readable first
    // row.
    fmSetup::TestChooser() = [&](const QString&, bool) { return fresh.dir.filePath("media/pc"); };
    QTest::mouseClick(Child<QPushButton>(&setup, "CmdDriveAdd"), Qt::LeftButton);
    QTRY_VERIFY(State(setup, 0).startsWith(QStringLiteral("読めます")));
    for (const auto& t : tables) {
        if (t.folder == unreadable && ::geteuid() == 0) continue; // root reads anything
        // Dropping back to one row removes the previous case's second row, so each case starts
        // from D: alone.
        drives->setRowCount(1);
        fmSetup::TestChooser() = [&](const QString&, bool) { return t.folder; };
        QTest::mouseClick(Child<QPushButton>(&setup, "CmdDriveAdd"), Qt::LeftButton);
        drives->item(1, 0)->setText(t.drive);
        // OK checks the results, so the new row's check must finish first.
        QTRY_COMPARE(setup.PendingChecks(), 0);
        QTest::mouseClick(Child<QPushButton>(&setup, "CmdOK"), Qt::LeftButton);
        QCOMPARE(told->text(), t.told);
        QVERIFY(setup.isVisible());
    }
    // Permissions are restored so that the test folder can be removed afterwards.
    QFile::setPermissions(unreadable,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QTest::mouseClick(Child<QPushButton>(&setup, "CmdCancel"), Qt::LeftButton);
    QCOMPARE(setup.result(), int(QDialog::Rejected));
    // After refused OKs and a Cancel, there is no data file, no Registry folder and no saved
    // drive.
    QVERIFY(fresh.DataFile().isEmpty());
    QVERIFY(!QFileInfo::exists(fresh.dir.filePath("home/Registry")));
    QCOMPARE(AppPref().Keys(QStringLiteral("Drives")), QStringList());
}

void TestSetupWindow::aShareThatHangsShowsNoAnswer()
{
#ifndef HOLDFS
    QSKIP("the stalling file system was not built (libfuse3-dev is missing)");
#else
    Fresh fresh;
    HoldMount fs(fresh.dir, QStringLiteral(HOLDFS));
    if (!fs.Error().isEmpty()) QSKIP(qPrintable(fs.Error()));
    fresh.dir.createFile("back/Video/a.mpg", "a");
    // A mount table line that lists a cifs share at "mnt"; "none" does not exist, so the share is
    // the only candidate.
    fresh.dir.createFile("mounts", "pc " + QFile::encodeName(fresh.dir.filePath("mnt")) + " cifs rw 0 0\n");
    fmSetup::Sources sources = fresh.Sources(std::chrono::milliseconds(500));
    sources.mountsFile = fresh.dir.filePath("mounts");
    sources.mountParents = {fresh.dir.filePath("none")};
    // The share stalls these calls for 3 s, longer than the 500 ms deadline.
    fs.Hold(QStringLiteral("getattr readdir statfs seconds=3"));
    Heartbeat beat;
    fmSetup setup(nullptr, sources);
    setup.show();
    auto* mounts = Child<QListWidget>(&setup, "LstMounts");
    QTRY_COMPARE(mounts->count(), 1);
    QTRY_COMPARE(mounts->item(0)->text(), fresh.dir.filePath("mnt") + QStringLiteral(" — 応答なし"));
    setup.AddDriveFolder(fresh.dir.filePath("mnt"));
    QTRY_COMPARE(State(setup, 0), QStringLiteral("応答なし"));
    QTest::mouseClick(Child<QPushButton>(&setup, "CmdOK"), Qt::LeftButton);
    QCOMPARE(Child<QLabel>(&setup, "LblProblem")->text(),
             QStringLiteral("ドライブ D: のフォルダ %1 が応答しません。").arg(fresh.dir.filePath("mnt")));
    // The longest gap the heartbeat saw must stay under 400, so the stall never blocked the
    // window.
    QVERIFY2(beat.Longest() < 400, qPrintable(QString::number(beat.Longest())));
    // Once the share answers, so does the window.
    fs.Release();
    // Once released, a later check finds the one recording, within 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(mounts->item(0) && mounts->item(0)->text().contains(QStringLiteral("録画 1 本")),
                             10000);
#endif
}

void TestSetupWindow::opensByItselfFromTheHintAndFromTheMenu()
{
    Fresh fresh;
    auto w = MakeMain();
    w->Form_Load();
    w->show();
    // Panel 3 carries the hint while the setup is incomplete.
    QVERIFY(w->StatusBar1()->Text(3).startsWith(QStringLiteral("要設定: ")));
    w->ShowSetupIfNeeded();
    QVERIFY(w->Setup());
    QVERIFY(w->Setup()->isVisible());
    w->Setup()->reject();
    // Rejecting the window clears the main window's pointer, though not at once, so the test polls
    // for it.
    QTRY_VERIFY(!w->Setup());

    auto* hint = w->StatusBar1()->findChild<QLabel*>(QStringLiteral("StatusBar1_Panel3"));
    QTest::mouseClick(hint, Qt::LeftButton);
    QVERIFY(w->Setup());
    QPointer<fmSetup> first = w->Setup();
    w->Menus()->mnuTools_Setup->trigger();
    // The menu shows the window that is already open instead of making a second one.
    QCOMPARE(w->Setup(), first.data()); // one at a time
    QTRY_COMPARE(w->Setup()->PendingChecks(), 0);
    w->Setup()->close();
    QTRY_VERIFY(!w->Setup());
    w->close();

    // A ready setup: no window of its own accord, and the hint is gone.
    fresh.dir.createFile("home/Registry/capture.reg", Crlf(Export));
    fresh.dir.createFile("home/Tolmaris.ini", Crlf("[Drives]\nD:=" + fresh.dir.filePath("media/pc") + "\n"));
    WindowTest::LoadProgramFolder(fresh.dir.filePath("home"));
    auto ready = MakeMain();
    ready->Form_Load();
    ready->show();
    QCOMPARE(ready->StatusBar1()->Text(3), QString());
    ready->ShowSetupIfNeeded();
    QVERIFY(!ready->Setup());
    QCOMPARE(ready->ListView1()->RowCount(), 2);
    ready->close();
}

void TestSetupWindow::entryZeroPlaysWithTheDesktopsDefault()
{
    // The test depends on .m2p being unknown to the MIME database, so it is skipped where the
    // database knows it.
    if (!platform::DesktopAssociations::MimeTypeOfExtension(".m2p").isEmpty())
        QSKIP("this machine's MIME database knows .m2p");
    Fresh fresh;
    fresh.dir.createFile("home/Registry/capture.reg", Crlf(Export));
    fresh.dir.createFile("home/Tolmaris.ini", Crlf("[Drives]\nD:=" + fresh.dir.filePath("media/pc") + "\n"));
    WindowTest::LoadProgramFolder(fresh.dir.filePath("home"));
    FakeDesktop desktop;
    auto w = MakeMain();
    w->Form_Load();
    w->show();
    // The launcher's sleep is replaced with a no-op so that playing does not wait.
    w->Playing()->Launcher().sleep = [](int) {};
    FileListView* list = w->ListView1();
    QTRY_COMPARE(list->RowCount(), 2);
    for (int r = 0; r < list->RowCount(); ++r) {
        // Only b.m2p is selected, as the file of the unknown type.
        if (list->CellText(r, 0) != u"b.m2p") continue;
        list->SetRowSelected(r, true);
        list->SetCurrentRow(r);
    }
    w->PlayFile();
    QCOMPARE(desktop.starts.size(), 1);
    QCOMPARE(desktop.starts[0].program, QStringLiteral("/opt/standin/play"));
    QCOMPARE(desktop.starts[0].arguments,
             QStringList({QStringLiteral("--fs"), fresh.dir.filePath("media/pc/Video/b.m2p")}));
    w->close();
}

void TestSetupWindow::keepsAPlayerOfTheUsersOwn()
{
    Fresh fresh;
    // A player of the user's own is already the checked one.
    fresh.dir.createFile("home/Tolmaris.ini", Crlf("[Player]\nCount=2\n1=Mine,mine \"%1\"\nChecked=1\n"));
    WindowTest::LoadProgramFolder(fresh.dir.filePath("home"));
    fmSetup setup(nullptr, fresh.Sources());
    setup.show();
    QTRY_COMPARE(setup.PendingChecks(), 0);
    auto* player = Child<QComboBox>(&setup, "CboPlayer");
    QCOMPARE(player->currentText(), QStringLiteral("今のまま (Mine)"));
    // The desktop default is still offered, below the current choice.
    QVERIFY(player->findText(QStringLiteral("代役 (既定)")) > 0);
    QTest::mouseClick(Child<QPushButton>(&setup, "CmdOK"), Qt::LeftButton);
    QCOMPARE(setup.result(), int(QDialog::Accepted));
    ClassPref3 saved;
    QVERIFY(saved.LoadFromBytes(fresh.DataFile()));
    // OK keeps the user's player checked and adds no entry.
    QCOMPARE(saved.GetText("Player", "Checked"), QStringLiteral("1"));
    QCOMPARE(saved.GetText("Player", "Count"), QStringLiteral("2"));
}

QTEST_MAIN(TestSetupWindow)
#include "test_setupwindow.moc"
