// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/systemdesktop.h"
#include "catalogue/celltexts.h"
#include "catalogue/videorec.h"
#include "fakedesktop.h"
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "foundation/module1.h"
#include "mainwindow/filelistview.h"
#include "mainwindow/fmmain.h"
#include "mainwindow/listmenu.h"
#include "mainwindow/mainmenu.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "players/fmplayeroption.h"
#include "players/playback.h"
#include "players/playermenus.h"
#include "testdir.h"
#include "windowtest.h"
#include "testmain.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// This registry export maps ".m2p" to a command whose program path is quoted and ends in "%1".
// Home writes it together with any extra keys a test passes.
const QString Association = QStringLiteral(R"([HKEY_CLASSES_ROOT\.m2p]
@="MTV.m2p"

[HKEY_CLASSES_ROOT\MTV.m2p\shell\open\command]
@="\"C:\\Program Files\\Player\\play.exe\" \"%1\""
)");

// The default player of most tests: a program on drive D:.
const QString PlayerSection =
    QStringLiteral("[Player]\nCount=2\n1=Mine,\"D:\\Tools\\play.exe\" \"%1\"\nChecked=1\n");

// A program folder with drive D:, the recorder's folder D:\Video holding "a b.mpg", and the
// association of ".m2p".
struct Home : WindowTest::Scope
{
    // The folder stands in for the program folder. Its "d" subfolder is what drive D: maps to.
    TestDir dir;

    // The files must exist before LoadProgramFolder reads the ini and registry. The settings text
    // follows the [Drives] line, so text without a header of its own continues the last section it
    // joins. For example, PlayerSection + "DefExecute=1" puts DefExecute under [Player].
    explicit Home(const QString& settings, const QString& registry = QString())
    {
        dir.mkdir("d/Video");
        dir.createFile("d/Video/a b.mpg", QByteArray(1000, 'a'));
        dir.createFile("d/Tools/play.exe");
        // Extra registry text is appended after the .m2p association, so tests add keys without
        // losing it.
        WindowTest::WriteRecorderRegistry(dir, Association + registry);
        dir.createFile("Tolmaris.ini", Crlf(QStringLiteral("\n[Drives]\nD:=") + dir.path() +
                                            QStringLiteral("/d\n") + settings));
        WindowTest::LoadProgramFolder(dir.path());
    }

    // Host turns a path under the fake drive into the real path. For example, "d/Tools/play.exe"
    // is what "D:\Tools\play.exe" reaches once mapped.
    QString Host(const QString& relative) const { return dir.filePath(relative); }
};

// The window loaded on the sample recorder folder, its one row current, its closing recorded.
struct Window
{
    TestMain w;
    bool ended = false;

    Window()
    {
        w = MakeMain();
        w->Form_Load();
        w->show();
        // Ending the program only sets ended, so a test can see whether play-and-quit closed the
        // window and when.
        w->SetEndProgram([this] { ended = true; });
        // Notices are collected instead of shown, and sleeping is skipped, so launching never
        // blocks the test.
        w->Playing()->Launcher().message = [this](const QString& text) { messages << text; };
        w->Playing()->Launcher().sleep = [](int) {};
    }
    // The end callback captures this. It is cleared before closing so that tearing the window down
    // does not call into the Window being destroyed.
    ~Window()
    {
        if (w && !ended) {
            w->SetEndProgram({});
            w->close();
        }
    }
    FileListView* List() const { return w->ListView1(); }
    // Only the first row whose column 0 matches is selected and made current. The result is false
    // when no row matches.
    bool SelectRow(const QString& name)
    {
        for (int r = 0; r < List()->RowCount(); ++r) {
            if (List()->CellText(r, 0) != name) continue;
            List()->SetRowSelected(r, true);
            List()->SetCurrentRow(r);
            return true;
        }
        return false;
    }
    QStringList messages;
};

// Hidden actions are skipped, so a menu that keeps a spare hidden slot shows only its real
// entries. A checked action gets a trailing "*".
QStringList Captions(const QList<QAction*>& items)
{
    QStringList captions;
    for (QAction* a : items) {
        if (a->isVisible()) captions << a->text() + (a->isChecked() ? QStringLiteral("*") : QString());
    }
    return captions;
}

