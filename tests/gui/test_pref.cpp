// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/module1.h"
#include "dialogs/fmpref.h"
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "mainwindow/filelistview.h"
#include "mainwindow/fmmain.h"
#include "mainwindow/mainmenu.h"
#include "mainwindow/optionscommand.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "players/playermenus.h"
#include "fakedesktop.h"
#include "testdir.h"
#include "windowtest.h"
#include "trees/favouritestree.h"
#include "trees/recordingtree.h"
#include "trees/treetabs.h"
#include "testmain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

struct Home : WindowTest::Scope
{
    TestDir dir;

    explicit Home(const QString& settings)
    {
        dir.mkdir("d/Video");
        dir.mkdir("d/Extra");
        // LoadProgramFolder comes last so that the recorder registry and the data file both exist
        // when the folder is read.
        WindowTest::WriteRecorderRegistry(dir);
        // The caller's settings are appended after the [Drives] section, so they must bring their
        // own section headers; D: maps to the folder's "d" subfolder, which is why the tests see
        // D:\Video and D:\Extra.
        dir.createFile("Tolmaris.ini", Crlf("\n[Drives]\nD:=" + dir.path() + "/d\n" + settings));
        WindowTest::LoadProgramFolder(dir.path());
    }
    // Gives the raw bytes of the data file, so a test can prove that nothing was written by
    // comparing them before and after.
    QByteArray Bytes() const { return dir.read("Tolmaris.ini"); }
};

// Must be armed before the action that opens the dialog: the 5 ms timer fires from whatever event
// loop runs while the dialog is up and hands the first visible fmPref to act. If no fmPref ever
// becomes visible, the timer keeps polling.
void WhenPrefShown(std::function<void(fmPref*)> act)
{
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* p = qobject_cast<fmPref*>(top); p && p->isVisible()) {
                // Stopping and scheduling deletion before act keeps the timer from firing again
                // while act clicks buttons or spins its own event loop; deleteLater is used
                // because this code runs inside the timer's own slot.
                poll->stop();
                poll->deleteLater();
                act(p);
                return;
            }
        }
    });
    poll->start();
}

TestMain Open()
{
    auto w = MakeMain();
    w->Form_Load();
    w->SetEndProgram({});
    return w;
}

// Collects the row texts in order, so that a whole list can be checked with one QCOMPARE.
QStringList Items(const QListWidget* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

// Four players, with entry 0 "Assoc" holding an empty command and entry 3 marked as checked, plus
// one MTV folder and one memory folder, both on D:\Extra. There is no [Setting] section, so the
// extension list starts from "mpg" and "m2p".
const char* const Players =
    "[Player]\nCount=4\n0=Assoc,\n1=One,one %1\n2=Two,two %1\n3=Three,three %1\nChecked=3\n"
    "[MTVFolders]\nD:\\Extra=My extra\n[MemoryFolder]\nD:\\Extra=Fav\n";

} // namespace

class TestPref : public QObject
{
    Q_OBJECT

  private slots:
    void cancelLeavesTheDataFileAlone()
    {
        Home home(Players);
        auto w = Open();
        // The baseline is taken after Open, so anything Form_Load writes counts as already there.
        const QByteArray before = home.Bytes();
        WhenPrefShown([](fmPref* p) {
            QCOMPARE(p->SSTab1->currentIndex(), 1);
            p->TxExt->setText("ts");
            p->BtAddExt->click();
            p->ChShortDisp->setChecked(true);
            p->LiPlayer->setCurrentRow(0);
            p->BtPlayerDelete->click();
            p->BtCancel->click();
        });
        // Every check after this line runs only once the callback has pressed Cancel.
        w->Menus()->mnuTools_Option->trigger();
        QCOMPARE(home.Bytes(), before);
        // The "x" fallback comes back only when no ShortDisp key was saved.
        QCOMPARE(AppPref().GetText("Setting", "ShortDisp", "x"), QStringLiteral("x"));

        // The next showing starts again from the file.
        bool stillShown = false;
        WhenPrefShown([&stillShown](fmPref* p) {
            // Fresh values come from the file: "ts" was not kept, and the deleted player is back,
            // for three rows.
            QCOMPARE(Items(p->LiExt), (QStringList{"mpg", "m2p"}));
            QCOMPARE(p->LiPlayer->count(), 3);
            QVERIFY(!p->ChShortDisp->isChecked());
            // The boxes keep what they held.
            QCOMPARE(p->TxExt->text(), QStringLiteral("ts"));
            QVERIFY(p->BtAddExt->isEnabled());
            // Selecting row 0 in the first showing filled the player boxes with One, and those box
            // texts outlast Cancel.
            QCOMPARE(p->TxPlayerName->text(), QStringLiteral("One"));
            QCOMPARE(p->TxPlayerOption->text(), QStringLiteral("one %1"));
            // Enter in a box is no OK; Esc cancels.
            QVERIFY(!p->BtOK->isDefault());
            p->TxExt->setFocus();
            QTest::keyClick(p->TxExt, Qt::Key_Return);
            QTest::keyClick(p->TxFontSize[0], Qt::Key_Enter, Qt::KeypadModifier);
            // The flag is read before Escape, so it shows that neither Return in the text box nor
            // keypad Enter in the font size closed the dialog.
            stillShown = p->isVisible();
            QTest::keyClick(p, Qt::Key_Escape);
        });
        w->Menus()->mnuTools_Option->trigger();
        QVERIFY(stillShown);
        QCOMPARE(home.Bytes(), before);
        w->close();
    }

