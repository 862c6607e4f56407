#include "foundation/classpref3.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

namespace {

constexpr int kRecords = 100000;

// A "DATA" section as the catalogue writes it: about 100 bytes per record in CP932.
QByteArray makeDataFile()
{
    QString text = QStringLiteral("\r\n[Setting]\r\nLoadRate=1\r\n\r\n[DATA]\r\n");
    for (int i = 0; i < kRecords; ++i) {
        text += QString::number(i);
        text += QStringLiteral("=D:\\Video\\録画,\"ドキュメント番組 第%1回.mpg\",2026/12/13 21:%2:00,未再生,"
                               "00:30,[011] ＮＨＫ総合,%3\r\n")
                    .arg(i % 500)
                    .arg(i % 60, 2, 10, QChar(u'0'))
                    .arg(1000000000LL + i);
    }
    text += QStringLiteral("Count=%1\r\n").arg(kRecords);
    QStringEncoder enc("windows-31j");
    return enc.encode(text);
}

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
        bool ok = pref.Load(fx.path);
        benchmark::DoNotOptimize(ok);
        state.PauseTiming();
        if (!ok || pref.GetText("DATA", "Count") != QString::number(kRecords))
            state.SkipWithError("load failed");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * fx.bytes.size());
}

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

} // namespace

BENCHMARK(BM_Baseline_ReadDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_EncodeWrite)->Arg(0)->Arg(1)->ArgName("fsync")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookUpEveryRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RewriteDataSection)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
