// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/paths.h"
#include "testdir.h"
#include "windowtest.h"
#include "trees/cdtree.h"

#include <QTreeWidget>
#include <QtTest>

// The lazily read drive and folder tree on its own.
class TestDriveTree final : public QObject
{
    Q_OBJECT

  private slots:
    // Qt calls init and cleanup around every test function, so each test starts from a fresh
    // folder layout and an unexpanded tree.
    void init();
    void cleanup();
    void drivesShowTheirNamesWithAPlusSign();
    void closingAndReopeningReadsTheFolderAfresh();
    void pathOpensEveryFolderOnTheWayInTheDiskSpelling();
    void pathWithoutANodeSelectsTheDeepestOne_data();
    void pathWithoutANodeSelectsTheDeepestOne();
    void refreshKeepsTheFolderOpen();
    void clickAndKeysRaiseChange();
    void unreadableDriveFoldsBackWithAMessage();
    void focusAfterTheBranchWasClosed();

  private:
    // Finds a direct child by its shown text; gives nullptr for a null node or when no child has
    // that text.
    QTreeWidgetItem* Child(QTreeWidgetItem* node, const QString& text);

    // Scratch folder holding the d and e folders that stand for drives D: and E:.
    std::unique_ptr<TestDir> m_dir;
    // Widget the tree class fills; it is made and shown before the class is given it.
    std::unique_ptr<QTreeWidget> m_tree;
    // The tree under test; it is reset first in cleanup, before the widget and folder it uses.
    std::unique_ptr<cDTree> m_cls;
    // Texts the tree reports through failureMessage, kept so tests can compare them.
    QStringList m_messages;
};

void TestDriveTree::init()
{
    WindowTest::Reset();
    m_dir = std::make_unique<TestDir>();
    // The layout gives Video one visible subfolder, Old, and one hidden one, .cache. OnlyHidden
    // has nothing but a hidden folder, and e is empty.
    m_dir->mkdir("d/Video/Old");
    m_dir->mkdir("d/Video/.cache/x");
    m_dir->mkdir("d/OnlyHidden/.x");
    m_dir->mkdir("e");
    // Only these two drives are mapped, so the tree lists exactly two top-level nodes.
    platform::SetDriveMap({{"D:", m_dir->filePath("d")}, {"E:", m_dir->filePath("e")}});
    m_tree = std::make_unique<QTreeWidget>();
    m_tree->resize(300, 400);
    m_tree->show();
    m_cls = std::make_unique<cDTree>();
    m_messages.clear();
    // Hooked before Create so that a failure while the drives are first read is still caught.
    m_cls->failureMessage = [this](const QString& text) { m_messages << text; };
    m_cls->SetTreeView(m_tree.get());
    m_cls->Create();
}

void TestDriveTree::cleanup()
{
    m_cls.reset();
    m_tree.reset();
    m_dir.reset();
    WindowTest::Reset();
}

QTreeWidgetItem* TestDriveTree::Child(QTreeWidgetItem* node, const QString& text)
{
    for (int i = 0; node && i < node->childCount(); ++i) {
        if (node->child(i)->text(0) == text) return node->child(i);
    }
    return nullptr;
}

