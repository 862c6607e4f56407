// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue at the size it reaches in use: 20,000 recordings in four folders, a log of
// 20,000 entries and 100 reservation files.
#include "catalogue/catalogue.h"
#include "catalogue/filelistsink.h"
#include "catalogue/reclogreader.h"
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "platform/paths.h"
#include "platform/registry.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr int Folders = 4;
constexpr int FilesPerFolder = 5000;
constexpr int Reservations = 100;

// A sink that draws nothing and only counts the rows handed to it, so a search is timed without a
// view; both AddRecordRow and AddRow add one, and BM_FirstSearch checks the count against the
// 20,000 files.
class NullSink final : public FileListSink
{
  public:
    void AddRecordRow(int, RowStyle) override { ++rows; }
    void AddRow(const QStringList&, int) override { ++rows; }
    void RemoveRowOfRecord(int) override {}
    void SetCellOfRecord(int, int, const QString&) override {}
    void Clear() override {}
    QList<int> SelectedRecords() const override { return {}; }
    void DeselectAll() override {}
    int rows = 0;
};

// Folder 0 is "Rec", the others "Rec1" to "Rec3". The registry file below names "D:\\Rec" as the
// scheduler directory, and the other three are added as MTVFolders settings at the end of Setup.
QString FolderName(int f)
{
    return f == 0 ? QStringLiteral("Rec") : QStringLiteral("Rec%1").arg(f);
}

// Builds the whole fixture once inside a temporary directory that is removed when the static
// instance ends, then points the platform layer's drive map and registry at it.
struct Setup
{
    QTemporaryDir dir;

    Setup()
    {
        // d is mapped to drive D: at the end of the constructor, so every "D:\\..." path the
        // catalogue uses resolves under it.
        const QString d = dir.filePath("d");
        QStringEncoder cp932("windows-31j");
        const QDateTime base(QDate(2024, 1, 1), QTime(0, 0));
        QString log;
        for (int f = 0; f < Folders; ++f) {
            QDir().mkpath(d + "/" + FolderName(f));
            for (int i = 0; i < FilesPerFolder; ++i) {
                // Names are padded to five digits, e.g. f=2, i=37 gives "Prog2_00037.mpg", so the
                // names in a folder sort in the order they were made.
                const QString name = QStringLiteral("Prog%1_%2.mpg").arg(f).arg(i, 5, 10, QChar(u'0'));
                QFile file(d + "/" + FolderName(f) + "/" + name);
                file.open(QIODevice::WriteOnly);
                file.write("x", 1);
                // Each file is one hour later than the one before, counted across all folders by f
                // * 5000 + i; e.g. f=1, i=0 is 5,000 hours after base. The log entry below uses
                // the same moment, so the entry and the file agree.
                file.setFileTime(base.addSecs(qint64(f * FilesPerFolder + i) * 3600),
                                 QFileDevice::FileModificationTime);
                const QDateTime start = base.addSecs(qint64(f * FilesPerFolder + i) * 3600);
                log += start.toString("yyyyMMdd") + " 21:00:00 [ 予約処理を実行します ]\r\n";
                log += start.toString("yyyyMMdd") + " 録画開始時刻" + start.toString("hh") +
                       "時 00分 録画時間  30分間 [12] NHK総合 を録画します\r\n";
                // Both file lines give the same Windows path as the file just written, so every
                // log entry names a file that exists.
                log += "  録画ファイル -- D:\\" + FolderName(f) + "\\" + name + "\r\n";
                log += "  出力ファイル  -- D:\\" + FolderName(f) + "\\" + name + "\r\n";
            }
        }
        QDir().mkpath(d + "/Log");
        QFile logFile(d + "/Log/TVRMANRC.Log");
        logFile.open(QIODevice::WriteOnly);
        // The log is written as CP932 (windows-31j) bytes, the same encoding the decode benchmarks
        // read it with.
        logFile.write(cp932.encode(log));
        // The start benchmark's log: five lines per entry, 100,000 lines.
        QByteArray start;
        for (int f = 0; f < Folders; ++f)
            for (int i = 0; i < FilesPerFolder; ++i) {
                const QString name = QStringLiteral("Prog%1_%2.mpg").arg(f).arg(i, 5, 10, QChar(u'0'));
                // start.log sits outside d, so the catalogue only reads it once BM_ReadRecLog
                // copies it over the real log.
                start +=
                    cp932.encode("20240101 20:00:00 [ 予約処理を実行します ]\r\n"
                                 "20240101 録画開始: 21時 00分 長さ:   30分間 [12] 中央放送 を録画します\r\n"
                                 "    ファイル名 -- D:\\" +
                                 FolderName(f) + "\\" + name +
                                 "\r\n"
                                 "    出力ファイル  -- D:\\" +
                                 FolderName(f) + "\\" + name +
                                 "\r\n"
                                 "20240101 録画を終了しました\r\n");
            }
        QFile startLog(dir.filePath("start.log"));
        startLog.open(QIODevice::WriteOnly);
        startLog.write(start);
        QDir().mkpath(d + "/MTV/Schedule");
        for (int i = 0; i < Reservations; ++i) {
            // Names are "_$" plus an even number padded to six digits: 0, 2, up to 198, e.g. i=3
            // gives "_$000006.pra".
            QFile pra(d + QStringLiteral("/MTV/Schedule/_$%1.pra").arg(i * 2, 6, 10, QChar(u'0')));
            pra.open(QIODevice::WriteOnly);
            pra.write("[TV]\r\nProgramTitle=x\r\nDuration=60\r\n[VIDEO]\r\nBitrate=6000000\r\n[AUDIO]"
                      "\r\nBitrate=224000\r\n");
        }
        QDir().mkpath(dir.filePath("Registry"));
        QFile reg(dir.filePath("Registry/capture.reg"));
        reg.open(QIODevice::WriteOnly);
        // The export names D:\Rec as the scheduler directory, and D:\MTV and D:\Log as Path and
        // savePath, which are exactly where the schedule and log were written above. Backslashes
        // are doubled, as a .reg file needs.
        reg.write("Windows Registry Editor Version 5.00\r\n\r\n"
                  "[HKEY_CURRENT_USER\\Software\\Canopus\\MTV1000\\TVRUTIL\\Scheduler]\r\n\"directory\"=\"D:"
                  "\\\\Rec\"\r\n\r\n"
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Canopus\\MTV1000]\r\n\"Path\"=\"D:"
                  "\\\\MTV\"\r\n\"savePath\"=\"D:\\\\Log\"\r\n");
        // Closed so that the bytes are on disk before ReloadRegistry reads the folder set on the
        // next lines.
        reg.close();
        platform::SetDriveMap({{QStringLiteral("D:"), d}});
        platform::SetRegistryFolder(dir.filePath("Registry"));
        platform::ReloadRegistry();
        // Folder 0 already comes from the registry, so only folders 1 to 3 are stored as extra
        // entries, giving four folders in all.
        for (int f = 1; f < Folders; ++f)
            AppPref().SaveSetting("MTVFolders", "D:\\" + FolderName(f), "x");
    }
};

