// SPDX-License-Identifier: GPL-3.0-or-later
// Learning a recording's length from the file: the probe per file beside the floor of opening
// the same file and reading as many bytes, for a 10 MB program stream and a 2 GB one (sparse in
// the middle, real MPEG at both ends), and the learn of many files on the worker thread beside
// the floor of reading them in turn. Each is measured with the file's pages in memory (the cost
// on top of the disk) and dropped from memory before every read (the disk included).
#include "media/mediaprobe.h"
#include "media/mediaworker.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString Dir = QStringLiteral(TOLMARIS_BENCH_DIR "/media");
constexpr int ManyFiles = 1000;

bool Ffmpeg(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-v", "error", "-y"} + args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Standard-definition MPEG-2 at 8 Mbit/s, as a recorder writes it.
bool MakeStream(const QString& path, int seconds, int offsetSeconds = 0)
{
    QStringList args{"-f",       "lavfi",
                     "-i",       "testsrc=size=720x480:rate=30000/1001",
                     "-f",       "lavfi",
                     "-i",       "sine=frequency=440:sample_rate=48000",
                     "-t",       QString::number(seconds),
                     "-c:v",     "mpeg2video",
                     "-b:v",     "8M",
                     "-maxrate", "8M",
                     "-bufsize", "1835k",
                     "-c:a",     "mp2",
                     "-b:a",     "192k"};
    if (offsetSeconds > 0) args << "-output_ts_offset" << QString::number(offsetSeconds);
    args << "-f"
         << "vob" << path;
    return Ffmpeg(args);
}

struct Files
{
    QString ten;   // about 10 MB
    QString large; // 2 GB, sparse in the middle
    bool ok = false;

    Files()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) return;
        QDir().mkpath(Dir);
        ten = Dir + QStringLiteral("/ten.mpg");
        large = Dir + QStringLiteral("/large.mpg");
        if (QFileInfo(ten).size() < 5000000 && !MakeStream(ten, 10)) return;
        if (QFileInfo(large).size() != 2LL << 30) {
            // The first 10 MB, a hole, then the last 10 MB of a recording an hour later.
            const QString tail = Dir + QStringLiteral("/tail.mpg");
            if (!MakeStream(tail, 10, 3600)) return;
            QFile::remove(large);
            QFile::copy(ten, large);
            QFile in(tail), out(large);
            if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::ReadWrite)) return;
            const QByteArray bytes = in.readAll();
            const qint64 end = 2LL << 30;
            if (!out.resize(end - bytes.size()) || !out.seek(end - bytes.size()) ||
                out.write(bytes) != bytes.size())
                return;
            out.close();
            QFile::remove(tail);
        }
        // Many recordings of 10 MB each, files of their own: the first and the last 256 KB of
        // the 10 MB stream (more than the probe reads of either) with a hole between.
        const QString many = Dir + QStringLiteral("/many");
        QDir().mkpath(many);
        QFile source(ten);
        if (!source.open(QIODevice::ReadOnly)) return;
        const QByteArray all = source.readAll();
        const QByteArray head = all.left(256 << 10), tail = all.right(256 << 10);
        for (int i = 0; i < ManyFiles; ++i) {
            QFile out(many + QStringLiteral("/%1.mpg").arg(i));
            if (out.size() == all.size()) continue;
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(head) != head.size() ||
                !out.resize(all.size() - tail.size()) || !out.seek(all.size() - tail.size()) ||
                out.write(tail) != tail.size())
                return;
        }
        ok = true;
    }
};

Files& Fixtures()
{
    static Files files;
    return files;
}

QString Many(int i)
{
    return Dir + QStringLiteral("/many/%1.mpg").arg(i);
}

// The file's pages out of memory, so that the next read goes to the disk.
void Drop(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// Opening the file and reading count bytes from its start, as plainly as possible.
qint64 Floor(const QString& path, qint64 count)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    static std::vector<char> buffer(1 << 16);
    qint64 done = 0;
    while (done < count) {
        const ssize_t r =
            ::read(fd, buffer.data(), size_t(std::min<qint64>(count - done, qint64(buffer.size()))));
        if (r <= 0) break;
        done += r;
    }
    ::close(fd);
    return done;
}

const QString& FileOf(int which)
{
    return which == 0 ? Fixtures().ten : Fixtures().large;
}

