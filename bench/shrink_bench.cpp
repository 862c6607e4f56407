// SPDX-License-Identifier: GPL-3.0-or-later
// A shrink at the default step of a noisy, moving, interlaced 720x480 MPEG-2 recording: the
// output's share of the input, its SSIM against the deinterlaced source, the time against the
// plain ffmpeg command with the same settings, the rate a writer at a recording's rate (pv -L,
// 8 Mbit/s) keeps on the same disk meanwhile, and the longest gap of this process's event loop.
// Run through bench/shrink-bench.sh.
//
//   shrink_bench FOLDER [SECONDS]

#include "platform/paths.h"
#include "shrink/core/shrinkjob.h"
#include "shrink/core/shrinkoptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// The writer's pace for pv -L, in bytes a second: 1,000,000 bytes are 8,000,000 bits, the 8 Mbit/s
// the report names. It is also the divisor for the share of that rate the writer kept.
constexpr qint64 WriterBytesPerSecond = 1000000; // 8 Mbit/s

// Waits for the program with no timeout. Only a normal exit with code 0 counts as success. Stderr
// is handed back only when the process finished and errors is given.
bool Run(const QString& program, const QStringList& args, QByteArray* errors = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(-1)) return false;
    if (errors) *errors = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Gives the Windows form the shrink job takes. For example, "/tmp/b/source.mpg" becomes