// The function-local static builds the fixture on the first call and keeps it for the rest of the
// run; each benchmark calls it before its timed loop, so the build is never timed.
Setup& Fixture()
{
    static Setup setup;
    return setup;
}

// Lists the mpg files through the platform path layer and stats each one. Every file holds one
// byte, so a full pass returns 4 * 5,000 = 20,000.
qint64 PlainWalk()
{
    qint64 total = 0;
    for (int f = 0; f < Folders; ++f) {
        const QString folder = "D:\\" + FolderName(f);
        for (const QString& name : platform::ListFiles(folder, QStringLiteral("mpg")))
            total += platform::Stat(folder + "\\" + name).size;
    }
    return total;
}

// The floor no scan of ours can go below: one readdir pass per folder and one fstatat per file,
// with no path layer in between.
qint64 Floor()
{
    qint64 total = 0;
    for (int f = 0; f < Folders; ++f) {
        // Uses the real path under the temporary directory rather than the D: mapping, so no path
        // translation is timed.
        const QByteArray folder = QFile::encodeName(Fixture().dir.filePath("d/" + FolderName(f)));
        DIR* dir = ::opendir(folder.constData());
        if (!dir) continue;
        while (const struct dirent* entry = ::readdir(dir)) {
            // Skips ".", ".." and any other name that starts with a dot.
            if (entry->d_name[0] == '.') continue;
            struct stat st;
            if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0) total += st.st_size;
        }
        ::closedir(dir);
    }
    return total;
}

// Sends rows to the counting sink, makes the catalogue's sleep a no-op so its pauses cost nothing,
// and sets LoadRate.
void Prepare(Catalogue& cat, NullSink& sink, int loadRate)
{
    cat.sink = &sink;
    cat.sleep = [](int) {};
    cat.LoadRate = loadRate;
}

void BM_PlainWalk(benchmark::State& state)
{
    Fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainWalk());
}

void BM_FloorReaddirFstatat(benchmark::State& state)
{
    Fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(Floor());
}

// Each iteration times the search of a new catalogue that knows nothing yet; building and
// destroying the catalogue happen while timing is paused.
void BM_FirstSearch(benchmark::State& state)
{
    Fixture();
    for (auto _ : state) {
        state.PauseTiming();
        auto cat = std::make_unique<Catalogue>();
        NullSink sink;
        Prepare(*cat, sink, 1);
        state.ResumeTiming();
        cat->SearchFiles(false);
        if (sink.rows != Folders * FilesPerFolder) {
            state.SkipWithError("not every file listed");
            break;
        }
        state.PauseTiming();
        // The catalogue is destroyed before the sink it points to leaves scope.
        cat.reset();
        state.ResumeTiming();
    }
}

