// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/closerequests.h"
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "mainwindow/filelistview.h"
#include "mainwindow/fmmain.h"
#include "mainwindow/datafilenotice.h"
#include "mainwindow/listmenu.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "slowcopy/classfolderdialog.h"
#include "slowcopy/core/slowcopier.h"
#include "slowcopy/fmslowcopy.h"
#include "slowcopy/slowcopycommands.h"
#include "testdir.h"
#include "windowtest.h"
#include "testmain.h"

#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <csignal>
#include <memory>

#include <sys/mount.h>
#include <unistd.h>

namespace {

// One tick of the copier with its file work done.
void Tick(SlowCopier& copier)
{
    // The timer slot is called directly, so a test sets the pace itself instead of waiting for the
    // copier's timer.
    copier.TmCopy_Timer();
    // Settle lets the file work of that tick finish, so the checks that follow see its result on
    // disk and in the window.
    copier.Settle();
}

// Drives D: and E:, the recorder's folder D:\Video and three more recording folders.
struct Home : WindowTest::Scope
{
    // The temporary folder: "d" and "e" stand for drives D: and E:, and the settings files lie at
    // its top.
    TestDir dir;
    // Collects, in order, each text the slow-copy window shows through its message hook.
    QStringList messages;

    Home()
    {
        for (const char* folder : {"d/Video", "d/Archive", "d/Keep", "e/Far"})
            dir.mkdir(QString::fromLatin1(folder));
        WindowTest::WriteRecorderRegistry(dir);
        // The MTVFolders entries are the destination folders. Together with D:\Video they make the
        // destination menus, in the order D:\Archive, D:\Keep, E:\Far.
        dir.createFile("Tolmaris.ini",
                       Crlf(QStringLiteral("\n[Drives]\nD:=%1/d\nE:=%1/e\n"
                                           "[MTVFolders]\nD:\\Archive=1\nD:\\Keep=1\nE:\\Far=1\n")
                                .arg(dir.path())));
        WindowTest::LoadProgramFolder(dir.path());
        // Messages are routed into the messages list instead of a dialog. The lambda captures
        // this, so it is only valid while this Home lives.
        fmSlowCopy::TestMessage() = [this](const QString& text) { messages << text; };
    }
};

// Finds the slow-copy commands object among the main window's children by its object name, or
// returns nullptr.
SlowCopyCommands* Commands(fmMain* w)
{
    return w->findChild<SlowCopyCommands*>(QStringLiteral("SlowCopyCommands"));
}

int RowNamed(FileListView* list, const QString& name)
{
    for (int r = 0; r < list->RowCount(); ++r)
        if (list->CellText(r, 0) == name) return r;
    return -1;
}

// Makes the named row the only selected row and the current one. When the name is absent, it
// returns false and leaves the selection unchanged.
bool Select(FileListView* list, const QString& name)
{
    const int row = RowNamed(list, name);
    if (row < 0) return false;
    list->DeselectAll();
    list->SetRowSelected(row, true);
    list->SetCurrentRow(row);
    return true;
}

// A read-only lookup by file name; it returns nullptr when no record matches.
const VideoRec* Record(fmMain* w, const QString& name)
{
    for (const VideoRec& rec : w->Engine().ffList().Items)
        if (rec.FileName == name) return &rec;
    return nullptr;
}

// The visible items of a submenu as "text" or "text (off)".
QStringList Items(QMenu* menu)
{
    // Builds one entry per visible action, in menu order, so two menus can be compared as plain
    // lists.
    QStringList items;
    for (QAction* action : menu->actions()) {
        // Hidden actions are skipped, so the lists hold only what the user would see.
        if (!action->isVisible()) continue;
        // A separator is written as "-".
        QString text = action->isSeparator() ? QStringLiteral("-") : action->text();
        // A disabled action gets " (off)", for example "D:\Video (off)".
        if (!action->isEnabled()) text += QStringLiteral(" (off)");
        items << text;
    }
    return items;
}

} // namespace

