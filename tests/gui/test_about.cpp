// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/fmdde.h"
#include "fakedesktop.h"
#include "testdir.h"

#include <QLabel>
#include <QtTest>

// Each test gives fmDDE a start folder and checks where it looks for README.md: under an installed
// prefix, or in the source tree named by a build folder's CMake cache.
class TestAbout final : public QObject
{
    Q_OBJECT

  private slots:
    void addressOpensTheReadme()
    {
        TestDir dir;
        // Installed: bin beside share/doc/tolmaris.
        const QString installed = dir.createFile("pre fix/share/doc/tolmaris/README.md", "# Tolmaris\n");
        const QString bin = dir.mkdir("pre fix/bin");
        // With bin at "pre fix/bin", the README under the same prefix's share/doc/tolmaris is
        // found, and the space in the folder name is kept.
        QCOMPARE(fmDDE::ReadmeFile(bin), installed);
        QCOMPARE(fmDDE::AuthorPage(bin), QUrl::fromLocalFile(installed).toString());

        // A build folder: the source tree its cache names.
        const QString source = dir.createFile("src tree/README.md", "# Tolmaris\n");
        const QString build = dir.mkdir("build");
        // The cache's comment and build-type lines come before the entry that names the source
        // tree, so they must be passed over.
        dir.createFile("build/CMakeCache.txt", "# comment\nCMAKE_BUILD_TYPE:STRING=Debug\n"
                                               "CMAKE_HOME_DIRECTORY:INTERNAL=" +
                                                   QFile::encodeName(dir.filePath("src tree")) + "\n");
        QCOMPARE(fmDDE::ReadmeFile(build), source);

        // Neither: no address to follow.
        const QString bare = dir.mkdir("bare");
        QCOMPARE(fmDDE::ReadmeFile(bare), QString());
        fmDDE none(nullptr, bare);
        // With no README found, the address label is hidden rather than shown empty.
        QVERIFY(none.findChild<QLabel*>("Label2")->isHidden());

        // The fake desktop is made before the window, so desktop.opened collects what the label's
        // click asks to open.
        FakeDesktop desktop;
        fmDDE about(nullptr, build);
        auto* label2 = about.findChild<QLabel*>("Label2");
        QCOMPARE(label2->text(), QUrl::fromLocalFile(source).toString());
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        // The click opens the plain local path, although the label shows that path as a URL.
        QTest::mouseClick(label2, Qt::LeftButton);
        QCOMPARE(desktop.opened, QStringList{source});
    }
};

QTEST_MAIN(TestAbout)
#include "test_about.moc"
