// SPDX-License-Identifier: GPL-3.0-or-later
// Paces the slow copier against `pv -L` at the same nominal rates, side by side on one disk,
// sampling the size of each destination every 5 ms. Run through bench/slowcopy-pace.sh.
//
//   slowcopy_pace copy SOURCE DESTFOLDER SPEED   one paced copy (a child of the run below)
//   slowcopy_pace run FOLDER LONGSECONDS SECONDS the comparison, a table on stdout

#include "platform/paths.h"
#include "slowcopy/core/slowcopier.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// User plus system CPU time of this process. Seconds and microseconds are summed separately, then
// joined.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The child mode RunMode starts. It prints one line, "longest-tick-ns cpu-seconds", which RunMode
// reads from a pipe and parses with "%lf %lf". It exits 1 if any copy failed.
int CopyMode(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString source = platform::ToWindows(QString::fromLocal8Bit(argv[2]));
    const QString dest = platform::ToWindows(QString::fromLocal8Bit(argv[3]));
    SlowCopier copier;
    copier.Speed = std::atoi(argv[4]);
    int failures = 0;
    copier.Failed = [&failures](const QString& text) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        ++failures;
    };
    // The event loop ends when the copier's queue is done.
    QObject::connect(&copier, &SlowCopier::QueueFinished, &app, &QCoreApplication::quit);
    QElapsedTimer since;
    since.start();
    if (std::getenv("SLOWCOPY_TRACE")) // one line per chunk: ms since the start, bytes, next interval
        QObject::connect(&copier, &SlowCopier::ProgressChanged, [&](qint64 copied, qint64) {
            std::fprintf(stderr, "%.3f %lld %d\n", double(since.nsecsElapsed()) / 1e6,
                         static_cast<long long>(copied), copier.TmCopy()->interval());
        });
    // The transfer's own CPU time, without the start of the process.
    const double before = CpuSeconds();
    copier.Add(source, dest, false);
    app.exec();
    // CPU time counts only from before Add, without the application's start.
    std::printf("%lld %.6f\n", static_cast<long long>(copier.LongestTickNs()), CpuSeconds() - before);
    return failures == 0 ? 0 : 1;
}

// Monotonic seconds, so sample times never jump with the wall clock.
double Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct Sample
{
    double t;
    long long size;
};

// Sums the sizes of the files directly inside the folder. An unreadable folder gives 0, and an
// entry whose size cannot be read is skipped, so a sample never fails.
long long FolderBytes(const fs::path& folder)
{
    long long total = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const auto size = entry.file_size(ec);
        if (!ec) total += static_cast<long long>(size);
    }
    return total;
}

struct Child
{
    pid_t pid = -1;
    // Read only after the child exited; the parent closed the write end, so a read cannot wait for
    // more.
    int out = -1; // the child's stdout, for the copier's figure
    bool done = false;
    double cpu = 0;
    int status = 0;
};