    void okWritesEverythingAndTheMainWindowFollows()
    {
        Home home(Players);
        auto w = Open();
        // The main window counts entry 0 too, so four players here against three rows in the
        // dialog.
        QCOMPARE(w->Players()->List().Count(), 4);
        QString recorderNode = w->SSTab1()->TreeView1()->topLevelItem(0)->child(0)->text(0);
        QVERIFY(!recorderNode.startsWith("D:\\"));

        WhenPrefShown([](fmPref* p) {
            // Entry 0 is not listed; the checked player is marked with "・" and the others with an
            // ideographic space.
            QCOMPARE(Items(p->LiPlayer), (QStringList{"　One", "　Two", "・Three"}));
            QCOMPARE(Items(p->LiFolders), QStringList{"D:\\Extra"});
            QCOMPARE(p->TxDefFolder->text(), QStringLiteral("D:\\Video"));
            // Player 1 deleted: the default keeps pointing at Three.
            p->LiPlayer->setCurrentRow(0);
            QCOMPARE(p->TxPlayerName->text(), QStringLiteral("One"));
            QVERIFY(p->BtPlayerDelete->isEnabled());
            // Once One is gone, Two, Three, New and Exe become entries 1 to 4, so the checked
            // Three moves from index 3 to 2.
            p->BtPlayerDelete->click();
            p->TxPlayerName->setText("New");
            p->TxPlayerOption->setText("\"/opt/new player/play\" --full %1");
            QVERIFY(p->BtPlayerAdd->isEnabled());
            p->BtPlayerAdd->click();
            // Unquoted, the path would end at its blank.
            QCOMPARE(p->TxPlayerOption->text(), QStringLiteral("\"/opt/new player/play\" --full %1"));
            p->TxPlayerName->setText("Exe");
            p->TxPlayerOption->setText("\"C:\\Program Files\\P\\p.exe\" \"%1\"");
            p->BtPlayerAdd->click();
            // The drive-letter program loses its quotes when added, while the Unix path above
            // keeps them.
            QCOMPARE(p->TxPlayerOption->text(), QStringLiteral("C:\\Program Files\\P\\p.exe \"%1\""));
            for (const char* ext : {"MPG", "ts", "TS"}) {
                p->TxExt->setText(ext);
                p->BtAddExt->click();
            }
            // "MPG" matches the existing "mpg" regardless of case and "TS" matches the new "ts",
            // so only one entry is added.
            QCOMPARE(Items(p->LiExt), (QStringList{"mpg", "m2p", "ts"}));
            p->LiExt->setCurrentRow(1);
            QVERIFY(!p->BtDelExt->isEnabled());
            p->TxUpdateTime->setText("2.5");
            p->ChTree1FullPath->setChecked(true);
            p->ChPlayQuit->setChecked(true);
            // Learning from the files: on by default, in the list frame below its other texts.
            QVERIFY(p->ChLearnFromFiles->isChecked());
            const QWidget* frame = p->ChLearnFromFiles->parentWidget();
            // The box must lie inside its frame and clear Label13.
            QVERIFY(frame->rect().contains(p->ChLearnFromFiles->geometry()));
            QVERIFY(!p->ChLearnFromFiles->geometry().intersects(
                frame->findChild<QWidget*>("Label13")->geometry()));
            p->ChLearnFromFiles->setChecked(false);
            p->BtOK->click();
        });
        w->Menus()->mnuTools_Option->trigger();

        const ClassPref3& pref = AppPref();
        // Count 5 is Assoc plus Two, Three, New and Exe, and Checked 2 is still Three.
        QCOMPARE(pref.GetText("Player", "Count"), QStringLiteral("5"));
        QCOMPARE(pref.GetText("Player", "1"), QStringLiteral("Two,two %1"));
        QCOMPARE(pref.GetText("Player", "3"), QStringLiteral("New,\"/opt/new player/play\" --full %1"));
        QCOMPARE(pref.GetText("Player", "4"), QStringLiteral("Exe,C:\\Program Files\\P\\p.exe \"%1\""));
        QCOMPARE(pref.GetText("Player", "Checked"), QStringLiteral("2"));
        QCOMPARE(pref.GetText("Player", "DefExecute"), QStringLiteral("0"));
        QCOMPARE(pref.GetText("Setting", "ExtCount"), QStringLiteral("3"));
        QCOMPARE(pref.GetText("Setting", "Exts(2)"), QStringLiteral("ts"));
        QCOMPARE(pref.GetText("Setting", "AutoUpdateTime"), QStringLiteral("2.5"));
        QCOMPARE(pref.GetText("Setting", "LearnFromFiles"), QStringLiteral("0"));
        QCOMPARE(pref.GetText("MTVFolders", "D:\\Extra"), QStringLiteral("My extra"));
        // The value also has to reach the file itself, with a CRLF line end.
        QVERIFY(home.Bytes().contains("AutoUpdateTime=2.5\r\n"));
        QCOMPARE(Module1::PlayAndQuitValue, 1);
        // The flag is cleared so that the setting does not leak into later tests.
        Module1::PlayAndQuitValue = 0;

        // Players reloaded, the tree built again with full paths.
        QCOMPARE(w->Players()->List().Count(), 5);
        QCOMPARE(w->Players()->List().Entry(3).Name, QStringLiteral("New"));
        QCOMPARE(w->Players()->List().DefaultIndex(), 2);
        // With full paths turned on, the recorder nodes show their drive paths instead of names.
        QCOMPARE(w->SSTab1()->TreeView1()->topLevelItem(0)->child(0)->text(0), QStringLiteral("D:\\Video"));
        QCOMPARE(w->SSTab1()->TreeView1()->topLevelItem(0)->child(1)->text(0), QStringLiteral("D:\\Extra"));
        // The favourites follow, though their tab is not the current one.
        QCOMPARE(w->SSTab1()->TreeView3()->topLevelItem(0)->text(0), QStringLiteral("D:\\Extra"));

        // Deleting the default player makes the association the default.
        WhenPrefShown([](fmPref* p) {
            // Row 1 is Three, the default, because rows skip entry 0.
            p->LiPlayer->setCurrentRow(1);
            p->BtPlayerDelete->click();
            p->ChTree1FullPath->setChecked(false);
            p->BtOK->click();
        });
        w->Menus()->mnuTools_Option->trigger();
        // With full paths off again, the favourite shows its stored name "Fav" instead of
        // D:\Extra.
        QCOMPARE(w->SSTab1()->TreeView3()->topLevelItem(0)->text(0), QStringLiteral("Fav"));
        QCOMPARE(pref.GetText("Player", "Checked"), QStringLiteral("0"));
        QCOMPARE(pref.GetText("Player", "Count"), QStringLiteral("4"));
        w->close();
    }

