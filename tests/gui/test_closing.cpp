// SPDX-License-Identifier: GPL-3.0-or-later
#include "holdmount.h"
#include "testdir.h"
#include "textfiles.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <csignal>

#include <unistd.h>

namespace {

QString Binary()
{
    const QString binary = QCoreApplication::applicationDirPath() + QStringLiteral("/../Tolmaris");
    return QFileInfo::exists(binary) ? binary : QString();
}

} // namespace

// The program's end while a worker thread is held in the kernel by a share that does not answer.
class TestClosing final : public QObject
{
    Q_OBJECT

  private slots:
    void endsWithoutWaitingForAHungShare_data();
    void endsWithoutWaitingForAHungShare();
};

void TestClosing::endsWithoutWaitingForAHungShare_data()
{
    QTest::addColumn<bool>("held");
    QTest::newRow("a recording's read held") << true;
    QTest::newRow("nothing held") << false;
}

void TestClosing::endsWithoutWaitingForAHungShare()
{
    QFETCH(bool, held);
#ifndef HOLDFS
    QSKIP("the stalling file system was not built (libfuse3-dev is missing)");
#else
    const QString binary = Binary();
    if (binary.isEmpty()) QSKIP("the program is not built beside the tests");
    TestDir dir;
    // Old enough to be read for its length at once.
    dir.createFile("back/Video/a.mpg", QByteArray(64 * 1024, '\0'),
                   QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    HoldMount fs(dir, QStringLiteral(HOLDFS));
    if (!fs.Error().isEmpty()) QSKIP(qPrintable(fs.Error()));
    if (held) fs.Hold(QStringLiteral("open read"));

    QString video = "Z:" + QString(dir.filePath("mnt/Video")).replace('/', '\\');
    video.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    dir.createFile("Registry/capture.reg",
                   Crlf(QStringLiteral("Windows Registry Editor Version 5.00\n\n"
                                       "[HKEY_CURRENT_USER\\Software\\Canopus\\MTV1000\\TVRUTIL\\Scheduler]\n"
                                       "\"directory\"=\"") +
                        video + "\"\n"));
    dir.createFile("Tolmaris.ini", Crlf("\n[Setting]\nKeep=me\n"));
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TOLMARIS_HOME", dir.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("XDG_RUNTIME_DIR");
    run.setProcessEnvironment(env);
    run.start(binary, {});
    QVERIFY(run.waitForStarted());
    // The backup is written once the program handles the signals; the recording's length is
    // asked for after the first refresh.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dir.filePath("TolmarisBak.ini")), 30000);
    if (held)
        QTRY_VERIFY_WITH_TIMEOUT(dir.read("hold.held").contains("/Video/a.mpg"), 30000);
    else
        QTest::qWait(500); // the length is read meanwhile

    QElapsedTimer closing;
    closing.start();
    // A pid of 0 (the program already gone) would signal the test's whole process group.
    const pid_t pid = pid_t(run.processId());
    QVERIFY2(pid > 0, "the program ended before it was asked to");
    ::kill(pid, SIGTERM);
    QVERIFY(run.waitForFinished(30000));
    const qint64 ms = closing.elapsed();
    const QString said = QString::fromUtf8(run.readAllStandardError());
    qInfo("closing took %lld ms", ms);
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QVERIFY2(run.exitCode() == 0, qPrintable(said));
    QVERIFY2(ms < 2000, qPrintable(QString::number(ms) + " ms"));
    const QByteArray saved = dir.read("Tolmaris.ini");
    QVERIFY(saved.contains("Keep=me"));
    QVERIFY2(saved.contains("Main="), saved.constData()); // written by the closing steps
    // Only a thread still held is left behind; every other one was joined.
    QCOMPARE(said.contains("without waiting for a file system"), held);
#endif
}

QTEST_MAIN(TestClosing)
#include "test_closing.moc"