// Forks and runs args[0] through PATH. With no stdoutFile, the child's stdout goes into a pipe
// whose read end is kept in out. Otherwise it goes into the file, truncated. A failed exec exits
// 127.
Child Spawn(const std::vector<std::string>& args, const std::string& stdoutFile)
{
    Child child;
    int pipeFds[2] = {-1, -1};
    if (stdoutFile.empty() && pipe(pipeFds) != 0) std::perror("pipe");
    child.pid = fork();
    if (child.pid == 0) {
        if (stdoutFile.empty()) {
            dup2(pipeFds[1], 1);
        } else {
            const int fd = open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
        }
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (stdoutFile.empty()) {
        close(pipeFds[1]);
        child.out = pipeFds[0];
    }
    return child;
}

// Never blocks. On the one call that reaps the child, it stores the status and the child's CPU
// time from wait4; later calls return true at once.
bool Reap(Child& child)
{
    if (child.done) return true;
    rusage usage{};
    const pid_t r = wait4(child.pid, &child.status, WNOHANG, &usage);
    if (r != child.pid) return false;
    child.done = true;
    child.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    return true;
}

struct Figures
{
    double meanPct = 0;
    double windowMinPct = 0;
    double windowMaxPct = 0;
    double driftPct = 0; // last third against first third
    double seconds = 0;
};

// The run spans from the first sample with any bytes to the first that holds all of them. Without
// both, every figure stays 0. The mean is the byte rate over nominal: 1,000,000 bytes in 10 s at a
// nominal 100,000 B/s gives 100 %.
Figures Analyse(const std::vector<Sample>& samples, long long total, double nominal)
{
    Figures f;
    size_t first = 0;
    while (first < samples.size() && samples[first].size == 0)
        ++first;
    size_t last = first;
    while (last < samples.size() && samples[last].size < total)
        ++last;
    if (first >= samples.size() || last >= samples.size() || last <= first) return f;
    const double t0 = samples[first].t, t1 = samples[last].t;
    f.seconds = t1 - t0;
    f.meanPct = 100.0 * double(total - samples[first].size) / (t1 - t0) / nominal;

    f.windowMinPct = 1e9;
    f.windowMaxPct = 0;
    size_t j = first;
    // For each start sample at least 1 s before the end, j advances to the last sample within the
    // next second. Since start times only rise, j never goes back. The window's bytes over the
    // nominal rate give its percentage.
    for (size_t i = first; i < last && samples[i].t + 1.0 <= t1; ++i) {
        while (j + 1 <= last && samples[j + 1].t <= samples[i].t + 1.0)
            ++j;
        const double pct = 100.0 * double(samples[j].size - samples[i].size) / nominal;
        f.windowMinPct = std::min(f.windowMinPct, pct);
        f.windowMaxPct = std::max(f.windowMaxPct, pct);
    }
    // The size at the last sample not later than t.
    const auto sizeAt = [&](double t) {
        long long size = 0;
        for (size_t k = first; k <= last && samples[k].t <= t; ++k)
            size = samples[k].size;
        return size;
    };
    const double third = (t1 - t0) / 3;
    const double early = double(sizeAt(t0 + third) - sizeAt(t0)) / third;
    const double late = double(sizeAt(t1) - sizeAt(t1 - third)) / third;
    // The late third's rate against the early third's: 100,000 then 98,000 B/s gives -2 %. It is 0
    // when nothing arrived early.
    f.driftPct = early > 0 ? 100.0 * (late - early) / early : 0;
    return f;
}

// Writes size bytes by repeating a 1 MiB patterned block, with the last write partial. For
// example, 2.5 MiB is two full blocks and a half.
void MakeSource(const fs::path& path, long long size)
{
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = char(i * 7 + i / 4096);
    std::ofstream out(path, std::ios::binary);
    for (long long left = size; left > 0;) {
        const long long n = std::min<long long>(left, static_cast<long long>(block.size()));
        out.write(block.data(), n);
        left -= n;
    }
}

int RunMode(char** argv)
{
    const fs::path root = fs::absolute(argv[2]);
    const double longSeconds = std::atof(argv[3]);
    const double seconds = std::atof(argv[4]);
    // The children run this same binary, in its copy and flush modes.
    const std::string self = fs::canonical("/proc/self/exe").string();
    const char* names[4] = {"高速", "中速", "低速", "超低速"};
    fs::create_directories(root);

    std::printf(
        "| speed | nominal B/s | run s | mean copier | mean pv | 1-s windows copier | 1-s windows pv | "
        "drift copier | drift pv | CPU copier s (process) | CPU pv s (+ flush) | CPU ratio (with flush) | "
        "longest tick ms |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    int failures = 0;
    for (int speed = 0; speed < SlowCopier::SpeedCount; ++speed) {
        // The nominal rate is ten chunks a second: a chunk of 4,096 bytes gives 40,960 B/s. The
        // total is that rate times the duration.
        const double nominal = SlowCopier::ChunkSizes[speed] * 10.0;
        // Only the fastest speed runs for the long duration.
        const double duration = speed == 0 ? longSeconds : seconds;
        const long long total = static_cast<long long>(nominal * duration);
        const fs::path source = root / "source.bin";
        const fs::path copierDest = root / "copier";
        const fs::path pvDest = root / "pv";
        fs::remove_all(copierDest);
        fs::remove_all(pvDest);
        fs::create_directories(copierDest);
        fs::create_directories(pvDest);
        MakeSource(source, total);
        // Puts the new source on the disk first, so its writing does not compete with the paced
        // runs.
        sync();

        Child copier = Spawn({self, "copy", source.string(), copierDest.string(), std::to_string(speed)}, "");
        Child pv = Spawn({"pv", "-q", "-L", std::to_string(static_cast<long long>(nominal)), source.string()},
                         (pvDest / "source.bin").string());
        std::vector<Sample> copierSamples, pvSamples;
        timespec next;
        clock_gettime(CLOCK_MONOTONIC, &next);
        // Samples both destinations every 5 ms against absolute deadlines, so the time spent
        // sampling does not stretch the period. The loop stops once both children are reaped; one
        // more sample after it catches the final sizes.
        while (!(Reap(copier) && Reap(pv))) {
            const double t = Now();
            copierSamples.push_back({t, FolderBytes(copierDest)});
            pvSamples.push_back({t, FolderBytes(pvDest)});
            next.tv_nsec += 5000000;
            // Carries whole seconds out of the nanosecond field.
            if (next.tv_nsec >= 1000000000) next.tv_sec += 1, next.tv_nsec -= 1000000000;
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
        const double t = Now();
        copierSamples.push_back({t, FolderBytes(copierDest)});
        pvSamples.push_back({t, FolderBytes(pvDest)});

        char figure[64] = {};
        const ssize_t n = read(copier.out, figure, sizeof figure - 1);
        close(copier.out);
        double longestNs = -1, transferCpu = -1;
        // With nothing read, both figures stay -1.
        if (n > 0) std::sscanf(figure, "%lf %lf", &longestNs, &transferCpu);
        const double longestMs = longestNs / 1e6;
        if (copier.status != 0 || pv.status != 0) {
            std::fprintf(stderr, "speed %d: copier status %d, pv status %d\n", speed, copier.status,
                         pv.status);
            ++failures;
        }

        // pv's output is flushed in a separate child, so that flush's CPU time can be added to
        // pv's.
        Child flush = Spawn({self, "flush", (pvDest / "source.bin").string()}, "/dev/null");
        while (!Reap(flush))
            usleep(1000);

        const Figures c = Analyse(copierSamples, total, nominal);
        const Figures p = Analyse(pvSamples, total, nominal);
        // Thirds of a short run hold too few chunks for a drift figure.
        char drift[64] = "– | –";
        if (duration >= 30) std::snprintf(drift, sizeof drift, "%+.2f%% | %+.2f%%", c.driftPct, p.driftPct);
        std::printf("| %s | %.0f | %.1f | %.2f%% | %.2f%% | %.1f%% .. %.1f%% | %.1f%% .. %.1f%% | %s | "
                    "%.3f (%.3f) | %.3f (%.3f) | %.2f (%.2f) | %.2f |\n",
                    names[speed], nominal, c.seconds, c.meanPct, p.meanPct, c.windowMinPct, c.windowMaxPct,
                    p.windowMinPct, p.windowMaxPct, drift, transferCpu, copier.cpu, pv.cpu,
                    pv.cpu + flush.cpu, pv.cpu > 0 ? transferCpu / pv.cpu : 0.0,
                    transferCpu / (pv.cpu + flush.cpu), longestMs);
        // Each row shows as soon as its speed is done.
        std::fflush(stdout);
        fs::remove(source);
        fs::remove_all(copierDest);
        fs::remove_all(pvDest);
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

// pv leaves its output to the kernel's flusher; this puts it on the disk as the copier does.
int FlushMode(char** argv)
{
    const int fd = open(argv[2], O_RDONLY);
    return fd >= 0 && fsync(fd) == 0 ? 0 : 1;
}

int main(int argc, char** argv)
{
    // Chooses the mode by its name and argument count. Anything else prints the usage for run and
    // exits 2.
    if (argc == 3 && std::strcmp(argv[1], "flush") == 0) return FlushMode(argv);
    if (argc == 5 && std::strcmp(argv[1], "copy") == 0) return CopyMode(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], "run") == 0) return RunMode(argv);
    std::fprintf(stderr, "usage: %s run FOLDER LONGSECONDS SECONDS\n", argv[0]);
    return 2;
}