class TestSlowCopy final : public QObject
{
    Q_OBJECT

  private slots:
    void windowTextsAndItsQueue();
    void figuresReadWholeBesideTheirCaptions();
    void destinationMenusByMouseAndKeyboard();
    void moveWithinOneDriveRenamesAtOnce();
    void moveAcrossFileSystemsIsPaced();
    void otherFolderIsChosenAndRemembered();
    void queuedMoveUpdatesTheList();
    void closingTheMainWindowWhileCopyingRemovesThePartialFile();
    void endOfSessionCancelsAMoveWithoutAsking_data();
    void endOfSessionCancelsAMoveWithoutAsking();
};

void TestSlowCopy::windowTextsAndItsQueue()
{
    Home home;
    QPointer<fmSlowCopy> w = new fmSlowCopy;
    QCOMPARE(w->windowTitle(), QStringLiteral("Tolmaris - ゆっくりファイル移動"));
    // The four speed captions are indexed 0 to 3, and only index 1 is checked in a new window.
    const QStringList captions{"高速   (20MB/s)", "中速   (5MB/s)", "低速   (1MB/s)", "超低速(200KB/s)"};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(w->OpSpeed[i]->text(), captions[i]);
        QCOMPARE(w->OpSpeed[i]->isChecked(), i == 1);
    }
    QCOMPARE(w->Label1->text(), QStringLiteral("コピー中："));
    QCOMPARE(w->Label2[0]->text(), QStringLiteral("このファイルの残り時間："));
    QCOMPARE(w->Label2[1]->text(), QStringLiteral("転送速度："));
    QCOMPARE(w->Label3[0]->text(), QStringLiteral("0"));
    QCOMPARE(w->Label3[1]->text(), QStringLiteral("0"));
    QCOMPARE(w->Label4->text(), QStringLiteral("Label4"));
    QCOMPARE(w->BtCancel->text(), QStringLiteral("キャンセル"));
    // Column 3 holds the Add flag as text, and it stays hidden.
    QCOMPARE(w->ListView1->headerItem()->text(3), QStringLiteral("DelFlag"));
    QVERIFY(w->ListView1->isColumnHidden(3));

    home.dir.createFile("d/Video/a.mpg", "a");
    // The second file does not exist. It is queued anyway and only fails when its turn comes.
    w->Add("D:\\Video\\a.mpg", "E:\\Far", true);
    w->Add("D:\\Video\\gone.mpg", "E:\\Far", false);
    QVERIFY(w->isVisible());
    // The newest addition is at the top of the view: row 0 is gone.mpg and row 1 is a.mpg.
    QCOMPARE(w->ListView1->topLevelItem(0)->text(0), QStringLiteral("gone.mpg"));
    QCOMPARE(w->ListView1->topLevelItem(1)->text(1), QStringLiteral("D:\\Video"));
    QCOMPARE(w->ListView1->topLevelItem(1)->text(3), QStringLiteral("True"));
    // Copier rows are in the same order, so the last row is the first one added (a.mpg) and
    // Rows().first() is gone.mpg.
    const QString first = w->Copier()->Rows().last().Key;
    // Icon numbers as traced here: 1 while queued, 2 while copying, 3 when done, 4 when failed.
    QCOMPARE(w->RowIcon(first), 1);

    // The close box is refused while copying; the place is saved all the same.
    QVERIFY(!w->close());
    QVERIFY(w->isVisible());
    QVERIFY(!AppPref().GetText("Window", "SlowCopy").isEmpty());
    w->OpSpeed[3]->click();
    QCOMPARE(w->Copier()->Speed, 3);

    // The first tick starts a.mpg (icon 2, name in Label1). Two more ticks finish this one-byte
    // file.
    Tick(*w->Copier());
    QCOMPARE(w->RowIcon(first), 2);
    QCOMPARE(w->Label1->text(), QStringLiteral("コピー中：a.mpg"));
    Tick(*w->Copier());
    Tick(*w->Copier());
    QCOMPARE(w->RowIcon(first), 3);
    QCOMPARE(w->Label1->text(), QStringLiteral("コピー中：（終了）"));
    QCOMPARE(home.dir.read("e/Far/a.mpg"), QByteArray("a"));
    // Cancel between two files does not stop the queue.
    w->BtCancel_Click();
    QVERIFY(w->isVisible());
    // The missing source produces exactly one message, and its row turns to the failed icon.
    Tick(*w->Copier()); // the missing file ends with a message
    QCOMPARE(home.messages.size(), 1);
    QVERIFY(home.messages[0].startsWith(QStringLiteral("D:\\Video\\gone.mpg をコピーできませんでした。")));
    // ... and its row says so after the message has gone: not the done icon, the reason in its tip.
    const QString second = w->Copier()->Rows().first().Key;
    QCOMPARE(w->RowIcon(second), 4);
    QCOMPARE(w->Label1->text(), QStringLiteral("コピー中：（失敗）"));
    QTreeWidgetItem* failed = w->ListView1->topLevelItem(0);
    QCOMPARE(failed->toolTip(0), QStringLiteral("コピーできませんでした。\nファイルが見つかりません。"));
    // The failed row's icon must differ from the done row's icon, compared as 16-pixel images.
    QVERIFY(failed->icon(0).pixmap(16).toImage() !=
            w->ListView1->topLevelItem(1)->icon(0).pixmap(16).toImage());
    // With no rows left, this tick closes the window, and it is deleted: the QPointer becomes
    // null.
    Tick(*w->Copier()); // nothing left: the window goes
    QTRY_VERIFY(w.isNull());
}

