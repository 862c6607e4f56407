// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/catalogue.h"
#include "catalogue/videorec.h"
#include "dialogs/fmedit.h"
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "mainwindow/filecommands.h"
#include "mainwindow/filelistmodel.h"
#include "mainwindow/filelistview.h"
#include "mainwindow/folderlisting.h"
#include "mainwindow/fmmain.h"
#include "mainwindow/listmenu.h"
#include "mainwindow/renamedelegate.h"
#include "slowcopy/fmslowcopy.h"
#include "slowcopy/slowcopycommands.h"
#include "trees/treetabs.h"
#include "fakedesktop.h"
#include "platform/desktop.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "testdir.h"
#include "windowtest.h"
#include "testmain.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QAbstractItemModelTester>
#include <QtTest>

#include <algorithm>

#include <functional>
#include <memory>

#include <sys/mount.h>
#include <unistd.h>

namespace {

// A program folder with the recorder's folder D:\Video holding the given files.
struct Home : WindowTest::Scope
{
    // Removed when the Home goes out of scope, taking the program folder and the fake drive with
    // it.
    TestDir dir;

    // Each file's content is its own name, so a later read shows which file a name now points at.
    explicit Home(const QStringList& files, const QString& settings = QString())
    {
        dir.mkdir("d/Video");
        for (const QString& f : files)
            dir.createFile("d/Video/" + f, f.toUtf8());
        WindowTest::WriteRecorderRegistry(dir);
        // Maps D: to the d folder; the extra settings text is appended after the Drives section.
        dir.createFile("Tolmaris.ini", Crlf("\n[Drives]\nD:=" + dir.path() + "/d\n" + settings));
        WindowTest::LoadProgramFolder(dir.path());
    }
    bool Exists(const QString& name) const { return QFile::exists(dir.filePath("d/Video/" + name)); }
};

// Main window under test, with message boxes replaced by a hook that records each text and returns
// the answer chosen by the test.
struct Window
{
    TestMain w;
    FileCommands* commands = nullptr;
    FileListView* list = nullptr;
    QStringList messages;
    // By default every question is answered with 1, which goes on with the command.
    std::function<qint32(const QString&, qint32)> answer = [](const QString&, qint32) { return 1; };

    bool Open()
    {
        w = MakeMain();
        commands = w->findChild<FileCommands*>();
        // Without a FileCommands child there is nothing to hook, so Open reports failure.
        if (!commands) return false;
        commands->ShowMsg = [this](const QString& text, qint32 type) {
            messages << text;
            return answer(text, type);
        };
        // Form_Load runs before the window is shown, and the list view is fetched only afterwards.
        w->Form_Load();
        w->show();
        list = w->ListView1();
        return QTest::qWaitForWindowExposed(w.get());
    }
    ~Window()
    {
        // Only a window that was made is closed.
        if (w) {
            w->SetEndProgram({});
            w->close();
        }
    }
    // Linear search over the view's first column; -1 when no row shows the name.
    int Row(const QString& name) const
    {
        for (int r = 0; r < list->RowCount(); ++r)
            if (list->CellText(r, 0) == name) return r;
        return -1;
    }
    // View rows and record indexes differ, so RecordAt maps the row to its record in the engine's
    // list.
    VideoRec& Rec(const QString& name) { return w->Engine().ffList().Items[list->RecordAt(Row(name))]; }
    void Select(const QStringList& names)
    {
        list->DeselectAll();
        for (const QString& n : names)
            list->SetRowSelected(Row(n), true);
        // The current row becomes the first name given, which commands acting on one file use.
        list->SetCurrentRow(Row(names.first()));
    }
};

// Acts on a modal window of type T once it is shown.
template <typename T> void WhenShown(std::function<void(T*)> act)
{
    // A modal window's event loop blocks the caller, so a 5 ms timer looks among the top-level
    // widgets for it. Once a visible T is found, the timer stops, deletes itself, acts on that
    // window just once and returns.
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* t = qobject_cast<T*>(top); t && t->isVisible()) {
                poll->stop();
                poll->deleteLater();
                act(t);
                return;
            }
        }
    });
    poll->start();
}

} // namespace

class TestFileCommands : public QObject
{
    Q_OBJECT

