// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "mainwindow/filelistview.h"
#include "mainwindow/fmmain.h"
#include "mainwindow/mainmenu.h"
#include "platform/desktop.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "fakedesktop.h"
#include "testdir.h"
#include "windowtest.h"
#include "trees/cdtree.h"
#include "trees/drivetree.h"
#include "trees/favouritestree.h"
#include "trees/recordingtree.h"
#include "trees/treeicons.h"
#include "trees/treetabs.h"
#include "testmain.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QtTest>

#include <memory>

namespace {

// A program folder with drives D: (the recorder's folder D:\Video) and E:.
struct Home : WindowTest::Scope
{
    TestDir dir;

    // settings is appended to the ini after the drive map, so a test can add sections such as
    // [Setting] or the folder lists; besides the recorder's Video folder, D: holds Extra with two
    // video files, a text file and a subfolder, and E: holds Shows with one video file.
    explicit Home(const QString& settings = QString())
    {
        dir.mkdir("d/Video");
        dir.mkdir("d/Extra/Inner");
        dir.mkdir("e/Shows");
        dir.createFile("d/Extra/a.mpg", QByteArray(10, 'x'));
        dir.createFile("d/Extra/b.m2p", QByteArray(10, 'x'));
        dir.createFile("d/Extra/note.txt", QByteArray(10, 'x'));
        dir.createFile("e/Shows/s.mpg", QByteArray(10, 'x'));
        WindowTest::WriteRecorderRegistry(dir);
        dir.createFile("Tolmaris.ini",
                       Crlf(QStringLiteral("\n[Drives]\nD:=") + dir.path() + QStringLiteral("/d\nE:=") +
                            dir.path() + QStringLiteral("/e\n") + settings));
        WindowTest::LoadProgramFolder(dir.path());
    }
    // Turns a path relative to the program folder into a host path, used for drops and for
    // checking what the desktop was asked to show.
    QString Host(const QString& relative) const { return dir.filePath(relative); }
};

TestMain Open()
{
    auto w = MakeMain();
    // The program's end is set up before Form_Load, and a window that is never exposed yields
    // null, which each test checks.
    w->SetEndProgram({});
    w->Form_Load();
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
    return w;
}

QStringList ListedNames(FileListView* list)
{
    QStringList names;
    for (int r = 0; r < list->RowCount(); ++r)
        names << list->CellText(r, 0);
    // The names are sorted so that the checks do not depend on the list's order.
    names.sort();
    return names;
}

QStringList Texts(QTreeWidgetItem* parent)
{
    QStringList texts;
    for (int i = 0; i < parent->childCount(); ++i)
        texts << parent->child(i)->text(0);
    return texts;
}

QStringList TopTexts(QTreeWidget* tree)
{
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(0);
    return texts;
}

void Drop(QTreeWidget* tree, const QStringList& hostPaths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& p : hostPaths)
        urls << QUrl::fromLocalFile(p);
    data.setUrls(urls);
    // A drop reaches the tree only after it entered.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &enter);
    // Every URL is offered in one drop, so a test can check which of several paths the tree takes.
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &drop);
}

bool DragAccepted(QTreeWidget* tree, const QString& hostPath)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(hostPath)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &enter);
    // Only the enter event is sent; whether it was accepted tells if the tree would take a drop of
    // this path.
    return enter.isAccepted();
}

void RightClick(QTreeWidget* tree, QTreeWidgetItem* item)
{
    // The click lands on the item's centre, so the tree knows which node the menu belongs to.
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, tree->visualItemRect(item).center());
}

void EditLabel(QTreeWidget* tree, QTreeWidgetItem* item, const QString& text)
{
    // As the in-place editor commits: the item's text changes.
    Q_UNUSED(tree);
    item->setText(0, text);
}

} // namespace

class TestFolderTrees final : public QObject
{
    Q_OBJECT

  private slots:
    void driveTabListsTheChosenFolderAndStoresIt();
    void vanishedStoredFolderAndNoZDriveStartSafely();
    void driveTreeMenuLeavesTheSelectionAndAddsFolders();
    void favouritesShowTheirNamesAndComeBackAfterARestart();
    void recordingTreeMenuAndRemoval();
    void droppedFoldersAreAddedOnce();
    void emptyLabelsAreRefused();
    void labelEditorKeepsEnterAndDelete();
    void rightArrowMovesToTheListAndTheSelectedNodeShowsAnOpenFolder();
};