// The first search runs outside the timer; the timed searches find nothing changed. Afterwards the
// counters must be unchanged: no log parsed, folder listed or reservation file parsed again.
void BM_RefreshUnchanged(benchmark::State& state)
{
    Fixture();
    Catalogue cat;
    NullSink sink;
    Prepare(cat, sink, 1);
    cat.SearchFiles(false);
    const Catalogue::Stats before = cat.Counters();
    for (auto _ : state)
        cat.SearchFiles(false);
    if (cat.Counters().logsParsed != before.logsParsed ||
        cat.Counters().foldersListed != before.foldersListed ||
        cat.Counters().reservationFilesParsed != before.reservationFilesParsed)
        state.SkipWithError("an unchanged refresh read something again");
}

// A forced rescan over files that are already known; the list must still hold exactly 20,000, so
// no file was added twice.
void BM_ForcedRescanAllKnown(benchmark::State& state)
{
    Fixture();
    Catalogue cat;
    NullSink sink;
    Prepare(cat, sink, 1);
    cat.SearchFiles(false);
    for (auto _ : state)
        cat.SearchFiles(true);
    if (cat.ffList().Count() != Folders * FilesPerFolder) state.SkipWithError("a known file was added again");
}

// The whole timer refresh, with the catalogue's 20,000 "DATA" lines in the data file that
// every refresh writes to its backup copy.
void BM_UpdateAllUnchanged(benchmark::State& state)
{
    Fixture();
    Catalogue cat;
    NullSink sink;
    Prepare(cat, sink, 1);
    cat.SearchFiles(false);
    // Stores the catalogue's records as the DATA section in the shared settings store before the
    // timed refreshes.
    cat.WriteDataSection(true);
    // The program's folder in the fixture, so that the backup copy is really written.
    qputenv("TOLMARIS_HOME", Fixture().dir.path().toLocal8Bit());
    for (auto _ : state)
        cat.UpdateAll(false);
    if (!QFile::exists(Fixture().dir.filePath("TolmarisBak.ini")))
        state.SkipWithError("no backup copy written");
    // Removes the DATA section so that later benchmarks sharing AppPref do not inherit it.
    AppPref().RemoveSection("DATA");
}

// The floor for reading the log: the whole file read and decoded in one go.
void BM_FloorDecodeLog(benchmark::State& state)
{
    Fixture();
    for (auto _ : state) {
        QFile file(Fixture().dir.filePath("start.log"));
        file.open(QIODevice::ReadOnly);
        // Stateless: the whole buffer is decoded in one call, with no state carried between calls.
        QStringDecoder decoder("windows-31j", QStringConverter::Flag::Stateless);
        const QString text = decoder.decode(file.readAll());
        benchmark::DoNotOptimize(text.size());
    }
}

void BM_ParseLog(benchmark::State& state)
{
    Fixture();
    qint64 lines = 0;
    for (auto _ : state) {
        const RecLogReader::Parsed parsed =
            RecLogReader::Parse(Fixture().dir.filePath("start.log"), [&] { ++lines; });
        if (parsed.Entries.size() != Folders * FilesPerFolder) state.SkipWithError("entries lost");
    }
    benchmark::DoNotOptimize(lines);
}

// A first reading of the log by the catalogue, its reserve list and index included.
void BM_ReadRecLog(benchmark::State& state)
{
    Fixture();
    const QString log = Fixture().dir.filePath("d/Log/TVRMANRC.Log");
    const QString kept = Fixture().dir.filePath("kept.log");
    // The catalogue's log is swapped for start.log, and the original is kept as kept.log. The last
    // two lines of this function put it back, so the benchmarks registered after this one see the
    // original log.
    QFile::rename(log, kept);
    QFile::copy(Fixture().dir.filePath("start.log"), log);
    for (auto _ : state) {
        state.PauseTiming();
        auto cat = std::make_unique<Catalogue>();
        NullSink sink;
        Prepare(*cat, sink, 1);
        state.ResumeTiming();
        cat->ReadRecLog(QStringLiteral("TVRMANRC.Log"));
        // At least 20,000 entries are required; more are allowed.
        if (cat->LogList().Count() < Folders * FilesPerFolder) {
            state.SkipWithError("entries lost");
            break;
        }
        state.PauseTiming();
        cat.reset();
        state.ResumeTiming();
    }
    QFile::remove(log);
    QFile::rename(kept, log);
}

// Benchmarks run in this order, so the log benchmarks finish, and the log is restored, before any
// search runs. MinTime makes each run for at least one or two seconds.
BENCHMARK(BM_FloorDecodeLog)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ParseLog)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReadRecLog)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FloorReaddirFstatat)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainWalk)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FirstSearch)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RefreshUnchanged)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ForcedRescanAllKnown)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_UpdateAllUnchanged)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