void TestDriveTree::drivesShowTheirNamesWithAPlusSign()
{
    QVERIFY(m_cls->DrivesLoaded);
    QCOMPARE(m_tree->topLevelItemCount(), 2);
    QCOMPARE(m_tree->topLevelItem(0)->text(0), QStringLiteral("d (D:)"));
    QCOMPARE(m_tree->topLevelItem(1)->text(0), QStringLiteral("e (E:)"));
    // Keys always end in a backslash, the drive's included.
    QCOMPARE(cDTree::KeyOf(m_tree->topLevelItem(0)), QStringLiteral("D:\\"));
    // Every drive can be opened, whatever is on it.
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(m_tree->topLevelItem(i)->childCount(), 1);
        QVERIFY(cDTree::IsPlaceholder(m_tree->topLevelItem(i)->child(0)));
    }
    QTreeWidgetItem* d = m_tree->topLevelItem(0);
    d->setExpanded(true);
    // Two children, Video and OnlyHidden; the hidden .cache is never listed.
    QCOMPARE(d->childCount(), 2);
    QTreeWidgetItem* video = Child(d, "Video");
    QVERIFY(video);
    QCOMPARE(cDTree::KeyOf(video), QStringLiteral("D:\\Video\\"));
    // Only hidden subfolders: no plus sign.
    QCOMPARE(Child(d, "OnlyHidden")->childCount(), 0);
    QCOMPARE(video->childCount(), 1);
    QVERIFY(cDTree::IsPlaceholder(video->child(0)));
    m_tree->topLevelItem(1)->setExpanded(true);
    // Expanding the empty drive drops its placeholder and leaves nothing in its place.
    QCOMPARE(m_tree->topLevelItem(1)->childCount(), 0);
}

void TestDriveTree::closingAndReopeningReadsTheFolderAfresh()
{
    m_cls->SetPath("D:\\Video");
    QTreeWidgetItem* video = m_cls->NodeOfKey("D:\\Video\\");
    QVERIFY(video && video->isExpanded());
    // Only Old, because .cache is hidden; reaching it through SetPath also read Video's children.
    QCOMPARE(video->childCount(), 1);
    video->setExpanded(false);
    // Collapsing discards the children, so their keys no longer resolve to nodes.
    QVERIFY(!m_cls->NodeOfKey("D:\\Video\\Old\\"));
    m_dir->mkdir("d/Video/New");
    m_dir->mkdir("d/Video/apple");
    video->setExpanded(true);
    QStringList names;
    for (int i = 0; i < video->childCount(); ++i)
        names << video->child(i)->text(0);
    // Names are sorted without regard to case: apple, New, Old. A plain code-point order would
    // give New, Old, apple.
    QCOMPARE(names, (QStringList{"apple", "New", "Old"}));
}

void TestDriveTree::pathOpensEveryFolderOnTheWayInTheDiskSpelling()
{
    m_dir->mkdir("d/Video/Old/Deep");
    // Leading spaces and any mix of case are accepted; Path gives back the spelling on disk with a
    // trailing backslash.
    m_cls->SetPath("  d:\\video\\OLD\\deep");
    QCOMPARE(m_cls->Path(), QStringLiteral("D:\\Video\\Old\\Deep\\"));
    QCOMPARE(cDTree::KeyOf(m_tree->currentItem()), QStringLiteral("D:\\Video\\Old\\Deep\\"));
    // A bare drive letter selects the drive node itself.
    m_cls->SetPath("E:");
    QCOMPARE(m_tree->currentItem(), m_tree->topLevelItem(1));
    QCOMPARE(m_cls->Path(), QStringLiteral("E:\\"));
}

void TestDriveTree::pathWithoutANodeSelectsTheDeepestOne_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("selected");
    // Each row names a path the tree has no node for and the key it falls back to: the deepest
    // node that exists on the way, or the first drive D: when even the drive is not listed.
    QTest::newRow("vanished") << "D:\\Video\\Gone\\Deeper"
                              << "D:\\Video\\";
    QTest::newRow("hidden") << "D:\\Video\\.cache\\x"
                            << "D:\\Video\\";
    QTest::newRow("drive not mapped") << "Q:\\Video"
                                      << "D:\\";
    QTest::newRow("implied Z: not listed") << "Z:\\tmp"
                                           << "D:\\";
    QTest::newRow("empty") << ""
                           << "D:\\";
}

void TestDriveTree::pathWithoutANodeSelectsTheDeepestOne()
{
    QFETCH(QString, path);
    QFETCH(QString, selected);
    m_cls->SetPath(path);
    QCOMPARE(cDTree::KeyOf(m_tree->currentItem()), selected);
    QCOMPARE(m_cls->Path(), selected);
    // The node opened is read, not left with its placeholder.
    QVERIFY(!cDTree::IsPlaceholder(m_tree->currentItem()->child(0)));
}