// Passes the desktop's local-socket line to the real one; programs are only recorded.
class SocketDesktop final : public platform::Desktop
{
  public:
    // The previous desktop is put back in the destructor, so instances must end in the reverse
    // order of their creation.
    SocketDesktop() { m_previous = platform::SetDesktop(this); }
    ~SocketDesktop() override { platform::SetDesktop(m_previous); }
    // The program is recorded and success is reported, but no process is started.
    bool StartDetached(const QString& program, const QStringList&, QString*) override
    {
        started << program;
        return true;
    }
    bool OpenWithDefault(const QString&) override { return true; }
    bool ShowItems(const QStringList&) override { return true; }
    bool ShowItemProperties(const QStringList&) override { return true; }
    // Only this call reaches SystemDesktop, so a line really travels to a QLocalServer the test
    // listens on.
    bool PostLocalLine(const QString& socketName, const QByteArray& line) override
    {
        return m_real.PostLocalLine(socketName, line);
    }
    QStringList started;

  private:
    SystemDesktop m_real;
    platform::Desktop* m_previous = nullptr;
};

} // namespace

class TestPlayback final : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void doubleClickMarksPlayedAndStartsTheDefaultPlayer_data();
    void doubleClickMarksPlayedAndStartsTheDefaultPlayer();
    void associationAndMissingProgram();
    void folderEntryOnlyByPlayFileInABrowsedFolder();
    void playAndQuit_data();
    void playAndQuit();
    void remoteSwitchReachesTheLocalSocket();
    void menusFollowThePlayerSection();
    void addingAndEditingPlayers();
    void commandLookupAndDrops();
    void playerThatCannotStartLeavesTheMark();
    void programDialogShowsProgramsWithoutExtension();

  private:
    // This folder backs the XDG variables and TMPDIR for the whole run.
    TestDir m_desktopHome;
};

// QtTest runs this once before the first test, so the variables hold for every test below.
void TestPlayback::initTestCase()
{
    // No association installed on this machine may show through.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"})
        qputenv(name, m_desktopHome.path().toUtf8());
    // RCMan's socket name is fixed; keep it in a folder of this test.
    qputenv("TMPDIR", m_desktopHome.mkdir("tmp").toUtf8());
}

void TestPlayback::doubleClickMarksPlayedAndStartsTheDefaultPlayer_data()
{
    QTest::addColumn<QString>("shortDisp");
    QTest::addColumn<QString>("cell");
    // ShortDisp=0 gives the full status text in column 2, and 1 gives the shortened one.
    QTest::newRow("full") << "0"
                          << "再生済み";
    QTest::newRow("short") << "1"
                           << "済み";
}