void TestFolderTrees::driveTabListsTheChosenFolderAndStoresIt()
{
    // SSTab=1 opens the window on the drive tab.
    Home home("[Setting]\nSSTab=1\n");
    auto w = Open();
    QVERIFY(w);
    auto* tree = w->SSTab1()->TreeView2();
    QVERIFY(tree->isVisible());
    // No stored folder: the program's own folder, which lies on the implied Z: that the map
    // does not list, so the first drive.
    QCOMPARE(w->clsDTree()->Path(), QStringLiteral("D:\\"));
    QCOMPARE(TopTexts(tree), (QStringList{"d (D:)", "e (E:)"}));

    w->clsDTree()->SetPath("D:\\Extra");
    // Node keys end with a backslash.
    QTreeWidgetItem* extra = w->clsDTree()->NodeOfKey("D:\\Extra\\");
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(extra).center());
    // Only the video files are listed; note.txt and the Inner folder are left out.
    QCOMPARE(ListedNames(w->ListView1()), (QStringList{"a.mpg", "b.m2p"}));
    // The chosen folder is stored with its trailing backslash, both on the window and in the
    // settings.
    QCOMPARE(w->ExprolerPath, QStringLiteral("D:\\Extra\\"));
    QCOMPARE(AppPref().GetText("Setting", "ExprolerPath"), QStringLiteral("D:\\Extra\\"));

    // F5 shows the tab again: the folder is listed afresh.
    home.dir.createFile("d/Extra/c.mpg", QByteArray(10, 'x'));
    // The update command shows the tab again, so the new c.mpg appears while the tree keeps its
    // node.
    w->Menus()->mnuView_Update->trigger();
    QCOMPARE(ListedNames(w->ListView1()), (QStringList{"a.mpg", "b.m2p", "c.mpg"}));
    QCOMPARE(cDTree::KeyOf(tree->currentItem()), QStringLiteral("D:\\Extra\\"));
    w->close();
}

void TestFolderTrees::vanishedStoredFolderAndNoZDriveStartSafely()
{
    Home home("[Setting]\nSSTab=1\nExprolerPath=D:\\Extra\\Gone\\Deeper\n");
    {
        auto w = Open();
        QVERIFY(w);
        // The stored folder and its parent are gone, so the start falls back to the nearest
        // existing ancestor, D:\Extra\.
        QCOMPARE(w->clsDTree()->Path(), QStringLiteral("D:\\Extra\\"));
        QCOMPARE(ListedNames(w->ListView1()), (QStringList{"a.mpg", "b.m2p"}));
        w->close();
    }
    // A folder on the implied Z:, which the map does not list.
    AppPref().SaveSetting("Setting", "ExprolerPath", "Z:\\tmp");
    // Saved to the file so that the next window reads it on start.
    AppPref().Save();
    auto w = Open();
    QVERIFY(w);
    QCOMPARE(w->clsDTree()->Path(), QStringLiteral("D:\\"));
    w->close();
}