void TestSlowCopy::figuresReadWholeBesideTheirCaptions()
{
    Home home;
    fmSlowCopy w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The longest texts of each figure that a copy shows.
    w.Label3[0]->setText("00:00:04");
    w.Label3[1]->setText("5438KB/s");
    w.Label4->setText("768000");
    // Where the text of a label is drawn: its caption's text from the left, a figure's to the right.
    const auto drawn = [](const QLabel* l, bool right) {
        const int width = l->fontMetrics().horizontalAdvance(l->text());
        const QRect box = l->geometry();
        return right ? QRect(box.right() + 1 - width, box.top(), width, box.height())
                     : QRect(box.left(), box.top(), width, box.height());
    };
    for (QLabel* figure : {w.Label3[0], w.Label3[1], w.Label4}) {
        // Each figure's text fits inside its label's contents, and the label lies inside the
        // window.
        QVERIFY2(figure->fontMetrics().horizontalAdvance(figure->text()) <= figure->contentsRect().width(),
                 qPrintable(figure->text()));
        QVERIFY(w.rect().contains(figure->geometry()));
    }
    // A caption's text and its figure's text must not overlap.
    QVERIFY(!drawn(w.Label2[0], false).intersects(drawn(w.Label3[0], true)));
    QVERIFY(!drawn(w.Label2[1], false).intersects(drawn(w.Label3[1], true)));
    QVERIFY(!w.Label3[0]->geometry().intersects(w.Label4->geometry()));
    QVERIFY(!w.Label3[1]->geometry().intersects(w.BtCancel->geometry()));
}