void TestPlayback::doubleClickMarksPlayedAndStartsTheDefaultPlayer()
{
    QFETCH(QString, shortDisp);
    QFETCH(QString, cell);
    Home home(QStringLiteral("[Setting]\nShortDisp=") + shortDisp + u'\n' + PlayerSection);
    FakeDesktop desktop;
    Window win;
    QVERIFY(QTest::qWaitForWindowExposed(win.w.get()));
    // QTRY_COMPARE keeps processing events until the recorder folder's single row shows up.
    QTRY_COMPARE(win.List()->RowCount(), 1);

    // Without a current row nothing happens.
    win.List()->ClearCurrentRow();
    // The play command with no current row must start nothing.
    win.w->ListView1()->Menu()->mnuExec_Play->trigger();
    QVERIFY(desktop.starts.isEmpty());

    QVERIFY(win.SelectRow("a b.mpg"));
    const QRect rect = win.List()->visualRect(win.List()->model()->index(0, 0));
    // A double click on row 0 plays it. The status cell, the catalogue record and one start of the
    // Checked player are all expected, with D: paths turned into host paths.
    QTest::mouseDClick(win.List()->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(win.List()->CellText(0, 2), cell);
    QCOMPARE(win.w->Engine().ffList().Items[win.List()->RecordAt(0)].Status, StatusPlayed);
    QCOMPARE(desktop.starts.size(), 1);
    QCOMPARE(desktop.starts[0].program, home.Host("d/Tools/play.exe"));
    QCOMPARE(desktop.starts[0].arguments, QStringList{home.Host("d/Video/a b.mpg")});
    // RemoteSwitchRequest is not set here, so no local-socket line may be posted.
    QVERIFY(desktop.posted.isEmpty());
    // A catalogue file keeps its mark through the catalogue, not a per-folder entry.
    QVERIFY(!AppPref().SearchSection(QStringLiteral("D:\\Video")));
    QCoreApplication::processEvents();
    QVERIFY(!win.ended);
}

void TestPlayback::associationAndMissingProgram()
{
    // "DefExecute": the desktop opens the file, whatever the default player is.
    Home home(PlayerSection + QStringLiteral("DefExecute=1\n"));
    FakeDesktop desktop;
    Window win;
    QTRY_COMPARE(win.List()->RowCount(), 1);
    QVERIFY(win.SelectRow("a b.mpg"));
    // DefExecute=1 hands the file to the desktop's default opener, so only opened is filled and
    // starts stays empty.
    win.w->PlayFile();
    QCOMPARE(desktop.opened, QStringList{home.Host("d/Video/a b.mpg")});
    QVERIFY(desktop.starts.isEmpty());

    // Entry 0 without a program: the notice, nothing started, and play-and-quit still applies.
    AppPref().SaveSetting(QStringLiteral("Player"), QStringLiteral("DefExecute"), QStringLiteral("0"));
    // An empty PlayerEntry is put in slot 0, and slot 0 is then made the default, so PlayFile
    // finds no program to run.
    win.w->Players()->List().SetEntry(0, PlayerEntry());
    win.w->Players()->mnuExec_DefPlayers_Click(0);
    Module1::PlayAndQuitValue = 1;
    win.w->PlayFile();
    QCOMPARE(win.messages, QStringList{QStringLiteral("実行ファイルが指定されていない？")});
    QVERIFY(desktop.starts.isEmpty());
    QVERIFY(!win.ended);
    QCoreApplication::processEvents();
    // The quit comes only after the event loop runs again, not during PlayFile.
    QVERIFY(win.ended);
}

void TestPlayback::folderEntryOnlyByPlayFileInABrowsedFolder()
{
    Home home(PlayerSection);
    FakeDesktop desktop;
    Window win;
    QTRY_COMPARE(win.List()->RowCount(), 1);
    // A folder of the drive tree shown in the list.
    Catalogue& engine = win.w->Engine();
    // The catalogue is set aside and the list rebuilt by hand with one record in D:\Video. The
    // play mark then has to go to that folder's own entry.
    engine.PutCatalogueAside(ListMode::DriveFolder);
    win.List()->Clear();
    VideoRec rec;
    rec.FileName = QStringLiteral("a b.mpg");
    rec.Folder = QStringLiteral("D:\\Video");
    rec.Status = StatusUnplayed;
    rec.Size = 1000;
    engine.ffList().Items = {rec};
    win.List()->AddRow(engine.RowTexts(rec, false), 0);
    win.List()->Settle();
    QVERIFY(win.SelectRow("a b.mpg"));

    // Entry 0 is the .m2p association. Its C: program is passed as written, and choosing a player
    // this way writes no folder entry.
    win.List()->Menu()->mnuExec_Players().at(0)->trigger();
    QCOMPARE(desktop.starts.size(), 1);
    QCOMPARE(desktop.starts[0].program, QStringLiteral("C:\\Program Files\\Player\\play.exe"));
    QVERIFY(!AppPref().SearchSection(QStringLiteral("D:\\Video")));

    win.List()->Menu()->mnuExec_Play->trigger();
    QCOMPARE(desktop.starts.size(), 2);
    // The default play command does write the entry, keyed by file name under the folder. The
    // value begins with the played status and ends with the size 1000.
    QCOMPARE(AppPref().GetText(QStringLiteral("D:\\Video"), QStringLiteral("a b.mpg")),
             QStringLiteral("再生済み,00:00,,1000"));
}

void TestPlayback::playAndQuit_data()
{
    QTest::addColumn<int>("playAndQuit");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("closes");
    // PlayAndQuitValue 0 closes only on Shift+Enter, and 1 reverses that. A player chosen from the
    // menu follows the value as it stands.
    QTest::newRow("enter, keep") << 0 << "enter" << false;
    QTest::newRow("shift+enter, close") << 0 << "shift+enter" << true;
    QTest::newRow("enter, close") << 1 << "enter" << true;
    QTest::newRow("shift+enter, keep") << 1 << "shift+enter" << false;
    QTest::newRow("chosen, keep") << 0 << "chosen" << false;
    QTest::newRow("chosen, close") << 1 << "chosen" << true;
}

void TestPlayback::playAndQuit()
{
    QFETCH(int, playAndQuit);
    QFETCH(QString, how);
    QFETCH(bool, closes);
    Home home(PlayerSection);
    FakeDesktop desktop;
    Window win;
    Module1::PlayAndQuitValue = playAndQuit;
    QTRY_COMPARE(win.List()->RowCount(), 1);
    QVERIFY(win.SelectRow("a b.mpg"));
    win.List()->setFocus();
    // Menu entry 1 is "Mine" from PlayerSection, the same player that Checked=1 makes the default.
    if (how == u"chosen")
        win.List()->Menu()->mnuExec_Players().at(1)->trigger();
    else
        QTest::keyClick(win.List(), Qt::Key_Return, how == u"enter" ? Qt::NoModifier : Qt::ShiftModifier);
    QCOMPARE(desktop.starts.size(), 1);
    // Never from inside the handler: only once the event loop runs again.
    QVERIFY(!win.ended);
    QCoreApplication::processEvents();
    QCOMPARE(win.ended, closes);
    // Closing leaves Checked at 1, the value PlayerSection wrote.
    if (closes) QCOMPARE(AppPref().GetText(QStringLiteral("Player"), QStringLiteral("Checked")), "1");
}

void TestPlayback::remoteSwitchReachesTheLocalSocket()
{
    // The RCMAN key lists two programs. "01.path" differs from the player's path only in letter
    // case, and the line is still sent.
    Home home(
        PlayerSection + QStringLiteral("[Setting]\nRemoteSwitchRequest=1\n"),
        QStringLiteral("\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Canopus\\RCMAN\\Settings]\n"
                       "\"00.path\"=\"C:\\\\Other\\\\tv.exe\"\n\"01.path\"=\"d:\\\\tools\\\\PLAY.exe\"\n"));
    SocketDesktop desktop;
    // removeServer clears a socket left by an earlier run, so listen can take the fixed name.
    QLocalServer::removeServer(QStringLiteral("RCMAN_WindowClass"));
    auto server = std::make_unique<QLocalServer>();
    QVERIFY(server->listen(QStringLiteral("RCMAN_WindowClass")));
    Window win;
    QTRY_COMPARE(win.List()->RowCount(), 1);
    QVERIFY(win.SelectRow("a b.mpg"));

    win.w->PlayFile();
    QCOMPARE(desktop.started, QStringList{home.Host("d/Tools/play.exe")});
    QTRY_VERIFY(server->hasPendingConnections());
    QLocalSocket* socket = server->nextPendingConnection();
    QTRY_VERIFY(socket->canReadLine() || socket->state() != QLocalSocket::ConnectedState);
    // The line must arrive whole, newline included. The QTRY above also stops waiting if the
    // client has already disconnected.
    QCOMPARE(socket->readLine(), QByteArray("WM_COMMAND 41001 0\n"));

    AppPref().SaveSetting(QStringLiteral("Setting"), QStringLiteral("RemoteSwitchRequest"),
                          QStringLiteral("0"));
    win.w->PlayFile();
    QSignalSpy connections(server.get(), &QLocalServer::newConnection);
    // With the switch off, no connection may come within 200 ms, yet the player is still started.
    QVERIFY(!connections.wait(200));
    QCOMPARE(desktop.started.size(), 2);

    // Nobody listening: nothing sent, no error and no wait.
    server.reset();
    AppPref().SaveSetting(QStringLiteral("Setting"), QStringLiteral("RemoteSwitchRequest"),
                          QStringLiteral("1"));
    QElapsedTimer timer;
    timer.start();
    win.w->PlayFile();
    QVERIFY(timer.elapsed() < 1000);
    QCOMPARE(desktop.started.size(), 3);
    QVERIFY(win.messages.isEmpty());
}

void TestPlayback::menusFollowThePlayerSection()
{
    // Keys 1 and 2 are read and Checked=2 marks B. "A, HD" is quoted, so its comma stays in the
    // name. Entry 0 comes from the association and is captioned with its program's file name.
    Home home(QStringLiteral("[Player]\nDefExecute=0\nCount=3\n1=\"A, HD\",a.exe\n2=B,mpv %f\nChecked=2\n"));
    Window win;
    PlayerMenus* players = win.w->Players();
    const QStringList names{"play.exe", "A, HD", "B*"};
    QCOMPARE(Captions(players->mnuExec_DefPlayers()), names);
    QCOMPARE(Captions(win.List()->Menu()->mnuExec_Players()), names);
    // The edit menu lists the same players without check marks.
    QCOMPARE(Captions(players->mnuTools_EditPlayers()), QStringList({"play.exe", "A, HD", "B"}));
    QCOMPARE(win.List()->Menu()->mnuExec_PlayAs->title(), QStringLiteral("プレーヤを指定して再生"));

    // Choosing entry 1 moves the mark, saves Checked=1 and leaves DefExecute at 0. Entry 1 is
    // written back with its quotes kept.
    players->mnuExec_DefPlayers().at(1)->trigger();
    QCOMPARE(Captions(players->mnuExec_DefPlayers()), QStringList({"play.exe", "A, HD*", "B"}));
    QCOMPARE(Captions(win.List()->Menu()->mnuExec_Players()), QStringList({"play.exe", "A, HD*", "B"}));
    QCOMPARE(AppPref().GetText("Player", "Checked"), "1");
    QCOMPARE(AppPref().GetText("Player", "DefExecute"), "0");
    QCOMPARE(AppPref().GetText("Player", "1"), "\"A, HD\",a.exe");

    // The preferences window dropped a player and left "Checked" beyond the list.
    AppPref().SaveSetting("Player", "Count", "2");
    AppPref().SaveSetting("Player", "Checked", "2");
    players->ReloadPlayers();
    QCOMPARE(Captions(players->mnuExec_DefPlayers()), QStringList({"play.exe*", "A, HD"}));
    QCOMPARE(Captions(players->mnuTools_EditPlayers()), QStringList({"play.exe", "A, HD"}));
    QCOMPARE(players->mnuExec_DefPlayers().size(), 3);
    QCOMPARE(Captions(win.List()->Menu()->mnuExec_Players()), QStringList({"play.exe*", "A, HD"}));
}

void TestPlayback::addingAndEditingPlayers()
{
    // With no settings there is no [Player] section, so the list holds only entry 0 from the
    // association.
    Home home{QString()};
    Window win;
    PlayerMenus* players = win.w->Players();
    fmPlayerOption* option = players->PlayerOption();
    QCOMPARE(option->windowTitle(), QStringLiteral("コマンドラインオプションの追加"));

    // Cancelled: no change.
    players->chooseProgram = [] { return QString(); };
    win.w->Menus()->mnuExec_PlayerAdd->trigger();
    QCOMPARE(players->List().Count(), 1);

    // Closed with the close box after renaming: the player is added all the same.
    const QString program = home.dir.createFile("d/Tools/my player");
    players->chooseProgram = [program] { return program; };
    QString shownCommand;
    // trigger returns only once the dialog is closed, so the edit is queued to run from within the
    // dialog's own event loop.
    QTimer::singleShot(0, option, [&] {
        shownCommand = option->TxPlayerOption->text();
        option->TxPlayerName->setText(QStringLiteral("私のプレーヤ"));
        option->close();
    });
    win.w->Menus()->mnuExec_PlayerAdd->trigger();
    // The chosen host path comes back in D: form, quoted because of its blank.
    QCOMPARE(shownCommand, QStringLiteral("\"D:\\Tools\\my player\""));
    QCOMPARE(players->List().Count(), 2);
    QCOMPARE(Captions(players->mnuTools_EditPlayers()), QStringList({"play.exe", "私のプレーヤ"}));
    QCOMPARE(AppPref().GetText("Player", "Count"), "2");
    // A new player is saved as name, comma, command, and Count is raised.
    QCOMPARE(AppPref().GetText("Player", "1"), QStringLiteral("私のプレーヤ,\"D:\\Tools\\my player\""));

    // Entry 0's command comes from the association: its box is disabled while it is edited.
    bool enabledForEntry0 = true;
    // While entry 0 is edited, its command box is disabled. It is enabled again after the dialog
    // closes.
    QTimer::singleShot(0, option, [&] {
        enabledForEntry0 = option->TxPlayerOption->isEnabled();
        option->TxPlayerName->setText(QStringLiteral("関連付け"));
        option->BtClose->click();
    });
    players->mnuTools_EditPlayers().at(0)->trigger();
    QVERIFY(!enabledForEntry0);
    QVERIFY(option->TxPlayerOption->isEnabled());
    QVERIFY(option->isHidden());
    QCOMPARE(Captions(players->mnuExec_DefPlayers()), QStringList({"関連付け*", "私のプレーヤ"}));
    // The new name shows in the menu, but entry 0's command stays the association's.
    QCOMPARE(players->List().Entry(0).CommandLine, "\"C:\\Program Files\\Player\\play.exe\" \"%1\"");
    // Editing saves nothing by itself.
    QCOMPARE(AppPref().GetText("Player", "0"), "play.exe,\"C:\\Program Files\\Player\\play.exe\" \"%1\"");
}

void TestPlayback::commandLookupAndDrops()
{
    // A program of this system in a folder with a blank, associated with ".mkv".
    Home home{QString(), QStringLiteral("\n[HKEY_CLASSES_ROOT\\.mkv]\n@=\"Native.mkv\"\n\n"
                                        "[HKEY_CLASSES_ROOT\\Native.mkv\\shell\\open\\command]\n"
                                        "@=\"\\\"D:\\\\My Tools\\\\play\\\" --title \\\"%1\\\"\"\n")};
    FakeDesktop desktop;
    Window win;
    fmPlayerOption* option = win.w->Players()->PlayerOption();
    QStringList messages;
    option->message = [&](const QString& text) { messages << text; };
    option->TxPlayerOption->setText(QStringLiteral("kept"));

    // An extension typed without its dot gets one. For an unknown extension a notice is shown and
    // the command box keeps its text.
    option->TxPlayerExt->setText(QStringLiteral("xyz"));
    option->BtRegSearch->click();
    QCOMPARE(option->TxPlayerExt->text(), QStringLiteral(".xyz"));
    QCOMPARE(messages,
             QStringList{QStringLiteral("「.xyz」に関連付けられたコマンドは見つかりませんでした。")});
    QCOMPARE(option->TxPlayerOption->text(), QStringLiteral("kept"));

    option->TxPlayerExt->setText(QStringLiteral("m2p"));
    option->BtRegSearch->click();
    // For .m2p the looked-up command reaches the box without the quotes around its program path.
    QCOMPARE(option->TxPlayerOption->text(), QStringLiteral("C:\\Program Files\\Player\\play.exe \"%1\""));

    // Without its quotes the native program's path would end at its blank.
    option->TxPlayerExt->setText(QStringLiteral("mkv"));
    option->BtRegSearch->click();
    QCOMPARE(option->TxPlayerOption->text(), QStringLiteral("\"D:\\My Tools\\play\" --title \"%1\""));
    // LaunchPlayer splits the quoted program from its arguments and maps both the program and the
    // file to host paths. It puts the file where "%1" stood, giving two arguments.
    win.w->Playing()->Launcher().LaunchPlayer(option->TxPlayerOption->text(),
                                              QStringLiteral("D:\\Video\\a b.mpg"));
    QCOMPARE(desktop.starts.size(), 1);
    QCOMPARE(desktop.starts[0].program, home.Host("d/My Tools/play"));
    QCOMPARE(desktop.starts[0].arguments, QStringList({"--title", home.Host("d/Video/a b.mpg")}));

    // An empty extension becomes "." and the lookup adds no second notice.
    option->TxPlayerExt->setText(QString());
    option->BtRegSearch->click();
    QCOMPARE(option->TxPlayerExt->text(), QStringLiteral("."));
    QCOMPARE(messages.size(), 1);

    // A file dropped on the two upper boxes is taken and changes nothing.
    option->TxPlayerName->setText(QStringLiteral("name"));
    const QString before = option->TxPlayerOption->text();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(home.Host("d/Tools/play.exe"))});
    // Each drag is accepted, so the box takes the drop. The text must still stay as it was.
    for (QLineEdit* box : {option->TxPlayerOption, option->TxPlayerName}) {
        QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &drop);
    }
    QCOMPARE(option->TxPlayerOption->text(), before);
    QCOMPARE(option->TxPlayerName->text(), QStringLiteral("name"));
}

