// SPDX-License-Identifier: GPL-3.0-or-later
// The data file's share of a start and a close: load, the "DATA" records read from it, the
// backup copy, and the closing save; each beside a floor outside the program's code.
#include "catalogue/catalogue.h"
#include "catalogue/cataloguefile.h"
#include "foundation/apppref.h"
#include "foundation/classpref3.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

namespace {

// Each record is one key in the DATA section, and Count is one more.
constexpr int kRecords = 100000;

// A "DATA" section as the catalogue writes it: about 100 bytes per record in CP932.
QByteArray makeDataFile()
{
    // A [Setting] section with LoadRate=1 comes before DATA, so loading also has to pass over a
    // section that is not DATA.
    QString text = QStringLiteral("\r\n[Setting]\r\nLoadRate=1\r\n\r\n[DATA]\r\n");
    for (int i = 0; i < kRecords; ++i) {
        text += QString::number(i);
        // Values vary with i: e.g. i=61 gives episode 61, minute "01" and a last field of
        // 1000000061.
        text += QStringLiteral("=D:\\Video\\録画,\"ドキュメント番組 第%1回.mpg\",2026/12/13 21:%2:00,未再生,"
                               "00:30,[011] ＮＨＫ総合,%3\r\n")
                    .arg(i % 500)
                    .arg(i % 60, 2, 10, QChar(u'0'))
                    .arg(1000000000LL + i);
    }
    // Count comes last and equals kRecords; BM_Load compares the loaded value with it.
    text += QStringLiteral("Count=%1\r\n").arg(kRecords);
    QStringEncoder enc("windows-31j");
    return enc.encode(text);
}

// Writes the data file once and keeps its bytes in memory. The bytes are the size for every
// throughput figure and the reference for the round trip in BM_CloseWriteAndSave.
struct Fixture
{
    QTemporaryDir dir;
    QString path;
    QByteArray bytes;