void BM_Probe(benchmark::State& state)
{
    if (!Fixtures().ok) {
        state.SkipWithError("the ffmpeg command is needed to make the streams");
        return;
    }
    const QString& path = FileOf(int(state.range(0)));
    const bool cold = state.range(1) != 0;
    media::Probe p;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            Drop(path);
            state.ResumeTiming();
        }
        p = media::ProbeFile(path);
        benchmark::DoNotOptimize(p.seconds);
    }
    if (p.seconds <= 0) state.SkipWithError("no length");
    state.counters["seconds"] = p.seconds;
    state.counters["bytes_read"] = double(p.bytesRead);
}

void BM_ReadFloor(benchmark::State& state)
{
    if (!Fixtures().ok) {
        state.SkipWithError("the ffmpeg command is needed to make the streams");
        return;
    }
    const QString& path = FileOf(int(state.range(0)));
    const qint64 count = media::ProbeFile(path).bytesRead;
    const bool cold = state.range(1) != 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            Drop(path);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(Floor(path, count));
    }
    state.counters["bytes_read"] = double(count);
}

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "bench_mediaprobe";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The whole learn of ManyFiles recordings through the worker, with the answers coming back to
// this thread's event loop; the longest the loop was kept from a 10 ms timer is reported.
void BM_LearnMany(benchmark::State& state)
{
    if (!Fixtures().ok) {
        state.SkipWithError("the ffmpeg command is needed to make the streams");
        return;
    }
    App();
    double worstGapMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (state.range(0))
            for (int i = 0; i < ManyFiles; ++i)
                Drop(Many(i));
        state.ResumeTiming();
        QObject context;
        MediaWorker worker(&context);
        QEventLoop loop;
        int answered = 0;
        for (int i = 0; i < ManyFiles; ++i)
            worker.Post([path = Many(i), &answered, &loop](const media::Limits& limits,
                                                           const MediaWorker::Reply& reply) {
                const double seconds = media::ProbeFile(path, limits).seconds;
                reply([seconds, &answered, &loop] {
                    if (seconds > 0 && ++answered == ManyFiles) loop.quit();
                });
            });
        QElapsedTimer gap;
        gap.start();
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout,
                         [&] { worstGapMs = std::max(worstGapMs, double(gap.restart())); });
        tick.start(10);
        loop.exec();
        if (answered != ManyFiles) state.SkipWithError("a file gave no length");
    }
    state.counters["files"] = ManyFiles;
    state.counters["worst_loop_gap_ms"] = worstGapMs;
}

// The same files probed one after another on this thread at normal priority: the probe's own
// cost beside the floor below, without the worker's idle disk class, which on a busy disk
// waits for everyone else by design.
void BM_ProbeMany(benchmark::State& state)
{
    if (!Fixtures().ok) {
        state.SkipWithError("the ffmpeg command is needed to make the streams");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (state.range(0))
            for (int i = 0; i < ManyFiles; ++i)
                Drop(Many(i));
        state.ResumeTiming();
        for (int i = 0; i < ManyFiles; ++i)
            if (media::ProbeFile(Many(i)).seconds <= 0) state.SkipWithError("a file gave no length");
    }
    state.counters["files"] = ManyFiles;
}

void BM_ReadFloorMany(benchmark::State& state)
{
    if (!Fixtures().ok) {
        state.SkipWithError("the ffmpeg command is needed to make the streams");
        return;
    }
    const qint64 count = media::ProbeFile(Fixtures().ten).bytesRead;
    for (auto _ : state) {
        state.PauseTiming();
        if (state.range(0))
            for (int i = 0; i < ManyFiles; ++i)
                Drop(Many(i));
        state.ResumeTiming();
        for (int i = 0; i < ManyFiles; ++i)
            benchmark::DoNotOptimize(Floor(Many(i), count));
    }
    state.counters["files"] = ManyFiles;
}

} // namespace

// Args: 10 MB (0) or 2 GB (1); pages in memory (0) or dropped before each read (1).
BENCHMARK(BM_Probe)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(BM_ReadFloor)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();
// Arg: pages in memory (0) or dropped first (1). The worker's learn is measured warm only: on a
// busy disk its idle class makes it wait for the others, which is its purpose.
BENCHMARK(BM_LearnMany)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ProbeMany)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ReadFloorMany)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
