// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "testdir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

extern char** environ;

inline bool Mounted(const QString& folder)
{
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    if (!mounts.open(QIODevice::ReadOnly)) return false;
    const QByteArray needle = ' ' + QFile::encodeName(folder) + ' ';
    return mounts.readAll().contains(needle);
}

// The largest gap between the runs of a 10 ms timer: how long the event loop went unanswered.
class Heartbeat
{
  public:
    Heartbeat()
    {
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longest = std::max(m_longest, m_since.restart()); });
        m_timer.start(10);
        m_since.start();
    }
    qint64 Longest() const { return m_longest; }

  private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

// holdfs over dir/back, mounted at dir/mnt, held through dir/hold (see tests/support/holdfs.cpp).
// Error() says why it could not be mounted; the destructor releases and unmounts.
// Started with posix_spawn, not QProcess: QProcess's child shares the test's memory until it
// execs, which blinds the thread checker to the test's own locks from then on.
class HoldMount
{
  public:
    HoldMount(TestDir& dir, const QString& holdfs, const QStringList& options = {}) : m_dir(dir)
    {
        dir.mkdir("back");
        dir.mkdir("mnt");
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            m_error = QStringLiteral("/dev/fuse is missing here");
            return;
        }
        std::vector<QByteArray> args;
        for (const QString& arg :
             QStringList{holdfs, dir.filePath("back"), dir.filePath("mnt"), Control()} + options)
            args.push_back(QFile::encodeName(arg));
        std::vector<char*> argv;
        for (QByteArray& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<QByteArray> envBytes;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) envBytes.emplace_back(*e);
        envBytes.emplace_back("ASAN_OPTIONS=detect_leaks=0");
        std::vector<char*> envp;
        for (QByteArray& e : envBytes)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const QByteArray said = QFile::encodeName(dir.filePath("holdfs.stderr"));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, said.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            m_pid = 0;
            m_error = QStringLiteral("holdfs could not be started: ") + QString::fromLocal8Bit(std::strerror(spawned));
            return;
        }
        QTest::qWaitFor([&] { return Mounted(dir.filePath("mnt")) || !Running(); }, 10000);
        if (!Mounted(dir.filePath("mnt")))
            m_error = QStringLiteral("the file system could not be mounted: ") +
                      QString::fromLocal8Bit(dir.read("holdfs.stderr")).trimmed();
    }
    ~HoldMount()
    {
        Release();
        if (!Running()) return;
        QProcess::execute(QStringLiteral("fusermount3"), {"-u", "-z", m_dir.filePath("mnt")});
        if (!QTest::qWaitFor([&] { return !Running(); }, 5000)) {
            ::kill(m_pid, SIGKILL);
            QTest::qWaitFor([&] { return !Running(); }, 2000);
        }
    }
    HoldMount(const HoldMount&) = delete;
    HoldMount& operator=(const HoldMount&) = delete;

    QString Error() const { return m_error; }
    QString Control() const { return m_dir.filePath("hold"); }
    // Holds the calls named (holdfs's words, "seconds=N" among them) until Release.
    void Hold(const QString& words) { m_dir.createFile("hold", words.toUtf8()); }
    void Release() { QFile::remove(Control()); }

  private:
    bool Running()
    {
        if (m_pid <= 0) return false;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == 0) return true;
        m_pid = 0;
        return false;
    }

    TestDir& m_dir;
    pid_t m_pid = 0;
    QString m_error;
};
