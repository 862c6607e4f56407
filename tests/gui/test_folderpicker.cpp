// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/paths.h"
#include "slowcopy/classfolderdialog.h"
#include "testdir.h"
#include "windowtest.h"
#include "trees/cdtree.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <functional>

// The folder picker as the slow commands use it: start folder in, chosen folder out.
class TestFolderPicker final : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void startFolderIsSelectedAndComesBackWithoutBackslash();
    void driveRootComesBackWithItsBackslash();
    void virtualRootDisablesOk();
    void cancelKeepsTheStartFolder();
    void testChooserStandsInForTheUser();

  private:
    // Runs Show while act plays the user inside the open dialog.
    bool ShowWith(ClassFolderDialog& picker, const std::function<void(QDialog&)>& act);
    static QTreeWidget* Tree(QDialog& d) { return d.findChild<QTreeWidget*>(QStringLiteral("FolderTree")); }
    static QString Status(QDialog& d) { return d.findChild<QLabel*>(QStringLiteral("LaStatus"))->text(); }
    static QPushButton* Ok(QDialog& d) { return d.findChild<QPushButton*>(QStringLiteral("BtOK")); }

    TestDir m_dir;
};

// Each test starts from a reset state, with D: mapped to a host folder holding Video\Sub and E:
// mapped to an empty one.
void TestFolderPicker::init()
{
    WindowTest::Reset();
    m_dir.mkdir(QStringLiteral("d/Video/Sub"));
    m_dir.mkdir(QStringLiteral("e"));
    platform::SetDriveMap({{QStringLiteral("D:"), m_dir.filePath(QStringLiteral("d"))},
                           {QStringLiteral("E:"), m_dir.filePath(QStringLiteral("e"))}});
}

void TestFolderPicker::cleanup()
{
    // Resetting after each test as well keeps one test's settings from reaching the next.
    WindowTest::Reset();
}

// Show runs a modal loop, so the zero-delay timer fires inside it once the dialog is open; act
// then drives the dialog, and a dialog it leaves open is rejected so that Show returns.
bool TestFolderPicker::ShowWith(ClassFolderDialog& picker, const std::function<void(QDialog&)>& act)
{
    bool acted = false;
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        acted = true;
        act(*dialog);
        if (dialog->isVisible()) dialog->reject();
    });
    const bool result = picker.Show();
    // If no modal widget was active when the timer fired, act never ran and the result says
    // nothing about the dialog.
    if (!acted) qWarning("the dialog never opened");
    return result;
}

void TestFolderPicker::startFolderIsSelectedAndComesBackWithoutBackslash()
{
    ClassFolderDialog picker;
    picker.Caption = QStringLiteral("移動先");
    picker.Prompt = QStringLiteral("フォルダを選んでください");
    picker.RootPath = QStringLiteral("\\");
    // The start path is in lower case; the dialog still finds the folder and returns it in the
    // tree's own spelling.
    picker.FolderPath = QStringLiteral("d:\\video\\sub");
    QString title, status, current;
    const bool ok = ShowWith(picker, [&](QDialog& d) {
        title = d.windowTitle();
        // The tree key ends with a backslash, while the status text and the returned path do not.
        current = cDTree::KeyOf(Tree(d)->currentItem());
        status = Status(d);
        QVERIFY(Ok(d)->isEnabled());
        Ok(d)->click();
    });
    QVERIFY(ok);
    QCOMPARE(title, QStringLiteral("移動先"));
    QCOMPARE(current, QStringLiteral("D:\\Video\\Sub\\"));
    QCOMPARE(status, QStringLiteral("D:\\Video\\Sub"));
    QCOMPARE(picker.FolderPath, QStringLiteral("D:\\Video\\Sub"));
    QCOMPARE(picker.DisplayName(), QStringLiteral("Sub"));
}

void TestFolderPicker::driveRootComesBackWithItsBackslash()
{
    ClassFolderDialog picker;
    picker.FolderPath = QStringLiteral("D:\\Video");
    const bool ok = ShowWith(picker, [&](QDialog& d) {
        QTreeWidget* tree = Tree(d);
        QTreeWidgetItem* root = tree->topLevelItem(0);
        QCOMPARE(root->text(0), QStringLiteral("\\"));
        QCOMPARE(root->childCount(), 2);
        // The virtual root "\" has one child per mapped drive, and the second child is E:.
        tree->setCurrentItem(root->child(1));
        QCOMPARE(Status(d), QStringLiteral("E:\\"));
        QTest::keyClick(tree, Qt::Key_Return); // the tree leaves Enter to the dialog
    });
    QVERIFY(ok);
    QCOMPARE(picker.FolderPath, QStringLiteral("E:\\"));
    // A drive root's display name is its folder name followed by the drive letter.
    QCOMPARE(picker.DisplayName(), QStringLiteral("e (E:)"));
}

void TestFolderPicker::virtualRootDisablesOk()
{
    ClassFolderDialog picker;
    picker.FolderPath.clear(); // no start folder: the root is selected
    QString title;
    const bool ok = ShowWith(picker, [&](QDialog& d) {
        title = d.windowTitle();
        QTreeWidget* tree = Tree(d);
        QCOMPARE(tree->currentItem(), tree->topLevelItem(0));
        QVERIFY(!Ok(d)->isEnabled());
        QCOMPARE(Status(d), QString());
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        QVERIFY(Ok(d)->isEnabled());
        tree->setCurrentItem(tree->topLevelItem(0));
        QVERIFY(!Ok(d)->isEnabled());
        Ok(d)->click(); // a disabled button does nothing
        QVERIFY(d.isVisible());
    });
    // Show returns false because the dialog was closed by reject, not by OK, and the title falls
    // back to the default.
    QVERIFY(!ok);
    QCOMPARE(title, QStringLiteral("フォルダーの参照"));
}

void TestFolderPicker::cancelKeepsTheStartFolder()
{
    ClassFolderDialog picker;
    picker.FolderPath = QStringLiteral("d:\\video");
    const bool ok = ShowWith(picker, [&](QDialog& d) {
        QTreeWidget* tree = Tree(d);
        tree->setCurrentItem(tree->topLevelItem(0)->child(1));
        // Escape rejects the dialog even after the selection moved to E:, so FolderPath keeps its
        // original lower-case text.
        QTest::keyClick(tree, Qt::Key_Escape);
        QVERIFY(!d.isVisible());
    });
    QVERIFY(!ok);
    QCOMPARE(picker.FolderPath, QStringLiteral("d:\\video"));
}

void TestFolderPicker::testChooserStandsInForTheUser()
{
    // Show takes the chooser's answer and the path it wrote, without a dialog being driven by the
    // test.
    ClassFolderDialog::TestChooser() = [](ClassFolderDialog& p) {
        p.FolderPath = QStringLiteral("E:\\");
        return true;
    };
    // Both calls to FolderPicker() reach the same object, so the path the chooser wrote can be
    // read back through the second call.
    QVERIFY(FolderPicker().Show());
    QCOMPARE(FolderPicker().FolderPath, QStringLiteral("E:\\"));
}

QTEST_MAIN(TestFolderPicker)
#include "test_folderpicker.moc"