void TestPlayback::playerThatCannotStartLeavesTheMark()
{
    // The default player's file is there but may not be run; the chosen one is missing.
    Home home(QStringLiteral("[Player]\nCount=3\n1=Mine,\"D:\\Tools\\play.exe\" \"%1\"\n"
                             "2=Gone,\"D:\\My Tools\\gone\" %U\nChecked=1\n"));
    SystemDesktop real;
    // The guard restores the previous desktop even when a QCOMPARE returns early. Declared after
    // real, it is destroyed first, so real is never left installed after it ends.
    const struct Installed
    {
        platform::Desktop* previous;
        ~Installed() { platform::SetDesktop(previous); }
    } installed{platform::SetDesktop(&real)};
    Window win;
    Module1::PlayAndQuitValue = 1;
    QTRY_COMPARE(win.List()->RowCount(), 1);
    QVERIFY(win.SelectRow("a b.mpg"));
    // The row's record index is kept to look the status up in the catalogue afterwards.
    const int tag = win.List()->RecordAt(0);

    // PlayFile tries the Checked player, Mine, and menu entry 2 tries Gone. Each failure adds one
    // notice naming the host path.
    win.w->PlayFile();
    win.List()->Menu()->mnuExec_Players().at(2)->trigger();
    QCOMPARE(
        win.messages,
        QStringList({QStringLiteral("プレーヤを起動できませんでした。\n") + home.Host("d/Tools/play.exe"),
                     QStringLiteral("プレーヤを起動できませんでした。\n") + home.Host("d/My Tools/gone")}));
    QCOMPARE(win.w->Engine().ffList().Items[tag].Status, StatusUnplayed);
    QCOMPARE(win.List()->CellText(0, 2), StatusText(StatusUnplayed));
    // Nothing was played: the program stays open for the player to be mended.
    QCoreApplication::processEvents();
    QVERIFY(!win.ended);
    // PlayAndQuitValue is static, so it is set back to 0 for the tests that follow.
    Module1::PlayAndQuitValue = 0;
}