void TestSlowCopy::destinationMenusByMouseAndKeyboard()
{
    Home home;
    home.dir.createFile("d/Video/a.mpg", "a");
    auto w = OpenShownMain();
    QVERIFY(w);
    FileListView* list = w->ListView1();
    ListMenu* menu = list->Menu();
    QList<QStringList> seen;
    // Replaces the real popup. Each time the menu opens, it records the Move items, then "|", then
    // the Copy items.
    list->SetMenuOpener([&](const QPoint&) {
        seen << (Items(menu->mnuExec_Move) + QStringList{"|"} + Items(menu->mnuExec_Copy));
    });

    QVERIFY(RowNamed(list, "a.mpg") >= 0);
    const QRect rect = list->visualRect(list->model()->index(RowNamed(list, "a.mpg"), 0));
    // A right click and Shift+F10 must each open the menu exactly once, which the check for 2
    // entries confirms.
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, rect.center());
    list->setFocus();
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    QCOMPARE(seen.size(), 2);
    // D:\Video is listed but disabled because it is the file's own folder. Only the Move menu ends
    // with a separator and a disabled "(なし)" item.
    const QStringList expected{"その他のフォルダ...",
                               "-",
                               "D:\\Video (off)",
                               "D:\\Archive",
                               "D:\\Keep",
                               "E:\\Far",
                               "-",
                               "(なし) (off)",
                               "|",
                               "その他のフォルダ...",
                               "-",
                               "D:\\Video (off)",
                               "D:\\Archive",
                               "D:\\Keep",
                               "E:\\Far"};
    QCOMPARE(seen[0], expected);
    QCOMPARE(seen[1], expected);

    // A folder taken off the list is gone at the next opening.
    AppPref().DeleteSetting("MTVFolders", "D:\\Keep");
    list->ShowListMenu();
    QCOMPARE(seen.last().mid(0, 5), expected.mid(0, 4) + QStringList{"E:\\Far"});
}

void TestSlowCopy::moveWithinOneDriveRenamesAtOnce()
{
    Home home;
    home.dir.createFile("d/Video/a.mpg", "a");
    home.dir.createFile("d/Video/b.mpg", "new b");
    home.dir.createFile("d/Keep/b.mpg", "old b");
    home.dir.createFile("d/Video/C.MPG", "new C");
    home.dir.createFile("d/Keep/c.mpg", "old c");
    auto w = OpenShownMain();
    QVERIFY(w);
    FileListView* list = w->ListView1();
    SlowCopyCommands* commands = Commands(w.get());
    QVERIFY(commands);
    // The menus are filled by hand here, because no menu is opened. Entries 1 and 2 are D:\Archive
    // and D:\Keep.
    commands->FillDestinationMenus();

    QVERIFY(Select(list, "a.mpg"));
    commands->mnuExec_MoveTo[1]->trigger(); // D:\Archive
    // No slow-copy window opens, because a move within one drive is done as an immediate rename.
    QVERIFY(!commands->SlowCopyWindow());
    QVERIFY(!QFile::exists(home.dir.filePath("d/Video/a.mpg")));
    QCOMPARE(home.dir.read("d/Archive/a.mpg"), QByteArray("a"));
    // Column 6 shows the record's folder, and both the column and the record follow the move.
    QCOMPARE(list->CellText(RowNamed(list, "a.mpg"), 6), QStringLiteral("D:\\Archive"));
    QCOMPARE(Record(w.get(), "a.mpg")->Folder, QStringLiteral("D:\\Archive"));

    // An existing file of that name is never replaced.
    QVERIFY(Select(list, "b.mpg"));
    commands->mnuExec_MoveTo[2]->trigger(); // D:\Keep
    QCOMPARE(home.dir.read("d/Keep/b.mpg"), QByteArray("old b"));
    QCOMPARE(home.dir.read("d/Video/b.mpg"), QByteArray("new b"));
    QCOMPARE(home.messages.size(), 1);
    QVERIFY(home.messages[0].contains(QStringLiteral("同じ名前のファイル")));
    // The refused move leaves the record in D:\Video.
    QCOMPARE(Record(w.get(), "b.mpg")->Folder, QStringLiteral("D:\\Video"));
    // Nor one whose name differs only in letter case: to Windows it is the same name.
    QVERIFY(Select(list, "C.MPG"));
    commands->mnuExec_MoveTo[2]->trigger();
    QCOMPARE(home.dir.read("d/Keep/c.mpg"), QByteArray("old c"));
    QCOMPARE(home.dir.read("d/Video/C.MPG"), QByteArray("new C"));
    QVERIFY(!QFile::exists(home.dir.filePath("d/Keep/C.MPG")));
    QCOMPARE(home.messages.size(), 2);
    // Both refusals use the same message text, with only the file name changed.
    QCOMPARE(home.messages[1], QString(home.messages[0]).replace("b.mpg", "C.MPG"));
    QCOMPARE(Record(w.get(), "C.MPG")->Folder, QStringLiteral("D:\\Video"));

    // A copy into the file's own folder, however spelt, queues nothing and says nothing.
    commands->MoveOrCopySelected("d:\\VIDEO\\", false);
    QVERIFY(!commands->SlowCopyWindow());
    QVERIFY(!Record(w.get(), "b.mpg")->Moving);
    QCOMPARE(home.messages.size(), 2);
    w->close();
}