// "Z:\tmp\b\source.mpg", which the drive map set in main leads back to the host root.
QString WindowsPath(const QString& host)
{
    return QStringLiteral("Z:") + QString(host).replace(u'/', u'\\');
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: shrink_bench FOLDER [SECONDS]\n");
        return 2;
    }
    // Made absolute so that WindowsPath, which only prefixes "Z:", yields a full path from the
    // root.
    const QDir folder(QDir(QString::fromLocal8Bit(argv[1])).absolutePath());
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    QDir().mkpath(folder.path());
    // Z: stands for the host's root. Without this map, WindowsPath(source) would not name the file
    // the job has to read.
    platform::SetDriveMap({{QStringLiteral("Z:"), QStringLiteral("/")}});
    const QString source = folder.filePath(QStringLiteral("source.mpg"));
    const QString plain = folder.filePath(QStringLiteral("plain.mkv"));
    const QString writerFile = folder.filePath(QStringLiteral("writer.bin"));
    // Outputs an earlier run left in the folder are removed before this run measures anything.
    QFile::remove(folder.filePath(QStringLiteral("source.mkv")));
    QFile::remove(plain);

    // The source is made only when it is absent, so later runs over the same folder reuse it. It
    // is a moving test pattern with temporal and uniform noise and two sine tracks, coded as
    // interlaced MPEG-2 (top field first) in a VOB.
    if (!QFileInfo::exists(source) &&
        !Run(QStringLiteral("ffmpeg"),
             {"-nostdin", "-v",
              "error",    "-y",
              "-f",       "lavfi",
              "-i",       "testsrc2=size=720x480:rate=30000/1001,noise=alls=10:allf=t+u",
              "-f",       "lavfi",
              "-i",       "sine=frequency=440:sample_rate=48000",
              "-f",       "lavfi",
              "-i",       "sine=frequency=660:sample_rate=48000",
              "-map",     "0",
              "-map",     "1",
              "-map",     "2",
              "-t",       QString::number(seconds),
              "-c:v",     "mpeg2video",
              "-flags",   "+ilme+ildct",
              "-top",     "1",
              "-b:v",     "6M",
              "-maxrate", "9M",
              "-bufsize", "1835k",
              "-c:a",     "mp2",
              "-b:a",     "192k",
              "-f",       "vob",
              source})) {
        std::fprintf(stderr, "ffmpeg could not make the source\n");
        return 1;
    }

    // The writer at a recording's rate, and the event loop's gaps, while the shrink runs.
    QProcess writer;
    // Truncated so the file's size afterwards holds only what this run's writer wrote.
    writer.setStandardOutputFile(writerFile, QIODevice::Truncate);
    writer.start(QStringLiteral("pv"), {"-q", "-L", QString::number(WriterBytesPerSecond), "/dev/zero"});
    // The writer's clock starts only once pv is running, so its start-up time does not lower the
    // measured rate.
    writer.waitForStarted();
    QElapsedTimer writerClock;
    writerClock.start();
    QElapsedTimer loop;
    qint64 longestGapMs = 0;
    // Fires every 5 ms; each timeout records the time since the previous one. A blocked event loop
    // therefore shows up as one long gap.
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longestGapMs = std::max(longestGapMs, loop.restart()); });
    loop.start();
    ticker.start(5);

    // The shrink uses the first known codec; the plain command below reuses the same codec, so
    // both encode alike.
    const ShrinkCodec codec = KnownShrinkCodecs().first();
    ShrinkJob job(WindowsPath(source), ShrinkOptions(), codec);
    ShrinkJob::Result result;
    QObject::connect(&job, &ShrinkJob::Finished, [&](const ShrinkJob::Result& r) {
        result = r;
        app.quit();
    });
    QElapsedTimer clock;
    clock.start();
    job.Start();
    // Runs until Finished quits the loop. The ticker and the writer go on meanwhile.
    app.exec();
    const double shrinkSeconds = clock.elapsed() / 1000.0;
    ticker.stop();
    // Read before the kill. The wait after the kill lets pv end before the file's size is taken.
    const double writerSeconds = writerClock.elapsed() / 1000.0;
    writer.kill();
    writer.waitForFinished();
    const double writerRate = double(QFileInfo(writerFile).size()) / writerSeconds;
    QFile::remove(writerFile);
    // Checked only after the writer is stopped, so a failed shrink leaves no pv running.
    if (!result.ok) {
        std::fprintf(stderr, "the shrink failed: %s\n", qPrintable(result.error));
        return 1;
    }

    // The same encoding as a plain command, at normal priority and unpaced.
    clock.restart();
    // Same options and codec, but on host paths and outside the job, so the time shows what the
    // job's handling costs.
    const bool plainOk =
        Run(QStringLiteral("ffmpeg"), ShrinkEncoderArguments(ShrinkOptions(), codec, source, plain, 0));
    const double plainSeconds = clock.elapsed() / 1000.0;

    QByteArray ssimText;
    // The source is deinterlaced with yadif at one frame per frame and compared with the output.
    // ffmpeg's SSIM summary goes to stderr, whose "All:" value is captured below.
    Run(QStringLiteral("ffmpeg"),
        {"-nostdin", "-hide_banner", "-i", platform::ToHost(result.finalPath), "-i", source, "-lavfi",
         "[1:v]yadif=mode=send_frame:parity=auto:deint=interlaced[ref];[0:v][ref]ssim", "-f", "null", "-"},
        &ssimText);
    const QRegularExpressionMatch ssim =
        QRegularExpression(QStringLiteral("All:([0-9.]+)")).match(QString::fromUtf8(ssimText));

    const qint64 in = QFileInfo(source).size();
    std::printf("seconds of video            %d\n", seconds);
    std::printf("input bytes                 %lld\n", static_cast<long long>(in));
    std::printf("output bytes                %lld (%.1f %% of the input)\n",
                static_cast<long long>(result.newBytes), 100.0 * double(result.newBytes) / double(in));
    std::printf("SSIM (deinterlaced source)  %s\n", ssim.hasMatch() ? qPrintable(ssim.captured(1)) : "?");
    std::printf("shrink                      %.1f s\n", shrinkSeconds);
    // Plain time over shrink time: 20 s plain and 40 s shrink print 0.50x.
    std::printf("plain ffmpeg                %.1f s%s (throughput %.2fx)\n", plainSeconds,
                plainOk ? "" : " FAILED", plainSeconds / shrinkSeconds);
    // For example, 950,000 bytes a second kept prints 95.0 %.
    std::printf("writer at 8 Mbit/s kept     %.1f %% of its rate\n",
                100.0 * writerRate / double(WriterBytesPerSecond));
    std::printf("longest event-loop gap      %lld ms\n", static_cast<long long>(longestGapMs));
    return 0;
}
