// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "spawnprogram.h"
#include "testdir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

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

// A process that unmounts the share once this one has ended, however: after an abort or a
// sanitizer's report the file system would live on, and with it the test runner's output pipe.
inline void UnmountAfterUs(const QString& mountPoint)
{
    const QByteArray script = "while kill -0 " + QByteArray::number(::getpid()) +
                              " 2>/dev/null; do sleep 0.2; done; exec fusermount3 -u -z \"$0\"";
    QByteArray mount = QFile::encodeName(mountPoint);
    char sh[] = "sh", c[] = "-c";
    char* argv[] = {sh, c, const_cast<char*>(script.constData()), mount.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    pid_t pid = 0;
    static_cast<void>(posix_spawnp(&pid, "sh", &actions, nullptr, argv, environ));
    posix_spawn_file_actions_destroy(&actions);
}

// holdfs over dir/back, mounted at dir/mnt, held through dir/hold (see tests/support/holdfs.cpp).
// Error() says why it could not be mounted; the destructor releases and unmounts.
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
        QString error;
        m_pid = Spawn(QStringList{holdfs, dir.filePath("back"), dir.filePath("mnt"), Control()} + options,
                      dir.filePath("holdfs.stderr"), {"ASAN_OPTIONS=detect_leaks=0"}, &error);
        if (m_pid == 0) {
            m_error = QStringLiteral("holdfs could not be started: ") + error;
            return;
        }
        const bool ended = QTest::qWaitFor([&] { return Mounted(dir.filePath("mnt")) || !Running(); }, 10000);
        if (!ended || !Mounted(dir.filePath("mnt")))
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
            static_cast<void>(QTest::qWaitFor([&] { return !Running(); }, 2000));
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