void TestFolderTrees::driveTreeMenuLeavesTheSelectionAndAddsFolders()
{
    Home home("[Setting]\nSSTab=1\nExprolerPath=D:\\Extra\n");
    auto w = Open();
    QVERIFY(w);
    auto* tree = w->SSTab1()->TreeView2();
    QTreeWidgetItem* selected = tree->currentItem();
    QTreeWidgetItem* inner = w->clsDTree()->NodeOfKey("D:\\Extra\\Inner\\");
    QVERIFY(inner);
    RightClick(tree, inner);
    // A right click opens the menu for the node under the mouse and records that node in MenuPath,
    // without moving the current node.
    QCOMPARE(tree->currentItem(), selected);
    QVERIFY(tree->Menu()->isVisible());
    QCOMPARE(tree->MenuPath, QStringLiteral("D:\\Extra\\Inner\\"));
    // Both commands label the new entry with the folder's own name, and the favourites tab shows
    // it at once.
    tree->mnuTree2_AddFolder->trigger();
    tree->mnuTree2_MemoryFolder->trigger();
    tree->Menu()->hide();
    QCOMPARE(AppPref().GetText("MTVFolders", "D:\\Extra\\Inner\\"), QStringLiteral("Inner"));
    QCOMPARE(AppPref().GetText("MemoryFolder", "D:\\Extra\\Inner\\"), QStringLiteral("Inner"));
    QCOMPARE(TopTexts(w->SSTab1()->TreeView3()), QStringList{"Inner"});

    // Already there under another spelling: nothing is added twice.
    tree->MenuPath = QStringLiteral("d:\\extra\\inner");
    tree->mnuTree2_MemoryFolder->trigger();
    tree->mnuTree2_AddFolder->trigger();
    // The recorder's own folder is there already.
    tree->MenuPath = QStringLiteral("D:\\Video\\");
    tree->mnuTree2_AddFolder->trigger();
    QCOMPARE(TopTexts(w->SSTab1()->TreeView3()), QStringList{"Inner"});
    QStringList keys;
    AppPref().GetSectionKeys("MTVFolders", keys);
    // MTVFolders holds only one key, because the recorder's D:\Video was refused as well.
    QCOMPARE(keys, QStringList{"D:\\Extra\\Inner\\"});

    // Shift+F10 opens the menu for the selected node.
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_F10, Qt::ShiftModifier);
    QVERIFY(tree->Menu()->isVisible());
    // Shift+F10 uses the current node, which is still D:\Extra\, not the node last right-clicked.
    QCOMPARE(tree->MenuPath, QStringLiteral("D:\\Extra\\"));
    tree->Menu()->hide();

    // Below the last node: no menu.
    tree->MenuPath.clear();
    // A right click on empty space below the nodes opens no menu and leaves MenuPath as it was
    // cleared above.
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, QPoint(5, tree->viewport()->height() - 2));
    QVERIFY(!tree->Menu()->isVisible());
    QCOMPARE(tree->MenuPath, QString());
    w->close();
}

void TestFolderTrees::favouritesShowTheirNamesAndComeBackAfterARestart()
{
    Home home("[Setting]\nSSTab=2\n[MemoryFolder]\nD:\\Extra\\=Yes\nE:\\Shows=TV\nd:\\extra=Yes\nE:\\=Yes\n");
    {
        auto w = Open();
        QVERIFY(w);
        auto* tree = w->SSTab1()->TreeView3();
        // One node per folder; a drive root named "Yes" has no name of its own.
        QCOMPARE(TopTexts(tree), (QStringList{"Extra", "TV", ""}));
        QCOMPARE(w->ListView1()->RowCount(), 0); // nothing chosen yet
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualItemRect(tree->topLevelItem(1)).center());
        QCOMPARE(ListedNames(w->ListView1()), QStringList{"s.mpg"});
        // The clicked favourite is stored under Tree3Folder in the spelling written in the
        // settings, without a trailing backslash.
        QCOMPARE(AppPref().GetText("Setting", "Tree3Folder"), QStringLiteral("E:\\Shows"));
        w->close();
    }
    auto w = Open();
    QVERIFY(w);
    auto* tree = w->SSTab1()->TreeView3();
    // After a restart the stored favourite is selected and listed again.
    QCOMPARE(FavouritesTree::KeyOf(tree->currentItem()), QStringLiteral("E:\\Shows"));
    QCOMPARE(ListedNames(w->ListView1()), QStringList{"s.mpg"});

    // FakeDesktop records the host paths the program asks the desktop to show.
    FakeDesktop desktop;
    RightClick(tree, tree->topLevelItem(0));
    QVERIFY(tree->Menu()->isVisible());
    // The full-path item's text is the node's key, and triggering it shows the matching host
    // folder.
    QCOMPARE(tree->mnuTree3_FullPath->text(), QStringLiteral("D:\\Extra\\"));
    tree->mnuTree3_FullPath->trigger();
    tree->mnuTree3_RemoveFolder->trigger();
    tree->Menu()->hide();
    QCOMPARE(desktop.shown, QStringList{home.Host("d/Extra")});
    QCOMPARE(TopTexts(tree), (QStringList{"TV", ""}));
    // Its twin spelling goes with it, or it would bring the node back at the next start.
    QCOMPARE(AppPref().Keys("MemoryFolder"), (QStringList{"E:\\Shows", "E:\\"}));
    // The selection goes back to the favourite chosen before.
    QTRY_COMPARE(FavouritesTree::KeyOf(tree->currentItem()), QStringLiteral("E:\\Shows"));
    w->close();
}