  private slots:
    void deleteSkipsAFileBeingMoved()
    {
        Home home({"a.mpg", "b.mpg", "c.mpg"});
        Window win;
        QVERIFY(win.Open());
        QCOMPARE(win.list->RowCount(), 3);
        // Marking b.mpg as being moved must make delete skip that one file with a message, while
        // the other files still go.
        win.Rec("b.mpg").Moving = true;
        win.Select({"a.mpg", "b.mpg", "c.mpg"});

        win.list->Menu()->mnuExec_Delete->trigger();
        QCOMPARE(win.messages,
                 (QStringList{"本当に削除しますか？", "移動中のファイルb.mpgは削除できません。"}));
        QVERIFY(!home.Exists("a.mpg"));
        QVERIFY(home.Exists("b.mpg"));
        QVERIFY(!home.Exists("c.mpg"));
        // Only the skipped file is left in the list.
        QCOMPARE(win.list->RowCount(), 1);
        QCOMPARE(win.list->CellText(0, 0), QStringLiteral("b.mpg"));

        // Cancel deletes nothing.
        win.Rec("b.mpg").Moving = false;
        win.Select({"b.mpg"});
        win.messages.clear();
        // Answering 2 cancels at the question, so the message list holds only that one text.
        win.answer = [](const QString&, qint32) { return 2; };
        win.w->mnuExec_Delete_Click();
        QCOMPARE(win.messages.size(), 1);
        QVERIFY(home.Exists("b.mpg"));
    }

    void deleteActsOnTheRowsSelectedWhenAsked()
    {
        Home home({"a.mpg", "b.mpg"});
        Window win;
        QVERIFY(win.Open());
        win.Select({"a.mpg"});
        // The selection changes while the question is open.
        win.answer = [&win](const QString&, qint32) {
            win.Select({"b.mpg"});
            return 1;
        };
        win.w->mnuExec_Delete_Click();
        QVERIFY(!home.Exists("a.mpg"));
        QVERIFY(home.Exists("b.mpg"));
    }

    void deletedFilesLeaveABrowsedFolder()
    {
        Home home({"a.mpg", "b.mpg"}, "[Setting]\nSSTab=1\n");
        Window win;
        QVERIFY(win.Open());
        // Browsing D:\Video puts the list in DriveFolder mode; deleting must still drop the row
        // there.
        win.w->Listing()->clsDTree_Change("D:\\Video");
        QCOMPARE(win.w->Engine().ffList().Mode, ListMode::DriveFolder);
        QCOMPARE(win.list->RowCount(), 2);
        win.Select({"a.mpg"});
        win.w->mnuExec_Delete_Click();
        QVERIFY(!home.Exists("a.mpg"));
        QCOMPARE(win.list->RowCount(), 1);
        QCOMPARE(win.list->CellText(0, 0), QStringLiteral("b.mpg"));
    }

    // The data file is written when a move ends; a browsed folder shown then keeps its rows.
    void aMoveThatEndsWhileBrowsingLeavesTheBrowsedRows()
    {
        Home home({"a.mpg"});
        home.dir.mkdir("d/Other");
        home.dir.createFile("d/Other/x.mpg", "x");
        home.dir.createFile("d/Other/y.mpg", "y");
        home.dir.mkdir("e");
        // Rewrites the settings with a second drive E: and a browse path, then loads the program
        // folder again.
        home.dir.createFile("Tolmaris.ini",
                            Crlf("\n[Drives]\nD:=" + home.dir.filePath("d") +
                                 "\nE:=" + home.dir.filePath("e") + "\n[Setting]\nExprolerPath=D:\\Other\n"));
        WindowTest::LoadProgramFolder(home.dir.path());
        // Any message from the slow copy fails the test at once.
        fmSlowCopy::TestMessage() = [](const QString& text) { QFAIL(qPrintable(text)); };
        Window win;
        QVERIFY(win.Open());
        QCOMPARE(win.list->RowCount(), 1);
        win.Select({"a.mpg"});
        auto* slowCopy = win.w->findChild<SlowCopyCommands*>();
        QVERIFY(slowCopy);
        // Moves the selected a.mpg to E:\; the checks below show the file leaving d for e.
        slowCopy->MoveOrCopySelected(QStringLiteral("E:\\"), true);
        // Tab 1, before the copy has its first turn.
        win.w->SSTab1()->SetTab(1);
        QCOMPARE(win.w->Engine().ffList().Mode, ListMode::DriveFolder);
        // The browsed folder D:\Other shows its two files, x.mpg and y.mpg.
        QCOMPARE(win.list->RowCount(), 2);
        QTRY_VERIFY(QFile::exists(home.dir.filePath("e/a.mpg")) && !home.Exists("a.mpg"));
        QTRY_VERIFY(!slowCopy->Copying());
        // Gives any late refresh time to replace the browsed rows before they are checked.
        QTest::qWait(300);
        QCOMPARE(win.list->RowCount(), 2);
        QStringList shown{win.list->CellText(0, 0), win.list->CellText(1, 0)};
        shown.sort();
        QCOMPARE(shown, (QStringList{"x.mpg", "y.mpg"}));
        for (int k = 0; k < win.w->Engine().ffList().Count(); ++k)
            QVERIFY(win.w->Engine().ffList().Listed(k));
        // The catalogue put aside was written, not the browsed folder's list.
        ClassPref3 saved;
        QVERIFY(saved.Load(platform::ProgramFolder() + QStringLiteral("\\Tolmaris.ini")));
        // The saved data holds the one catalogued record, a.mpg, not the two browsed files.
        QCOMPARE(saved.GetText("DATA", "Count"), QStringLiteral("1"));
        QVERIFY(saved.GetText("DATA", "0").contains(QStringLiteral("a.mpg")));
        if (auto* queue = slowCopy->SlowCopyWindow()) queue->close();
    }