void TestSlowCopy::moveAcrossFileSystemsIsPaced()
{
    // The test mounts a tmpfs over d/Keep to put a different file system under the same drive
    // letter, and mounting needs root.
    if (::geteuid() != 0) QSKIP("mounting a tmpfs needs root");
    Home home;
    const QByteArray keep = QFile::encodeName(home.dir.filePath("d/Keep"));
    // A 1 MB tmpfs is enough for the one-byte file.
    if (::mount("tmpfs", keep.constData(), "tmpfs", 0, "size=1m") != 0) QSKIP("tmpfs cannot be mounted here");
    home.dir.createFile("d/Video/a.mpg", "a");
    auto w = OpenShownMain();
    QVERIFY(w);
    SlowCopyCommands* commands = Commands(w.get());
    commands->FillDestinationMenus();
    QVERIFY(Select(w->ListView1(), "a.mpg"));

    // D:\Keep is on the same drive but another file system: the rename cannot be done at once.
    commands->mnuExec_MoveTo[2]->trigger();
    QPointer<fmSlowCopy> window = commands->SlowCopyWindow();
    QVERIFY(window);
    QVERIFY(Record(w.get(), "a.mpg")->Moving);
    // A queued file is not renamed under the copier.
    commands->mnuExec_MoveTo[1]->trigger();
    QVERIFY(QFile::exists(home.dir.filePath("d/Video/a.mpg")));
    QVERIFY(!QFile::exists(home.dir.filePath("d/Archive/a.mpg")));

    // The test waits up to 10 s for the paced copy to finish and the window to close itself.
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 10000);
    // The file is read before unmounting, because after the detach the tmpfs contents can no
    // longer be reached at that path.
    const QByteArray moved = home.dir.read("d/Keep/a.mpg");
    ::umount2(keep.constData(), MNT_DETACH);
    QCOMPARE(moved, QByteArray("a"));
    QVERIFY(!QFile::exists(home.dir.filePath("d/Video/a.mpg")));
    QVERIFY(!Record(w.get(), "a.mpg")->Moving);
    QVERIFY(home.messages.isEmpty());
    w->close();
}