void TestFolderTrees::recordingTreeMenuAndRemoval()
{
    Home home("[MTVFolders]\nE:\\Shows=TV\ne:\\shows\\=Twin\nD:\\Extra=X\n");
    auto w = Open();
    QVERIFY(w);
    auto* tree = w->SSTab1()->TreeView1();
    QTreeWidgetItem* root = tree->topLevelItem(0);
    // The recorder's own folder comes first under the root, followed by the listed folders.
    QCOMPARE(Texts(root), (QStringList{"予約録画", "TV", "X"}));
    QCOMPARE(tree->currentItem(), root);

    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_F10, Qt::ShiftModifier);
    QVERIFY(tree->Menu()->isVisible());
    // On the root, the full-path item shows "root" and both commands are disabled.
    QCOMPARE(tree->mnuTree1_FullPath->text(), QStringLiteral("root"));
    QVERIFY(!tree->mnuTree1_FullPath->isEnabled());
    QVERIFY(!tree->mnuTree1_RemoveFolder->isEnabled());
    tree->Menu()->hide();

    RightClick(tree, root->child(0));
    QVERIFY(tree->Menu()->isVisible());
    // On the recorder's folder only the full path is available, because that folder cannot be
    // removed.
    QCOMPARE(tree->mnuTree1_FullPath->text(), QStringLiteral("D:\\Video"));
    QVERIFY(tree->mnuTree1_FullPath->isEnabled());
    QVERIFY(!tree->mnuTree1_RemoveFolder->isEnabled());
    tree->Menu()->hide();
    // The current node is the root again once the menu is done.
    QTRY_COMPARE(tree->currentItem(), root);

    RightClick(tree, root->child(1));
    QVERIFY(tree->mnuTree1_RemoveFolder->isEnabled());
    tree->mnuTree1_RemoveFolder->trigger();
    tree->Menu()->hide();
    QCOMPARE(Texts(root), (QStringList{"予約録画", "X"}));
    // Removing TV drops both of its spellings from MTVFolders, leaving only D:\Extra, and the root
    // stays current and expanded.
    QCOMPARE(AppPref().Keys("MTVFolders"), QStringList{"D:\\Extra"});
    QTRY_COMPARE(tree->currentItem(), root);
    QVERIFY(root->isExpanded());
    w->close();
}

void TestFolderTrees::droppedFoldersAreAddedOnce()
{
    Home home("[MTVFolders]\nE:\\Shows=TV\n");
    // A folder whose name contains '=' and a folder outside every mapped drive are made here for
    // the refusal checks.
    home.dir.mkdir("d/a=b");
    home.dir.mkdir("outside");
    auto w = Open();
    QVERIFY(w);
    auto* tree1 = w->SSTab1()->TreeView1();
    QTreeWidgetItem* root = tree1->topLevelItem(0);

    // Only a folder on a mapped drive that is not yet listed and is not the recorder's own is
    // accepted; a file, the already listed E:\Shows and the two folders made above are refused.
    QVERIFY(DragAccepted(tree1, home.Host("d/Extra")));
    QVERIFY(!DragAccepted(tree1, home.Host("d/Extra/a.mpg")));
    QVERIFY(!DragAccepted(tree1, home.Host("e/Shows")));
    QVERIFY(!DragAccepted(tree1, home.Host("d/Video"))); // the recorder's own folder
    QVERIFY(!DragAccepted(tree1, home.Host("d/a=b")));
    QVERIFY(!DragAccepted(tree1, home.Host("outside"))); // on no listed drive

    // Of several, the first folder is taken; a drive root is named by its path.
    Drop(tree1, {home.Host("e"), home.Host("d/Extra")});
    // D:\Extra, offered second in the first drop, was not added; this drop holds only refused
    // paths and adds nothing.
    Drop(tree1, {home.Host("d/Video"), home.Host("e/Shows"), home.Host("d/a=b"), home.Host("outside")});
    QCOMPARE(Texts(root), (QStringList{"予約録画", "TV", "E:\\"}));
    QCOMPARE(AppPref().GetText("MTVFolders", "E:\\"), QStringLiteral("E:\\"));

    w->SSTab1()->SetTab(2);
    auto* tree3 = w->SSTab1()->TreeView3();
    // Favourites take dropped folders too; the repeated drop and the later drag are refused, and
    // the label is the folder's name.
    Drop(tree3, {home.Host("e/Shows")});
    Drop(tree3, {home.Host("e/Shows")});
    QVERIFY(!DragAccepted(tree3, home.Host("e/Shows")));
    QCOMPARE(TopTexts(tree3), QStringList{"Shows"});
    QCOMPARE(AppPref().GetText("MemoryFolder", "E:\\Shows"), QStringLiteral("Shows"));
    w->close();
}