    void aFileThatCannotBeDeletedStopsTheCommand()
    {
        // Sorting by name puts a.mpg first, so its failure comes before z.mpg is reached.
        Home home({"a.mpg", "z.mpg"}, "[Sort]\nSortKey=0\nSortOrder=0\n");
        Window win;
        QVERIFY(win.Open());
        // A folder in the place of the file: unlink refuses it, as Windows refuses a file in use.
        QFile::remove(home.dir.filePath("d/Video/a.mpg"));
        home.dir.mkdir("d/Video/a.mpg");
        win.Select({"a.mpg", "z.mpg"});
        win.w->mnuExec_Delete_Click();
        QCOMPARE(win.messages,
                 (QStringList{"本当に削除しますか？",
                              "D:\\Video\\a.mpg を削除できません。\nファイルではなくフォルダです。"}));
        // z.mpg survives because the command stops at the first file it cannot delete; both rows
        // stay.
        QVERIFY(home.Exists("z.mpg"));
        QCOMPARE(win.list->RowCount(), 2);
    }

    void deleteInAFolderThatCannotBeWrittenSaysSo()
    {
        Home home({"a.mpg"});
        const QByteArray video = QFile::encodeName(home.dir.filePath("d/Video"));
        bool mounted = false;
        // Permission bits do not stop root, so a tmpfs mounted over the folder and then remounted
        // read-only is used instead.
        if (::geteuid() == 0) {
            // Root may delete in any folder that is not on a read-only file system.
            if (::mount("tmpfs", video.constData(), "tmpfs", 0, "size=64k") != 0) QSKIP("no tmpfs here");
            mounted = true;
            home.dir.createFile("d/Video/a.mpg", "a");
            // The file is written before the remount, since afterwards nothing can be created
            // there.
            if (::mount(nullptr, video.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
                ::umount2(video.constData(), MNT_DETACH);
                QSKIP("the tmpfs cannot be made read-only");
            }
        } else {
            // Any other user loses write permission on the folder.
            QFile::setPermissions(QString::fromLocal8Bit(video), QFile::ReadOwner | QFile::ExeOwner);
        }
        Window win;
        QVERIFY(win.Open());
        win.Select({"a.mpg"});
        win.w->mnuExec_Delete_Click();
        // The result is taken before restoring, so the mount or permissions are undone even when a
        // check below fails and returns early.
        const bool kept = home.Exists("a.mpg");
        if (mounted)
            ::umount2(video.constData(), MNT_DETACH);
        else
            QFile::setPermissions(QString::fromLocal8Bit(video),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(kept);
        QCOMPARE(win.messages.size(), 2);
        const QString said = win.messages[1];
        QVERIFY2(said.startsWith("D:\\Video\\a.mpg を削除できません。\n"), qPrintable(said));
        // The second half of the message depends on the cause: a read-only file system or a
        // missing write permission.
        QVERIFY2(said.contains(mounted ? "読み取り専用" : "書き込みが許可されていません"), qPrintable(said));
        QCOMPARE(win.list->RowCount(), 1);
    }

    // "Show.mpg" is listed and gone; "show.mpg", another recording, is there.
    void aVanishedRowNeverReachesAnotherSpellingOfItsName()
    {
        Home home({"Show.mpg", "b.mpg"});
        Window win;
        QVERIFY(win.Open());
        // Replaces the listed file with a name that differs only in case.
        QVERIFY(QFile::remove(home.dir.filePath("d/Video/Show.mpg")));
        home.dir.createFile("d/Video/show.mpg", "another recording");

        win.Select({"Show.mpg"});
        // Deleting the vanished row must leave show.mpg's content alone; the only message is the
        // question, and the row goes.
        win.w->mnuExec_Delete_Click();
        QCOMPARE(home.dir.read("d/Video/show.mpg"), QByteArray("another recording"));
        QCOMPARE(win.messages, QStringList{"本当に削除しますか？"});
        QCOMPARE(win.Row("Show.mpg"), -1);

        // A rename, likewise: the row goes, the other file keeps its name.
        QVERIFY(QFile::rename(home.dir.filePath("d/Video/b.mpg"), home.dir.filePath("d/Video/B.mpg")));
        // The record index, not the view row, is what AfterLabelEdit takes.
        const int tag = win.list->RecordAt(win.Row("b.mpg"));
        win.messages.clear();
        // Called directly with the new base name "c"; the listed file is gone, so the rename is
        // refused with a message and the row is dropped.
        win.commands->ListView1_AfterLabelEdit(tag, "c");
        QCOMPARE(win.messages, QStringList{"D:\\Video\\b.mpg が見つかりません。一覧から外します。"});
        QVERIFY(home.Exists("B.mpg"));
        QVERIFY(!home.Exists("c.mpg"));
        QCOMPARE(win.Row("b.mpg"), -1);
    }

    // Rows that a refresh has queued but not yet shown must not move the editor to another row.
    void renameWhileRowsAreQueuedRenamesTheChosenFile()
    {
        Home home({"m.mpg"}, "[Sort]\nSortKey=0\nSortOrder=0\n");
        Window win;
        QVERIFY(win.Open());
        // The tester fails the test if the model's row insertions and removals are ever
        // inconsistent.
        QAbstractItemModelTester tester(win.list->Model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(win.list->RowCount(), 1);
        win.Select({"m.mpg"});
        // Sorted before it: the refresh below queues their rows above the chosen one.
        home.dir.createFile("d/Video/a1.mpg", "a1");
        home.dir.createFile("d/Video/a2.mpg", "a2");

        Catalogue& engine = win.w->Engine();
        engine.LoadRate = 6;
        bool queuedWhenEdited = false;
        bool edited = false;
        // The hook runs at each pause of UpdateAll. When a record other than m.mpg is listed by
        // the engine, it notes whether the view still shows one row, then renames through F2 and
        // Return.
        engine.sleep = [&](int) {
            if (edited) return;
            // Long enough a pause that the paced rows reach the list in slices.
            QThread::msleep(60);
            bool listed = false;
            for (int k = 0; k < engine.ffList().Count(); ++k)
                listed =
                    listed || (engine.ffList().Items.at(k).FileName != u"m.mpg" && engine.ffList().Listed(k));
            // Until a new row is listed there is nothing to race with, so the pause ends early.
            if (!listed) return;
            edited = true;
            queuedWhenEdited = win.list->RowCount() == 1;
            QTest::keyClick(win.list, Qt::Key_F2);
            auto* editor = win.list->findChild<QLineEdit*>(QStringLiteral("LabelEditor"));
            if (!editor) return;
            editor->setText(QStringLiteral("chosen"));
            QTest::keyClick(editor, Qt::Key_Return);
        };
        engine.UpdateAll(true);
        // Cleared so that later loads run without the pauses or the edit.
        engine.sleep = nullptr;
        QVERIFY(edited);
        QVERIFY(queuedWhenEdited);
        // The file renamed is m.mpg, the row chosen, and not one of the queued rows placed above
        // it.
        QTRY_VERIFY(home.Exists("chosen.mpg"));
        QVERIFY(!home.Exists("m.mpg"));
        QVERIFY(home.Exists("a1.mpg"));
        QVERIFY(home.Exists("a2.mpg"));
        QCOMPARE(win.list->RowCount(), 3);
        QVERIFY(win.Row("chosen.mpg") >= 0);
    }

    void editorCapsMinutesAndWritesOnOk()
    {
        Home home({"news.mpg"});
        Window win;
        QVERIFY(win.Open());
        win.Select({"news.mpg"});
        // A channel set beforehand lets the tests show whether a cancel left the record alone.
        win.Rec("news.mpg").Channel = "[1] 北";

        QString capped;
        WhenShown<fmEdit>([&](fmEdit* ed) {
            ed->Tx(2)->setText("2000");
            // 2000 is capped to 1439 as it is typed; 1439 minutes is 23 h 59 min.
            capped = ed->Tx(2)->text();
            ed->Tx(3)->setText("[2] 南");
            // Cancel writes nothing: the channel stays and Duration stays 0.
            ed->BtCancel()->click();
        });
        win.list->Menu()->mnuExec_Edit->trigger();
        QCOMPARE(capped, QStringLiteral("1439"));
        QCOMPARE(win.Rec("news.mpg").Channel, QStringLiteral("[1] 北"));
        QCOMPARE(win.Rec("news.mpg").Duration, 0.0);

        WhenShown<fmEdit>([](fmEdit* ed) {
            QCOMPARE(ed->Tx(0)->text(), QStringLiteral("news.mpg"));
            QVERIFY(ed->Tx(0)->isReadOnly());
            ed->Tx(2)->setText("90");
            ed->Tx(3)->setText("[2] 南");
            // Return in the channel field acts as OK.
            QTest::keyClick(ed->Tx(3), Qt::Key_Return);
        });
        win.list->Menu()->mnuExec_Edit->trigger();
        const int row = win.Row("news.mpg");
        // 90 minutes shows in column 3 as 1 hour 30 minutes.
        QCOMPARE(win.list->CellText(row, 3), QStringLiteral("1時間30分"));
        QCOMPARE(win.list->CellText(row, 4), QStringLiteral("[2] 南"));
        QCOMPARE(win.Rec("news.mpg").Channel, QStringLiteral("[2] 南"));

        // The close box cancels and stores the place.
        WhenShown<fmEdit>([](fmEdit* ed) {
            ed->Tx(2)->setText("5");
            // Closing the window throws away the 5 minutes entered; the window's place is still
            // stored in the settings.
            ed->close();
        });
        win.list->Menu()->mnuExec_Edit->trigger();
        QCOMPARE(win.list->CellText(row, 3), QStringLiteral("1時間30分"));
        QVERIFY(!AppPref().GetText("Window", "Edit").isEmpty());
    }

    void fileManagerGetsHostPaths()
    {
        Home home({"a.mpg", "b.mpg"});
        // Made before the window, so the desktop calls below are recorded in it.
        FakeDesktop desktop;
        Window win;
        QVERIFY(win.Open());
        win.Select({"b.mpg", "a.mpg"});
        win.list->Menu()->mnuExec_OpenFolder->trigger();
        win.list->Menu()->mnuExec_OpenFolderEx->trigger();
        win.list->Menu()->mnuExec_Property->trigger();
        const QString a = home.dir.filePath("d/Video/a.mpg"), b = home.dir.filePath("d/Video/b.mpg");
        // Each of the two folder commands shows only the current file, b.mpg, which was named
        // first in Select.
        QCOMPARE(desktop.shown, (QStringList{b, b}));
        // Properties are asked for every selected file, each by its host path.
        QCOMPARE(desktop.properties.size(), 2);
        QVERIFY(desktop.properties.contains(a) && desktop.properties.contains(b));
    }

    void inPlaceEditRenamesOnEnterOnly()
    {
        Home home({"abc.mpg", "other.mpg"});
        Window win;
        QVERIFY(win.Open());
        // The window must be active for the editor to take focus.
        QApplication::setActiveWindow(win.w.get());
        QVERIFY(QTest::qWaitForWindowActive(win.w.get()));
        // Keys typed into the editor must stay there; neither play nor delete may be raised on the
        // main window.
        QSignalSpy play(win.w.get(), &fmMain::PlayFileCalled);
        QSignalSpy del(win.w.get(), &fmMain::DeleteCalled);
        win.Select({"abc.mpg"});

        // Esc: nothing renamed. Delete works inside the text.
        win.list->Menu()->mnuExec_Rename->trigger();
        QLineEdit* editor = win.list->LabelEdit()->Editor();
        QVERIFY(editor);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(editor));
        QCOMPARE(editor->text(), QStringLiteral("abc.mpg"));
        editor->setCursorPosition(0);
        // Delete removes a character inside the text; it does not delete the file.
        QTest::keyClick(editor, Qt::Key_Delete);
        QCOMPARE(editor->text(), QStringLiteral("bc.mpg"));
        QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_VERIFY(!win.list->LabelEdit()->Editor());
        QCoreApplication::processEvents();
        QVERIFY(home.Exists("abc.mpg"));
        QVERIFY(win.Row("abc.mpg") >= 0);

        // F2 starts the same edit; a name without extension keeps the old one.
        win.list->setFocus();
        QTest::keyClick(win.list, Qt::Key_F2);
        editor = win.list->LabelEdit()->Editor();
        QVERIFY(editor);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(editor));
        editor->selectAll();
        // "def" has no extension, so the old .mpg is kept and the file becomes def.mpg.
        QTest::keyClicks(editor, "def");
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(home.Exists("def.mpg"));
        QVERIFY(!home.Exists("abc.mpg"));
        QCOMPARE(win.list->CellText(win.list->CurrentRow(), 0), QStringLiteral("def.mpg"));
        // The record's title follows the new name, without its extension.
        QCOMPARE(Catalogue::TitleOf(win.Rec("def.mpg").FileName), QStringLiteral("def"));
        QCOMPARE(play.count(), 0);
        QCOMPARE(del.count(), 0);
        QVERIFY(win.messages.isEmpty());

        // Onto another file's name: refused with the original runtime's error text, the row keeps its name.
        win.list->Menu()->mnuExec_Rename->trigger();
        editor = win.list->LabelEdit()->Editor();
        QVERIFY(editor);
        editor->setText("other");
        // Enter on the keypad commits the edit as Return does.
        QTest::keyClick(editor, Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_COMPARE(win.messages.size(), 1);
        QVERIFY(home.Exists("def.mpg"));
        // The other file keeps its own content, so nothing was written over it.
        QCOMPARE(home.dir.read("d/Video/other.mpg"), QByteArray("other.mpg"));
        QVERIFY(win.Row("def.mpg") >= 0);
        QCOMPARE(play.count(), 0);
    }

    void extensionSubmenu()
    {
        Home home({"abc.def.mpg", "abc.def.m2p"}, "[Setting]\nExtCount=9\nExts(2)=ts\n");
        Window win;
        QVERIFY(win.Open());
        QStringList captions;
        for (QAction* a : win.list->Menu()->mnuExec_Exts())
            captions << a->text();
        // One item past the highest stored key, as far as "ExtCount" allows.
        QCOMPARE(captions, (QStringList{"mpg", "m2p", "ts", ""}));

        win.Select({"abc.def.mpg"});
        // Item 2 is "ts": only the last extension is replaced, giving abc.def.ts.
        win.list->Menu()->mnuExec_Exts()[2]->trigger();
        QVERIFY(home.Exists("abc.def.ts"));
        QCOMPARE(win.list->CellText(win.list->CurrentRow(), 0), QStringLiteral("abc.def.ts"));
        // The name of another file: refused, both kept.
        win.list->Menu()->mnuExec_Exts()[1]->trigger();
        QCOMPARE(win.messages,
                 QStringList{"「abc.def.m2p」という名前のファイルがすでにあります。名前を変更できません。"});
        QVERIFY(home.Exists("abc.def.ts"));
        QCOMPARE(home.dir.read("d/Video/abc.def.m2p"), QByteArray("abc.def.m2p"));

        // The data file cannot be written: reported, and the row still shows the disk's name.
        win.w->Engine().WriteDataSection(true);
        ClassPref3::SetSaveBlocked(true);
        win.list->Menu()->mnuExec_Exts()[0]->trigger();
        // Unblocked at once, so later saves in this process are not refused.
        ClassPref3::SetSaveBlocked(false);
        // One more message reports the failed write.
        QCOMPARE(win.messages.size(), 2);
        QVERIFY(home.Exists("abc.def.mpg"));
        QCOMPARE(win.list->CellText(win.list->CurrentRow(), 0), QStringLiteral("abc.def.mpg"));
    }
};

QTEST_MAIN(TestFileCommands)
#include "test_filecommands.moc"
