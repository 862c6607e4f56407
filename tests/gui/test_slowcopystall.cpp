// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "platform/paths.h"
#include "slowcopy/core/slowcopier.h"
#include "slowcopy/fmslowcopy.h"
#include "holdmount.h"
#include "testdir.h"
#include "windowtest.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <unistd.h>

// The copier on a share that hangs: its writes are held by a FUSE file system.
class TestSlowCopyStall final : public QObject
{
    Q_OBJECT

  private slots:
    void cleanup() { WindowTest::Reset(); }
    void heldWritesNeverFreezeTheWindow();
};

void TestSlowCopyStall::heldWritesNeverFreezeTheWindow()
{
#ifndef HOLDFS
    QSKIP("the stalling file system was not built (libfuse3-dev is missing)");
#else
    TestDir dir;
    dir.mkdir("d");
    HoldMount fs(dir, QStringLiteral(HOLDFS));
    if (!fs.Error().isEmpty()) QSKIP(qPrintable(fs.Error()));
    const QString hold = fs.Control();

    WindowTest::UseProgramFolder(dir.path());
    platform::SetDriveMap(
        {{QStringLiteral("D:"), dir.filePath("d")}, {QStringLiteral("E:"), dir.filePath("mnt")}});
    QByteArray data(3 * 2048000, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i % 251);
    const QDateTime written(QDate(2024, 5, 6), QTime(7, 8, 9));
    const QString source = dir.createFile("d/a.mpg", data, written);

    // What the event loop gives on this machine as it is loaded now, without any copy.
    qint64 baseline = 0;
    {
        Heartbeat idle;
        QTest::qWait(1000); // a second of an idle event loop is what is measured
        baseline = idle.Longest();
    }

    QPointer<fmSlowCopy> w = new fmSlowCopy;
    w->OpSpeed[1]->click(); // 512000-byte chunks
    w->Add(QStringLiteral("D:\\a.mpg"), QStringLiteral("E:\\"), true);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTRY_VERIFY(w->Copier()->Job().CopiedBytes > 0);
    const QString temp = w->Copier()->TempHostPath();
    QVERIFY2(temp.startsWith(dir.filePath("mnt")), qPrintable(temp));
    const QString backingTemp = dir.filePath("back/" + QFileInfo(temp).fileName());
    QVERIFY(QFile::exists(backingTemp));

    // Writes held for 3 s: the window answers all along, and Cancel is taken at once.
    dir.createFile("hold", "");
    Heartbeat beat;
    QElapsedTimer held;
    held.start();
    QTest::qWait(1000); // the window's answers while writes are held are what is measured
    QVERIFY(w);
    QElapsedTimer click;
    click.start();
    QTest::mouseClick(w->BtCancel, Qt::LeftButton);
    const qint64 clickMs = click.elapsed();
    QTRY_VERIFY(w.isNull());
    QTest::qWait(int(std::max<qint64>(0, 3000 - held.elapsed()))); // the writes stay held 3 s
    // The partial copy stays until the held write returns, then goes.
    QVERIFY(QFile::exists(backingTemp));
    QFile::remove(hold);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(backingTemp), 5000);

    // 100 ms on a machine that gives its event loop its turns; a starved one (a loaded test
    // run) is allowed twice its own idle gap. A frozen window would miss the whole 3 s.
    const qint64 limit = std::max<qint64>(100, 2 * baseline);
    const QString figures = QStringLiteral("longest gap %1 ms, click %2 ms, idle gap %3 ms")
                                .arg(beat.Longest())
                                .arg(clickMs)
                                .arg(baseline);
    qInfo("%s", qPrintable(figures));
    QVERIFY2(clickMs < limit, qPrintable(figures));
    QVERIFY2(beat.Longest() < limit, qPrintable(figures));
    QCOMPARE(QDir(dir.filePath("back")).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(dir.read("d/a.mpg"), data);
    QCOMPARE(QFileInfo(source).lastModified(), written);
#endif
}

QTEST_MAIN(TestSlowCopyStall)
#include "test_slowcopystall.moc"