void TestSlowCopy::otherFolderIsChosenAndRemembered()
{
    Home home;
    home.dir.createFile("d/Video/a.mpg", "a");
    auto w = OpenShownMain();
    QVERIFY(w);
    SlowCopyCommands* commands = Commands(w.get());
    QVERIFY(Select(w->ListView1(), "a.mpg"));

    QStringList asked;
    QString answer;
    // Replaces the folder dialog. It records each request's caption, prompt, root and start
    // folder, and flags a wrong owner window. An empty answer means cancel (false); otherwise the
    // answer becomes the chosen folder.
    ClassFolderDialog::TestChooser() = [&](ClassFolderDialog& picker) {
        asked << picker.Caption + u'|' + picker.Prompt + u'|' + picker.RootPath + u'|' + picker.FolderPath;
        if (picker.OwnerWindow != w.get()) asked << QStringLiteral("wrong owner");
        if (answer.isEmpty()) return false;
        picker.FolderPath = answer;
        return true;
    };

    // A cancelled pick leaves no DestinationPath setting.
    commands->mnuExec_CopyToAny->trigger(); // cancelled
    QVERIFY(!AppPref().SearchSetting("Setting", "DestinationPath"));
    answer = QStringLiteral("D:\\VIDEO");
    // The pick is saved even though it is the file's own folder, where nothing is copied.
    commands->mnuExec_CopyToAny->trigger(); // its own folder: nothing to do
    QCOMPARE(AppPref().GetText("Setting", "DestinationPath"), QStringLiteral("D:\\VIDEO"));
    QVERIFY(!commands->SlowCopyWindow());
    answer = QStringLiteral("D:\\Archive");
    commands->mnuExec_MoveToAny->trigger();
    // The first two requests start at the file's folder. The third starts at the saved pick,
    // "D:\VIDEO", and uses the move caption and prompt.
    QCOMPARE(asked, (QStringList{"コピー先フォルダを選択|ファイルコピー|\\|D:\\Video",
                                 "コピー先フォルダを選択|ファイルコピー|\\|D:\\Video",
                                 "移動先フォルダを選択|ファイル移動|\\|D:\\VIDEO"}));
    QCOMPARE(AppPref().GetText("Setting", "DestinationPath"), QStringLiteral("D:\\Archive"));
    QCOMPARE(home.dir.read("d/Archive/a.mpg"), QByteArray("a"));
    w->close();
}

void TestSlowCopy::queuedMoveUpdatesTheList()
{
    Home home;
    // 600000 bytes are copied in two chunks at the default speed, as the later comment says.
    home.dir.createFile("d/Video/a.mpg", QByteArray(600000, 'a'));
    auto w = OpenShownMain();
    QVERIFY(w);
    SlowCopyCommands* commands = Commands(w.get());
    QVERIFY(Select(w->ListView1(), "a.mpg"));
    // true makes this a move, which goes through the window because E: is another drive.
    commands->MoveOrCopySelected("E:\\Far", true);
    QPointer<fmSlowCopy> window = commands->SlowCopyWindow();
    QVERIFY(window);
    QVERIFY(Record(w.get(), "a.mpg")->Moving);
    // Column 2 of the queue row shows the destination.
    QCOMPARE(window->ListView1->topLevelItem(0)->text(2), QStringLiteral("E:\\Far"));

    // Left to its timer: opened, two chunks at 中速, finished, then the window closes.
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 10000);
    QVERIFY(!QFile::exists(home.dir.filePath("d/Video/a.mpg")));
    QCOMPARE(QFileInfo(home.dir.filePath("e/Far/a.mpg")).size(), 600000);
    QCOMPARE(w->ListView1()->CellText(RowNamed(w->ListView1(), "a.mpg"), 6), QStringLiteral("E:\\Far"));
    QVERIFY(!Record(w.get(), "a.mpg")->Moving);
    QVERIFY(home.messages.isEmpty());
    // On the disk at once, not at exit: a crash now loses nothing.
    QVERIFY2(home.dir.read("Tolmaris.ini").contains("=E:\\Far,\"a.mpg\","), home.dir.read("Tolmaris.ini"));
    w->close();
}

