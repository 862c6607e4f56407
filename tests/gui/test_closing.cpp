// SPDX-License-Identifier: GPL-3.0-or-later
#include "testdir.h"
#include "textfiles.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <csignal>

#include <unistd.h>

namespace {

bool Mounted(const QString& folder)
{
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    if (!mounts.open(QIODevice::ReadOnly)) return false;
    return mounts.readAll().contains(' ' + QFile::encodeName(folder) + ' ');
}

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
    if (::access("/dev/fuse", R_OK | W_OK) != 0) QSKIP("/dev/fuse is missing here: no stalling file system");
    TestDir dir;
    dir.mkdir("mnt");
    // Old enough to be read for its length at once.
    dir.createFile("back/Video/a.mpg", QByteArray(64 * 1024, '\0'),
                   QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    const QString control = dir.filePath("hold");
    if (held) dir.createFile("hold", "open read");
    QProcess fs;
    QProcessEnvironment fsEnv = QProcessEnvironment::systemEnvironment();
    fsEnv.insert("ASAN_OPTIONS", "detect_leaks=0");
    fs.setProcessEnvironment(fsEnv);
    fs.start(QStringLiteral(HOLDFS), {dir.filePath("back"), dir.filePath("mnt"), control});
    fs.waitForStarted();
    const bool mounted = QTest::qWaitFor(
        [&] { return Mounted(dir.filePath("mnt")) || fs.state() != QProcess::Running; }, 10000);
    if (!mounted || !Mounted(dir.filePath("mnt"))) {
        fs.kill();
        fs.waitForFinished();
        QSKIP(qPrintable("the stalling file system could not be mounted: " +
                         QString::fromLocal8Bit(fs.readAllStandardError()).trimmed()));
    }
    const auto unmount = qScopeGuard([&] {
        QFile::remove(control);
        QProcess::execute(QStringLiteral("fusermount3"), {"-u", "-z", dir.filePath("mnt")});
        if (!fs.waitForFinished(5000)) fs.kill();
    });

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
    ::kill(pid_t(run.processId()), SIGTERM);
    QVERIFY(run.waitForFinished(30000));
    const qint64 ms = closing.elapsed();
    const QString said = QString::fromUtf8(run.readAllStandardError());
    qInfo("closing took %lld ms", ms);
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 0);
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