    void droppedProgramInAFolderWithABlankIsPlayed()
    {
        // Only the "Assoc" entry exists, so the dropped program becomes entry 1.
        Home home("[Player]\nCount=1\n0=Assoc,\n");
        home.dir.createFile("d/Video/a.mpg", QByteArray(100, 'a'));
        const QString program = home.dir.createFile("d/My Player/play");
        // The fake desktop records program starts instead of launching them, which lets PlayFile
        // be checked below.
        FakeDesktop desktop;
        auto w = Open();
        // The listing fills in asynchronously, so the test waits for the one file.
        QTRY_COMPARE(w->ListView1()->RowCount(), 1);
        WhenPrefShown([program](fmPref* p) {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(program)});
            // The enter event goes first, as in a real drag, and the drop follows it.
            QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(p->TxPlayerOption, &enter);
            QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(p->TxPlayerOption, &drop);
            // The local path is shown through drive D:, quoted because of its blank, and the name
            // comes from the file name.
            QCOMPARE(p->TxPlayerOption->text(), QStringLiteral("\"D:\\My Player\\play\""));
            QCOMPARE(p->TxPlayerName->text(), QStringLiteral("play"));
            p->BtPlayerAdd->click();
            QCOMPARE(p->TxPlayerOption->text(), QStringLiteral("\"D:\\My Player\\play\""));
            p->LiPlayer_DblClick(p->LiPlayer->item(0));
            p->BtOK->click();
        });
        w->Menus()->mnuTools_Option->trigger();
        QCOMPARE(AppPref().GetText("Player", "1"), QStringLiteral("play,\"D:\\My Player\\play\""));

        w->ListView1()->SetRowSelected(0, true);
        w->ListView1()->SetCurrentRow(0);
        w->PlayFile();
        QCOMPARE(desktop.starts.size(), 1);
        // The stored D: path is mapped back to the real program, without quotes, and gets the file
        // as its only argument.
        QCOMPARE(desktop.starts[0].program, program);
        QCOMPARE(desktop.starts[0].arguments, QStringList{home.dir.filePath("d/Video/a.mpg")});
        w->close();
    }

    void extensionsThatNoFileCanHaveAreRefused()
    {
        Home home("");
        // Built without the main window; the message hook gathers refusals as strings instead of
        // showing them.
        fmPref p;
        QStringList messages;
        p.message = [&messages](const QString& text) { messages << text; };
        p.Start();
        // Eight inputs, each holding a wildcard, a separator, a blank, a drive colon or a lone
        // dot, and each draws one message.
        for (const char* typed : {"*", "../x", " t s ", "a\\b", "m?v", "C:x", ".", "ts\t"}) {
            p.TxExt->setText(QString::fromUtf8(typed));
            p.BtAddExt->click();
        }
        QCOMPARE(messages.size(), 8);
        QCOMPARE(messages[0],
                 QStringLiteral("「*」は拡張子に使えません。\n区切り記号（\\ / :）、ワイルドカード（* ?）、"
                                "空白などは使えない文字です。"));
        // A leading dot, several dots and full-width letters are all accepted without a message.
        for (const char* typed : {"ts", ".m2ts", "tar.gz", "ＴＳ"}) {
            p.TxExt->setText(QString::fromUtf8(typed));
            p.BtAddExt->click();
        }
        QCOMPARE(messages.size(), 8);
        QCOMPARE(Items(p.LiExt), (QStringList{"mpg", "m2p", "ts", ".m2ts", "tar.gz", "ＴＳ"}));
        // OK is called directly, so that six extensions reach the file.
        p.BtOK_Click();
        QCOMPARE(AppPref().GetText("Setting", "ExtCount"), QStringLiteral("6"));
        QVERIFY(!home.Bytes().contains("=*"));
    }

    void foldersAndFontsThatCannotBeShown()
    {
        // The font key is spelled "LeargeName" in both the data file and the check below.
        Home home("[Font]\nLeargeName=No Such Font Here\n[MTVFolders]\nD:\\Extra=x\n");
        // Z: elsewhere, so that the program's folder is on no drive.
        AppPref().SaveSetting("Drives", "Z:", home.dir.mkdir("z"));
        // The map is applied again so that the new Z: entry counts in the drive checks.
        ApplyDriveMap();
        fmPref p;
        p.Start();
        const QString extra = home.dir.filePath("d/Extra");
        const QString fresh = home.dir.mkdir("d/New");
        const QString file = home.dir.createFile("d/a.mpg");
        QVERIFY(!p.FolderDropAllowed({extra}));           // listed already (another letter case too)
        QVERIFY(!p.FolderDropAllowed({fresh, file}));     // not only folders
        QVERIFY(!p.FolderDropAllowed({home.dir.path()})); // on no mapped drive
        QVERIFY(p.FolderDropAllowed({fresh}));
        // The dropped folder is added under its drive form, after the existing entry.
        p.DropFolders({fresh});
        QCOMPARE(Items(p.LiFolders), (QStringList{"D:\\Extra", "D:\\New"}));

        // A stored font that is not installed: no selection, and the name is kept on OK.
        QCOMPARE(p.CoFontName[0]->currentIndex(), -1);
        p.TxUpdateTime->setText("abc");
        p.BtOK_Click();
        QCOMPARE(AppPref().GetText("Font", "LeargeName"), QStringLiteral("No Such Font Here"));
        // A non-numeric update time is saved as 0.
        QCOMPARE(AppPref().GetText("Setting", "AutoUpdateTime"), QStringLiteral("0"));
        // A new folder gets its own folder name as its MTV name.
        QCOMPARE(AppPref().GetText("MTVFolders", "D:\\New"), QStringLiteral("New"));

        // A dropped program: its path and its name; folders are skipped.
        p.DropPlayerFiles({fresh, file});
        QCOMPARE(p.TxPlayerOption->text(), QStringLiteral("D:\\a.mpg"));
        QCOMPARE(p.TxPlayerName->text(), QStringLiteral("a.mpg"));
    }
};

QTEST_MAIN(TestPref)
#include "test_pref.moc"