void TestSlowCopy::closingTheMainWindowWhileCopyingRemovesThePartialFile()
{
    Home home;
    const QByteArray data(1500000, 'x');
    home.dir.createFile("d/Video/a.mpg", data);
    auto w = OpenShownMain();
    QVERIFY(w);
    SlowCopyCommands* commands = Commands(w.get());
    QVERIFY(Select(w->ListView1(), "a.mpg"));
    commands->MoveOrCopySelected("E:\\Far", true);
    fmSlowCopy* window = commands->SlowCopyWindow();
    QVERIFY(window);
    // At the slowest speed the 1.5 MB copy is still running after two ticks, so the temporary file
    // exists.
    window->OpSpeed[3]->click();
    Tick(*window->Copier());
    Tick(*window->Copier());
    const QString temp = window->Copier()->TempHostPath();
    QVERIFY(QFile::exists(temp));

    QString question;
    // The single-shot timer fires inside the modal question's event loop. It records the question
    // and answers Yes; a failed QVERIFY only returns from the lambda.
    QTimer::singleShot(0, [&question] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        question = box->text();
        box->button(QMessageBox::Yes)->click();
    });
    // After Yes, close() goes through and the copy is cancelled.
    QVERIFY(w->close());
    QCOMPARE(question, QStringLiteral("コピー中です。強制終了しますか？"));
    // The partial file is removed, the destination folder is left empty and the source is
    // unchanged.
    QTRY_VERIFY(!QFile::exists(temp));
    QCOMPARE(QDir(home.dir.filePath("e/Far")).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(home.dir.read("d/Video/a.mpg"), data);
}

void TestSlowCopy::endOfSessionCancelsAMoveWithoutAsking_data()
{
    // number is the signal to raise. questionOpen raises it while the close question is already
    // showing.
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("questionOpen");
    QTest::newRow("SIGTERM") << int(SIGTERM) << false;
    QTest::newRow("SIGHUP") << int(SIGHUP) << false;
    QTest::newRow("SIGINT while the question is open") << int(SIGINT) << true;
}

void TestSlowCopy::endOfSessionCancelsAMoveWithoutAsking()
{
    QFETCH(int, number);
    QFETCH(bool, questionOpen);
    Home home;
    const QByteArray data(1500000, 'x');
    home.dir.createFile("d/Video/a.mpg", data);
    auto w = OpenShownMain();
    QVERIFY(w);
    bool ended = false;
    // The program's exit is replaced by setting ended, so the test process keeps running.
    w->SetEndProgram([&ended] { ended = true; });
    // requests lives for the whole test and is tied to w before any signal is raised.
    CloseRequests requests;
    requests.SetWindow(w.get());
    SlowCopyCommands* commands = Commands(w.get());
    QVERIFY(Select(w->ListView1(), "a.mpg"));
    commands->MoveOrCopySelected("E:\\Far", true);
    fmSlowCopy* window = commands->SlowCopyWindow();
    QVERIFY(window);
    window->OpSpeed[3]->click();
    Tick(*window->Copier());
    Tick(*window->Copier());
    const QString temp = window->Copier()->TempHostPath();
    QVERIFY(QFile::exists(temp));

    // A question shown to nobody would hold the closing until the session's SIGKILL.
    QStringList asked;
    QTimer watch;
    // Polls every 20 ms for a modal box. When questionOpen is true, the first box raises the
    // signal. Any other box gets No, so it never confirms the end itself.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        asked << box->text();
        if (questionOpen && asked.size() == 1)
            ::raise(number);
        else
            box->button(QMessageBox::No)->click();
    });
    watch.start(20);
    // The close is queued so that its question opens inside the event loop. Otherwise the signal
    // is raised at once, with no question showing.
    if (questionOpen)
        QTimer::singleShot(0, w.get(), [&w] { w->close(); });
    else
        ::raise(number);
    // The end of the session must reach the program's exit within 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(ended, 10000);
    watch.stop();
    // Set back to false so the next test does not inherit the unattended flag.
    DataFileNotice::SetUnattended(false);
    // A signal ends without asking. Only the question opened by close() is counted.
    QCOMPARE(asked.size(), questionOpen ? 1 : 0);
    QTRY_VERIFY(!QFile::exists(temp));
    QCOMPARE(QDir(home.dir.filePath("e/Far")).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(home.dir.read("d/Video/a.mpg"), data);
    // The record stays where its file is.
    QVERIFY(home.dir.read("Tolmaris.ini").contains("=D:\\Video,\"a.mpg\","));
}

QTEST_MAIN(TestSlowCopy)
#include "test_slowcopywindow.moc"