void TestPlayback::programDialogShowsProgramsWithoutExtension()
{
    TestDir dir;
    dir.createFile("plain.txt");
    dir.createFile("player.exe");
    QFile::setPermissions(dir.createFile("player"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    dir.mkdir("sub");
    // The dialog is checked on its own, without a main window.
    const auto dialog = PlayerMenus::ProgramDialog(nullptr);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("ファイルを再生するアプリケーションを選んでください。"));
    dialog->setDirectory(dir.path());
    dialog->show();
    // The view is found by its object name. The QVERIFY stops the test if the dialog has no such
    // child.
    auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
    QVERIFY(view);
    // The names are read under the root index and sorted, so the order of the file system model
    // does not matter.
    const auto shown = [view] {
        QStringList names;
        for (int i = 0; i < view->model()->rowCount(view->rootIndex()); ++i)
            names << view->model()->index(i, 0, view->rootIndex()).data().toString();
        names.sort();
        return names;
    };
    // QTRY is needed because the file system model fills in later. The first filter shows
    // "player.exe" and the folder but not the other two files.
    QTRY_COMPARE(shown(), QStringList({"player.exe", "sub"}));
    dialog->selectNameFilter(QStringLiteral("プログラム(*)"));
    // This filter shows "player", the only file given the owner-execute bit, and hides
    // "player.exe" despite its extension.
    QTRY_COMPARE(shown(), QStringList({"player", "sub"}));
    dialog->selectNameFilter(QStringLiteral("すべて(*)"));
    QTRY_COMPARE(shown(), QStringList({"plain.txt", "player", "player.exe", "sub"}));
}

QTEST_MAIN(TestPlayback)
#include "test_playback.moc"