void TestFolderTrees::emptyLabelsAreRefused()
{
    Home home("[MTVFolders]\nE:\\Shows=TV\n[MemoryFolder]\nD:\\Extra=Yes\n");
    auto w = Open();
    QVERIFY(w);
    auto* tree1 = w->SSTab1()->TreeView1();
    QTreeWidgetItem* root = tree1->topLevelItem(0);
    // The root and the recorder's folder cannot be renamed.
    QVERIFY(!(root->flags() & Qt::ItemIsEditable));
    QVERIFY(!(root->child(0)->flags() & Qt::ItemIsEditable));
    QTreeWidgetItem* shows = root->child(1);
    QVERIFY(shows->flags() & Qt::ItemIsEditable);
    // An empty label is undone: the node gets its old text back and the stored label stays.
    EditLabel(tree1, shows, "");
    QCOMPARE(shows->text(0), QStringLiteral("TV"));
    QCOMPARE(AppPref().GetText("MTVFolders", "E:\\Shows"), QStringLiteral("TV"));
    EditLabel(tree1, shows, "ドラマ");
    QCOMPARE(AppPref().GetText("MTVFolders", "E:\\Shows"), QStringLiteral("ドラマ"));

    auto* tree3 = w->SSTab1()->TreeView3();
    QTreeWidgetItem* extra = tree3->topLevelItem(0);
    EditLabel(tree3, extra, "");
    QCOMPARE(extra->text(0), QStringLiteral("Extra"));
    // The stored Yes is kept as well, so the node still shows the folder's name.
    QCOMPARE(AppPref().GetText("MemoryFolder", "D:\\Extra"), QStringLiteral("Yes"));
    EditLabel(tree3, extra, "映画");
    QCOMPARE(AppPref().GetText("MemoryFolder", "D:\\Extra"), QStringLiteral("映画"));
    w->close();
}

void TestFolderTrees::labelEditorKeepsEnterAndDelete()
{
    Home home("[MTVFolders]\nE:\\Shows=TV\n");
    auto w = Open();
    QVERIFY(w);
    // The spies show that Enter and Delete typed into the label editor stay in the editor and do
    // not reach the window's play or delete commands.
    QSignalSpy play(w.get(), &fmMain::PlayFileCalled);
    QSignalSpy deleted(w.get(), &fmMain::DeleteCalled);
    auto* tree = w->SSTab1()->TreeView1();
    QTreeWidgetItem* shows = tree->topLevelItem(0)->child(1);
    tree->activateWindow();
    tree->setCurrentItem(shows);
    tree->editItem(shows);
    QLineEdit* editor = tree->findChild<QLineEdit*>();
    QVERIFY(editor);
    QTRY_VERIFY(editor->hasFocus());
    editor->selectAll();
    // Delete with all the text selected clears it before the new name is typed.
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, "Docs");
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(play.count(), 0);
    QCOMPARE(deleted.count(), 0);
    QTRY_COMPARE(shows->text(0), QStringLiteral("Docs")); // the editor commits on its next turn
    QCOMPARE(AppPref().GetText("MTVFolders", "E:\\Shows"), QStringLiteral("Docs"));
    w->close();
}

void TestFolderTrees::rightArrowMovesToTheListAndTheSelectedNodeShowsAnOpenFolder()
{
    Home home;
    auto w = Open();
    QVERIFY(w);
    auto* tree = w->SSTab1()->TreeView1();
    tree->activateWindow();
    tree->setFocus();
    QTRY_VERIFY(tree->hasFocus());
    // Right in the tree moves focus to the file list.
    QTest::keyClick(tree, Qt::Key_Right);
    QTRY_VERIFY(w->ListView1()->hasFocus());

    const QIcon icon = tree->currentItem()->icon(0);
    const QImage open = TreeIcons::Folder().pixmap(16, QIcon::Selected).toImage();
    // The current node's icon matches the folder icon's image only in the Selected mode, while its
    // Normal image differs.
    QCOMPARE(icon.pixmap(16, QIcon::Selected).toImage(), open);
    QVERIFY(icon.pixmap(16, QIcon::Normal).toImage() != open);
    w->close();
}

QTEST_MAIN(TestFolderTrees)
#include "test_foldertrees.moc"
