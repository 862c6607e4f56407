// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <sys/wait.h>

#include "spawnprogram.h"

// Real MPEG-2 program streams made with the ffmpeg command: a moving test picture, 64x48 at one
// frame a second and a tiny bit rate, so that an hour takes a few seconds and about 2 MB.
namespace MpegFixture {

inline bool Available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty();
}

// Writes a stream of the given seconds to path; false when ffmpeg is missing or failed.
inline bool Make(const QString& path, int seconds, const QString& size = QStringLiteral("64x48"))
{
    if (!Available()) return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QStringList args = {QStringLiteral("ffmpeg"),
                              QStringLiteral("-nostdin"),
                              QStringLiteral("-v"),
                              QStringLiteral("error"),
                              QStringLiteral("-y"),
                              QStringLiteral("-f"),
                              QStringLiteral("lavfi"),
                              QStringLiteral("-i"),
                              QStringLiteral("testsrc=size=%1:rate=1").arg(size),
                              QStringLiteral("-t"),
                              QString::number(seconds),
                              QStringLiteral("-c:v"),
                              QStringLiteral("mpeg2video"),
                              QStringLiteral("-strict"),
                              QStringLiteral("unofficial"),
                              QStringLiteral("-g"),
                              QStringLiteral("60"),
                              QStringLiteral("-b:v"),
                              QStringLiteral("4k"),
                              QStringLiteral("-f"),
                              QStringLiteral("vob"),
                              path};
    const pid_t pid = Spawn(args);
    int status = 0;
    if (pid == 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        QFile::remove(path);
        return false;
    }
    return QFileInfo(path).size() > 0;
}

// A broadcast in small: interlaced 720x480 MPEG-2 at 29.97 frames a second with two audio
// streams, in a program stream. False when ffmpeg is missing or failed.
inline bool MakeBroadcast(const QString& path, double seconds)
{
    if (!Available()) return false;
    const QStringList args = {"ffmpeg",
                              "-nostdin",
                              "-v",
                              "error",
                              "-y",
                              "-f",
                              "lavfi",
                              "-i",
                              "testsrc2=size=720x480:rate=30000/1001",
                              "-f",
                              "lavfi",
                              "-i",
                              "sine=frequency=440:sample_rate=48000",
                              "-f",
                              "lavfi",
                              "-i",
                              "sine=frequency=880:sample_rate=48000",
                              "-map",
                              "0",
                              "-map",
                              "1",
                              "-map",
                              "2",
                              "-t",
                              QString::number(seconds),
                              "-c:v",
                              "mpeg2video",
                              "-flags",
                              "+ilme+ildct",
                              "-top",
                              "1",
                              "-b:v",
                              "3M",
                              "-c:a",
                              "mp2",
                              "-b:a",
                              "128k",
                              "-f",
                              "vob",
                              path};
    const pid_t pid = Spawn(args);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace MpegFixture
