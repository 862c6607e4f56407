// SPDX-License-Identifier: GPL-3.0-or-later
// The main window in a Wayland session; run by test_wayland.sh under a headless compositor.
#include "app/startup.h"
#include "session/appsession.h"
#include "mainwindow/fmmain.h"
#include "testdir.h"
#include "textfiles.h"
#include "windowtest.h"

#include <QApplication>
#include <QtTest>

class TestWaylandWindow final : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase()
    {
        if (!QGuiApplication::platformName().startsWith(QStringLiteral("wayland")))
            QSKIP("needs a Wayland compositor: tests/wayland/test_wayland.sh starts one");
    }

    // Wayland gives no positions: the size is restored and saved, the place stays what the
    // last session with positions left, and Ctrl+Q ends through the closing steps.
    void sizeKeptPlaceLeftAloneCtrlQCloses()
    {
        WindowTest::Scope scope;
        TestDir dir;
        dir.createFile("Tolmaris.ini", Crlf("[Setting]\nSSTab=1\n[Window]\nMain=3000,2250,9000,6000\n"));
        WindowTest::UseProgramFolder(dir.path());

        AppSession session(AppSession::DiskThreads::None);
        Startup startup(session);
        QCOMPARE(startup.Main({}), Startup::Result::Started);
        fmMain* window = startup.MainWindow();
        bool ended = false;
        window->SetEndProgram([&ended] { ended = true; });
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_COMPARE(window->frameGeometry().size(), QSize(600, 400));
        // A headless compositor has no keyboard to give the focus with; the window is made the
        // active one as a keyboard's focus would, so that the shortcut is looked up for it.
        QApplication::setActiveWindow(window);
        QTRY_VERIFY(window->isActiveWindow());

        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(ended);
        QVERIFY(!window->isVisible());
        const QByteArray saved = dir.read("Tolmaris.ini");
        QVERIFY2(saved.contains("Main=3000,2250,9000,6000\r\n"), saved.constData());
    }

    // A first start under Wayland has no place to keep: the designed one is written, never the
    // 0,0 that Wayland reports.
    void noPlaceYetWritesTheDesignedOne()
    {
        WindowTest::Scope scope;
        TestDir dir;
        dir.createFile("Tolmaris.ini", Crlf("[Setting]\nSSTab=1\n"));
        WindowTest::UseProgramFolder(dir.path());
        AppSession session(AppSession::DiskThreads::None);
        Startup startup(session);
        QCOMPARE(startup.Main({}), Startup::Result::Started);
        fmMain* window = startup.MainWindow();
        window->SetEndProgram({});
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->close();
        const QByteArray saved = dir.read("Tolmaris.ini");
        QVERIFY2(saved.contains("\nMain=1140,1920,"), saved.constData());
    }
};

QTEST_MAIN(TestWaylandWindow)
#include "test_waylandwindow.moc"