    Fixture()
    {
        path = dir.filePath("Tolmaris.ini");
        bytes = makeDataFile();
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Returns an empty array if the file cannot be opened.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// glibc's converter over the whole buffer: bytes to UTF-16 (or back), as QString holds text.
QByteArray iconvAll(const QByteArray& in, const char* to, const char* from, qsizetype room)
{
    // room is the caller's bound on the output size. From CP932 to UTF-16, each one- or two-byte
    // character becomes one two-byte unit, so twice the input is enough; the other way, each
    // two-byte unit becomes at most two bytes, so the input size is enough.
    QByteArray out(room, Qt::Uninitialized);
    iconv_t cd = iconv_open(to, from);
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = size_t(in.size());
    char* dst = out.data();
    size_t dstLeft = size_t(out.size());
    // Stops when the input is used up or the output is full (E2BIG); on any other error it skips
    // one byte and goes on.
    while (srcLeft > 0 && iconv(cd, &src, &srcLeft, &dst, &dstLeft) == size_t(-1)) {
        if (errno == E2BIG) break;
        ++src; // a byte it cannot read is passed over
        --srcLeft;
    }
    iconv_close(cd);
    // Cuts the buffer to the bytes actually written.
    out.truncate(out.size() - qsizetype(dstLeft));
    return out;
}

// What any atomic replacement costs: a new file beside the old one, synced and renamed over it.
void writeReplace(const QString& path, const QByteArray& bytes)
{
    const QByteArray name = QFile::encodeName(path);
    const QByteArray temp = name + ".tmp";
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    qsizetype done = 0;
    // Loops because write may write fewer bytes than asked; a zero or negative result ends the
    // loop.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0) break;
        done += n;
    }
    ::fsync(fd);
    ::close(fd);
    std::rename(temp.constData(), name.constData());
    // The directory is synced as well, so that the rename itself reaches the disk.
    const int dir = ::open(QFile::encodeName(QFileInfo(path).path()).constData(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void BM_Floor_Read(benchmark::State& state)
{
    Fixture& fx = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(readAll(fx.path).size());
    // Throughput is counted in bytes of the data file, so the figures of every benchmark can be
    // compared.
    state.SetBytesProcessed(state.iterations() * fx.bytes.size());
}

void BM_Floor_ReadIconv(benchmark::State& state)
{
    Fixture& fx = fixture();
    for (auto _ : state) {
        const QByteArray bytes = readAll(fx.path);
        benchmark::DoNotOptimize(iconvAll(bytes, "UTF-16LE", "CP932", bytes.size() * 2).size());
    }
    state.SetBytesProcessed(state.iterations() * fx.bytes.size());
}

void BM_Floor_IconvWrite(benchmark::State& state)
{
    Fixture& fx = fixture();
    // The file is converted to UTF-16 once, outside the timer; the loop times the conversion back
    // to CP932 plus the replacing write.
    const QByteArray utf16 = iconvAll(fx.bytes, "UTF-16LE", "CP932", fx.bytes.size() * 2);
    const QString out = fx.dir.filePath("floor.ini");
    for (auto _ : state)
        writeReplace(out, iconvAll(utf16, "CP932", "UTF-16LE", utf16.size()));
    state.SetBytesProcessed(state.iterations() * fx.bytes.size());
}

void BM_Floor_Write(benchmark::State& state)
{
    Fixture& fx = fixture();
    const QString out = fx.dir.filePath("floor.ini");
    for (auto _ : state)
        writeReplace(out, fx.bytes);
    state.SetBytesProcessed(state.iterations() * fx.bytes.size());
}

void BM_Baseline_ReadDecode(benchmark::State& state)
{
    Fixture& fx = fixture();
    for (auto _ : state) {
        QFile f(fx.path);
        f.open(QIODevice::ReadOnly);
        QStringDecoder dec("windows-31j", QStringConverter::Flag::Stateless);
        QString text = dec.decode(f.readAll());
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * fx.bytes.size());
}

void BM_Load(benchmark::State& state)
{
    Fixture& fx = fixture();
    for (auto _ : state) {
        ClassPref3 pref;
        CatalogueFile::Of(pref); // "DATA" read into records, as the program reads it
        bool ok = pref.Load(fx.path);
        benchmark::DoNotOptimize(ok);
        // The check is kept out of the timing.
        state.PauseTiming();
        if (!ok || pref.GetText("DATA", "Count") != QString::number(kRecords))
            state.SkipWithError("load failed");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * fx.bytes.size());
}

// sync chooses whether the file is fsynced after it is flushed; the benchmark runs both ways
// through its Arg 0 and 1.
void encodeAndWrite(const QString& text, const QString& path, bool sync)
{
    QStringEncoder enc("windows-31j", QStringConverter::Flag::Stateless);
    const QByteArray bytes = enc.encode(text);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.flush();
    if (sync) ::fsync(f.handle());
}

void BM_Baseline_EncodeWrite(benchmark::State& state)
{
    Fixture& fx = fixture();
    // The text is decoded once, outside the loop, so only encoding and writing are timed.
    QStringDecoder dec("windows-31j");
    const QString text = dec.decode(fx.bytes);
    const QString out = fx.dir.filePath("baseline.ini");
    const bool sync = state.range(0) != 0;
    for (auto _ : state)
        encodeAndWrite(text, out, sync);
    state.SetBytesProcessed(state.iterations() * fx.bytes.size());
}

void BM_Save(benchmark::State& state)
{
    Fixture& fx = fixture();
    // Loaded once; each iteration saves the same content again to saved.ini.
    ClassPref3 pref;
    pref.Load(fx.path);
    const QString out = fx.dir.filePath("saved.ini");
    for (auto _ : state) {
        if (!pref.SaveTmp(out)) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * fx.bytes.size());
}

void BM_LookUpEveryRecord(benchmark::State& state)
{
    Fixture& fx = fixture();
    ClassPref3 pref;
    pref.Load(fx.path);
    // Keys are built before the loop, so only the lookups are timed.
    QStringList keys;
    for (int i = 0; i < kRecords; ++i)
        keys.append(QString::number(i));
    for (auto _ : state) {
        qsizetype total = 0;
        for (const QString& key : keys)
            total += pref.GetText(QStringLiteral("DATA"), key).size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// The catalogue's own save: the section removed, then every record stored again.
void BM_RewriteDataSection(benchmark::State& state)
{
    Fixture& fx = fixture();
    ClassPref3 pref;
    pref.Load(fx.path);
    // The values are read out once, so each iteration only removes the section and stores all
    // 100,000 again, plus Count.
    QStringList values;
    for (int i = 0; i < kRecords; ++i)
        values.append(pref.GetText("DATA", QString::number(i)));
    for (auto _ : state) {
        pref.RemoveSection(QStringLiteral("DATA"));
        for (int i = 0; i < kRecords; ++i)
            pref.SaveSetting(QStringLiteral("DATA"), QString::number(i), values[i]);
        pref.SaveSetting(QStringLiteral("DATA"), QStringLiteral("Count"), QString::number(kRecords));
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_ToBytes(benchmark::State& state)
{
    Fixture& fx = fixture();
    ClassPref3 pref;
    pref.Load(fx.path);
    for (auto _ : state)
        benchmark::DoNotOptimize(pref.ToBytes().size());
    state.SetBytesProcessed(state.iterations() * fx.bytes.size());
}

// The start: the data file loaded into the program's store and its records read.
void BM_StartLoadAndRead(benchmark::State& state)
{
    Fixture& fx = fixture();
    // Registers the DATA reading with the shared store once, before the loads, as BM_Load does
    // before Load.
    CatalogueFile::Of(AppPref());
    for (auto _ : state) {
        Catalogue cat;
        AppPref().Load(fx.path);
        cat.ReadDataSection();
        if (cat.ffList().Count() != kRecords) state.SkipWithError("records lost");
    }
    // Clears the shared store, so the next benchmark starts from an empty one.
    AppPref().ClearData();
    state.SetBytesProcessed(state.iterations() * fx.bytes.size());
}

void BM_ReadDataSection(benchmark::State& state)
{
    Fixture& fx = fixture();
    AppPref().Load(fx.path);
    for (auto _ : state) {
        // A new catalogue in each iteration, so records do not pile up across iterations.
        Catalogue cat;
        cat.ReadDataSection();
        benchmark::DoNotOptimize(cat.ffList().Count());
    }
    AppPref().ClearData();
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_WriteDataSection(benchmark::State& state)
{
    Fixture& fx = fixture();
    AppPref().Load(fx.path);
    Catalogue cat;
    cat.ReadDataSection();
    for (auto _ : state)
        cat.WriteDataSection(true);
    AppPref().ClearData();
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// The close: the records stored again and the data file written.
void BM_CloseWriteAndSave(benchmark::State& state)
{
    Fixture& fx = fixture();
    AppPref().Load(fx.path);
    Catalogue cat;
    cat.ReadDataSection();
    const QString out = fx.dir.filePath("closed.ini");
    for (auto _ : state) {
        cat.WriteDataSection(true);
        if (!AppPref().SaveTmp(out)) state.SkipWithError("save failed");
    }
    // The file saved after writing the records back must equal the fixture byte for byte, so the
    // load, write and save round trip loses nothing.
    if (readAll(out) != fx.bytes) state.SkipWithError("the saved file differs from the loaded one");
    AppPref().ClearData();
    state.SetBytesProcessed(state.iterations() * fx.bytes.size());
}

} // namespace

BENCHMARK(BM_Floor_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_ReadIconv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_IconvWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_ReadDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);
// Runs once without fsync (0) and once with it (1), labelled "fsync".
BENCHMARK(BM_Baseline_EncodeWrite)->Arg(0)->Arg(1)->ArgName("fsync")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookUpEveryRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RewriteDataSection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartLoadAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDataSection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteDataSection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloseWriteAndSave)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