void TestDriveTree::refreshKeepsTheFolderOpen()
{
    m_cls->SetPath("D:\\Video");
    m_dir->mkdir("d/Video/Fresh");
    // F5 rebuilds from disk yet keeps the current node selected and expanded, and the new folder
    // appears.
    QTest::keyClick(m_tree.get(), Qt::Key_F5);
    QTreeWidgetItem* video = m_cls->NodeOfKey("D:\\Video\\");
    QVERIFY(video);
    QCOMPARE(m_tree->currentItem(), video);
    QVERIFY(video->isExpanded());
    QVERIFY(m_cls->NodeOfKey("D:\\Video\\Fresh\\"));
}

void TestDriveTree::clickAndKeysRaiseChange()
{
    QSignalSpy change(m_cls.get(), &cDTree::Change);
    m_cls->SetPath("D:\\Video");
    QCOMPARE(change.count(), 0); // setting Path raises nothing
    QTreeWidgetItem* old = m_cls->NodeOfKey("D:\\Video\\Old\\");
    const QRect rect = m_tree->visualItemRect(old);
    QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(change.count(), 1);
    // The signal carries the clicked node's key, with its trailing backslash.
    QCOMPARE(change.takeFirst().at(0).toString(), QStringLiteral("D:\\Video\\Old\\"));
    m_tree->setFocus();
    // From Old, Up moves to its parent, Video, and that raises Change a second time.
    QTest::keyClick(m_tree.get(), Qt::Key_Up);
    QCOMPARE(change.count(), 1);
    QCOMPARE(change.takeFirst().at(0).toString(), QStringLiteral("D:\\Video\\"));
    QCOMPARE(m_cls->Path(), QStringLiteral("D:\\Video\\"));
}

void TestDriveTree::unreadableDriveFoldsBackWithAMessage()
{
    QTreeWidgetItem* e = m_tree->topLevelItem(1);
    m_tree->setCurrentItem(m_tree->topLevelItem(0));
    // Deleting e's folder makes reading E: fail, as with a drive that has no medium.
    QVERIFY(QDir(m_dir->filePath("e")).removeRecursively()); // a drive without its medium
    e->setExpanded(true);
    // The failed drive folds back and keeps its placeholder, so it can be tried again.
    QVERIFY(!e->isExpanded());
    QCOMPARE(e->childCount(), 1);
    QCOMPARE(m_messages, QStringList{QStringLiteral("パスが見つかりません。: &H4C")});
    // The failure leaves the current item where it was.
    QCOMPARE(m_tree->currentItem(), m_tree->topLevelItem(0));

    QSignalSpy change(m_cls.get(), &cDTree::Change);
    const QString before = m_cls->Path();
    // Clicking the failed drive tries to read it again; that adds a second message, raises no
    // Change and leaves Path as it was.
    QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, {}, m_tree->visualItemRect(e).center());
    QCOMPARE(change.count(), 0);
    QCOMPARE(m_messages.size(), 2);
    QCOMPARE(m_cls->Path(), before);
}

void TestDriveTree::focusAfterTheBranchWasClosed()
{
    m_dir->mkdir("d/Video/Old/Deep");
    m_cls->SetPath("D:\\Video\\Old");
    QTreeWidget other;
    other.show();
    other.setFocus();
    // Collapsing Video while another widget has focus moves the current item up to Video.
    m_cls->NodeOfKey("D:\\Video\\")->setExpanded(false);
    QCOMPARE(cDTree::KeyOf(m_tree->currentItem()), QStringLiteral("D:\\Video\\"));
    m_tree->activateWindow();
    m_tree->setFocus();
    QCoreApplication::processEvents();
    // After focus returns, Path still names Old, although the current item is Video.
    QCOMPARE(m_cls->Path(), QStringLiteral("D:\\Video\\Old\\"));
    QCOMPARE(cDTree::KeyOf(m_tree->currentItem()), QStringLiteral("D:\\Video\\"));
}

QTEST_MAIN(TestDriveTree)
#include "test_drivetree.moc"
