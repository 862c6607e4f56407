// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue_fixture.h"

#include "catalogue/reclogreader.h"
#include "platform/ownedthread.h"
#include "stallgate.h"

#include <QElapsedTimer>
#include <QMap>
#include <QThread>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <sys/stat.h>

namespace {

struct Found
{
    bool ok = false;
    VbDate duration = 0;
    QString channel;
};

} // namespace

class RecLogTest : public CatalogueTest
{
  protected:
    Found Look(const QString& name)
    {
        Found f;
        f.ok = cat.FindLogInfo(name, f.duration, f.channel);
        return f;
    }

    void ReadBoth()
    {
        cat.ReadRecLog("TVRMANBK.Log");
        cat.ReadRecLog("TVRMANRC.Log");
    }
};

TEST_F(RecLogTest, LaterEntryAndBackupLogWin)
{
    Recording("a.mpg", 1, At(2024, 1, 1, 1, 1));
    Recording("b.mpg", 1, At(2024, 1, 1, 1, 1));
    WriteLog("TVRMANRC.Log", Entry("20240105", "21", "00", "30", "[1] first", "D:\\Rec\\a.mpg") +
                                 Entry("20240106", "22", "15", "45", "[2] later", "D:\\Rec\\a.mpg") +
                                 Entry("20240107", "07", "05", "5", "[3] rc", "D:\\Rec\\b.mpg"));
    WriteLog("TVRMANBK.Log", Entry("20240107", "08", "00", "120", "[4] bk", "D:\\Rec\\b.mpg"));
    ReadBoth();

    const Found a = Look("a.mpg");
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.channel, "[2] later");
    EXPECT_EQ(a.duration, TimeSerial(0, 45));
    const Found b = Look("b.mpg");
    EXPECT_EQ(b.channel, "[4] bk");
    EXPECT_EQ(b.duration, TimeSerial(2, 0));
    EXPECT_FALSE(Look("A.MPG").ok); // names compare exactly
    EXPECT_FALSE(Look("c.mpg").ok);

    // The lookup order: the backup log newest first, then the record log newest first.
    ASSERT_EQ(cat.LogList().Count(), 4);
    EXPECT_EQ(cat.LogList().At(0).Channel, "[4] bk");
    EXPECT_EQ(cat.LogList().At(1).Channel, "[3] rc");
    EXPECT_EQ(cat.LogList().At(3).Channel, "[1] first");
    const RecLogReader::Entry& later = cat.LogList().At(2);
    EXPECT_EQ(later.FileDate, DateSerial(2024, 1, 6, 22, 15));
    EXPECT_EQ(later.FileName(), u"a.mpg");

    // Reading again does not grow the list.
    ReadBoth();
    cat.SearchFiles(false);
    cat.SearchFiles(false);
    EXPECT_EQ(cat.LogList().Count(), 4);
}

TEST_F(RecLogTest, EntriesAsRecognised)
{
    Recording("x.mpg", 1, At(2024, 1, 1, 1, 1));
    Recording("y.mpg", 1, At(2024, 1, 1, 1, 1));
    Recording("z.mpg", 1, At(2024, 1, 1, 1, 1));
    QString log;
    log += Entry("20240101", "01", "02", "10", "[5] five", "D:\\Rec\\x.mpg");
    // No "を録画します": the channel of the entry before carries over.
    log += "[ 予約処理を実行します ]\r\n20240102 録画開始時刻03時 04分 録画時間  20分間 nothing\r\n"
           "  録画ファイル -- D:\\Rec\\y.mpg\r\n  出力ファイル  -- D:\\Rec\\y.mpg\r\n";
    // Only a "-- " line: its path names the file and the fourth line is still consumed, so the
    // entry that begins there is not seen.
    log +=
        "[ 予約処理を実行します ]\r\n20240103 録画開始時刻03時 04分 録画時間   7分間 [6] six を録画します\r\n"
        "  録画ファイル -- D:\\Rec\\z.mpg\r\n[ 予約処理を実行します ]\r\n";
    log += "20240104 録画開始時刻03時 04分 録画時間  99分間 [7] lost を録画します\r\n";
    // No "分間": nothing added; the next line is read normally.
    log += "[ 予約処理を実行します ]\r\n20240105 録画開始 something\r\n";
    // An output file that does not exist: the entry names no file.
    log += Entry("20240106", "05", "06", "15", "[8] eight", "D:\\Rec\\gone.mpg");
    WriteLog("TVRMANRC.Log", log);
    ReadBoth();

    EXPECT_EQ(Look("x.mpg").channel, "[5] five");
    const Found y = Look("y.mpg");
    EXPECT_EQ(y.channel, "[5] five");
    EXPECT_EQ(y.duration, TimeSerial(0, 20));
    const Found z = Look("z.mpg");
    EXPECT_EQ(z.channel, "[6] six");
    EXPECT_EQ(z.duration, TimeSerial(0, 7));
    EXPECT_FALSE(Look("gone.mpg").ok);
    ASSERT_EQ(cat.LogList().Count(), 4);
    EXPECT_EQ(cat.LogList().At(0).Channel, "[8] eight");
    EXPECT_EQ(cat.LogList().At(0).FileDate, DateSerial(2024, 1, 6, 5, 6));

    // The file appears later: the same reading now names it.
    Recording("gone.mpg", 1, At(2024, 1, 1, 1, 1));
    EXPECT_EQ(Look("gone.mpg").channel, "[8] eight");
}

TEST_F(RecLogTest, TruncatedLogAddsNothing)
{
    Recording("a.mpg", 1, At(2024, 1, 1, 1, 1));
    Recording("b.mpg", 1, At(2024, 1, 1, 1, 1));
    const QString whole = Entry("20240105", "21", "00", "30", "[1] A", "D:\\Rec\\a.mpg");
    WriteLog("TVRMANRC.Log", whole + whole.left(whole.indexOf("  出力")));
    WriteLog("TVRMANBK.Log", Entry("20240105", "21", "00", "30", "[2] B", "D:\\Rec\\b.mpg"));
    ReadBoth();
    EXPECT_FALSE(Look("a.mpg").ok);
    EXPECT_TRUE(Look("b.mpg").ok);

    // Completed later: read again.
    WriteLog("TVRMANRC.Log", whole + whole);
    ReadBoth();
    EXPECT_TRUE(Look("a.mpg").ok);
}

TEST_F(RecLogTest, UnchangedLogsAreNotParsedAgain)
{
    Recording("a.mpg", 1, At(2024, 1, 1, 1, 1));
    WriteLog("TVRMANRC.Log", Entry("20240105", "21", "00", "30", "[1] A", "D:\\Rec\\a.mpg"));
    cat.LoadRate = 1;
    cat.SearchFiles(false);
    const qint64 parsed = cat.Counters().logsParsed;
    cat.SearchFiles(false);
    cat.SearchFiles(true);
    EXPECT_EQ(cat.Counters().logsParsed, parsed);
    WriteLog("TVRMANRC.Log", Entry("20240105", "21", "00", "30", "[1] AB", "D:\\Rec\\a.mpg"));
    cat.SearchFiles(false);
    EXPECT_EQ(cat.Counters().logsParsed, parsed + 1);
    EXPECT_EQ(Look("a.mpg").channel, "[1] AB");
}

TEST_F(RecLogTest, ALogReadAheadCountsOnlyWhileUnchanged)
{
    Recording("a.mpg", 1, At(2024, 1, 1, 1, 1));
    Recording("b.mpg", 1, At(2024, 1, 1, 1, 1));
    WriteLog("TVRMANRC.Log", Entry("20240105", "21", "00", "30", "[1] A", "D:\\Rec\\a.mpg"));
    WriteLog("TVRMANBK.Log", Entry("20240107", "08", "00", "120", "[4] bk", "D:\\Rec\\b.mpg"));
    cat.PrefetchLogs();
    cat.SearchFiles(false);
    EXPECT_EQ(cat.Counters().logsParsed, 2);
    // The new files learned from the logs that were still being read when the search began.
    QMap<QString, QString> channels;
    for (const VideoRec& rec : std::as_const(cat.ffList().Items))
        channels.insert(rec.FileName, rec.Channel);
    EXPECT_EQ(channels, (QMap<QString, QString>{{"a.mpg", "[1] A"}, {"b.mpg", "[4] bk"}}));
    EXPECT_EQ(Look("a.mpg").channel, "[1] A");
    EXPECT_EQ(Look("b.mpg").channel, "[4] bk");
    ASSERT_EQ(cat.LogList().Count(), 2);
    EXPECT_EQ(cat.LogList().At(0).Channel, "[4] bk");

    // Written to after the reading began: that reading is dropped and the log read again.
    cat.PrefetchLogs();
    WriteLog("TVRMANRC.Log", Entry("20240105", "21", "00", "30", "[1] AB", "D:\\Rec\\a.mpg"));
    cat.SearchFiles(false);
    EXPECT_EQ(cat.Counters().logsParsed, 3); // the unchanged backup log is not read again
    EXPECT_EQ(Look("a.mpg").channel, "[1] AB");
    EXPECT_EQ(Look("b.mpg").channel, "[4] bk");
}

// A log on a share that stops answering while it is read ahead.
TEST_F(RecLogTest, LogWhoseReadAheadDoesNotAnswerKeepsItsLastReading)
{
    using namespace std::chrono_literals;
    Recording("a.mpg", 1, At(2024, 1, 1, 1, 1));
    WriteLog("TVRMANRC.Log", Entry("20240105", "21", "00", "30", "[1] A", "D:\\Rec\\a.mpg"));
    cat.SearchFiles(false);
    ASSERT_EQ(Look("a.mpg").channel, "[1] A");

    const auto gate = StallGate::Make();
    cat.Logs().SetPatience(300ms);
    cat.Logs().SetParser([gate](const QString& host) {
        gate->Hold();
        return RecLogReader::Parse(host, {});
    });
    WriteLog("TVRMANRC.Log", Entry("20240105", "21", "00", "30", "[1] AB", "D:\\Rec\\a.mpg"));
    QElapsedTimer waited;
    waited.start();
    cat.SearchFiles(false);
    EXPECT_EQ(Look("a.mpg").channel, "[1] A");
    EXPECT_LT(waited.elapsed(), 3000);
    EXPECT_EQ(gate->Held(), 1);
    waited.restart();
    cat.SearchFiles(false);
    EXPECT_EQ(Look("a.mpg").channel, "[1] A");
    EXPECT_LT(waited.elapsed(), 250);
    EXPECT_EQ(gate->Held(), 1);

    gate->Open();
    for (int i = 0; i < 250 && Look("a.mpg").channel != "[1] AB"; ++i) {
        QThread::msleep(20);
        cat.SearchFiles(false);
    }
    EXPECT_EQ(Look("a.mpg").channel, "[1] AB");

    // A reader ends without waiting for a parse still held.
    const auto held = StallGate::Make();
    auto reader = std::make_unique<RecLogReader>();
    reader->SetParser([held](const QString&) {
        held->Hold();
        return RecLogReader::Parsed();
    });
    reader->Prefetch("D:\\Log\\TVRMANRC.Log");
    ASSERT_TRUE(held->WaitHeld(5s));
    waited.restart();
    reader.reset();
    EXPECT_LT(waited.elapsed(), 1000);
    held->Open();
    // The thread given up on ends once its parse is let go, and is joined.
    EXPECT_TRUE(platform::WaitForOwnedThreads(5s));
}

// Thousands of entries, so that lines, and CR LF pairs, fall across the reader's chunks; the
// line ends vary and some entries share a day, a channel or a Japanese name.
TEST_F(RecLogTest, LongLogReadsEveryEntry)
{
    const char* ends[] = {"\r\n", "\n", "\r"};
    QByteArray bytes;
    constexpr int Count = 3000;
    for (int i = 0; i < Count; ++i) {
        const QString end = QString::fromLatin1(ends[i % 3]);
        const QDate day = QDate(2024, 1, 1).addDays(i / 4);
        bytes +=
            Cp932(QString(i % 7, u'x') + end + "[ 予約処理を実行します ]" + end + day.toString("yyyyMMdd") +
                  QStringLiteral(" 録画開始時刻%1時 %2分 録画時間 %3分間 [%4] 局%4 を録画します")
                      .arg(i % 24, 2, 10, QChar(u'0'))
                      .arg(i % 60, 2, 10, QChar(u'0'))
                      .arg(i % 200, 3)
                      .arg(i % 5) +
                  end + QStringLiteral("  録画ファイル -- D:\\Rec\\番組%1.mpg").arg(i) + end +
                  QStringLiteral("  出力ファイル  -- D:\\Out\\出力%1.mpg").arg(i) + end);
    }
    const QString path = dir.createFile("long.log", bytes);
    qint64 lines = 0;
    const RecLogReader::Parsed parsed = RecLogReader::Parse(path, [&] { ++lines; });
    EXPECT_TRUE(parsed.Complete);
    EXPECT_EQ(lines, parsed.TopLines);
    ASSERT_EQ(parsed.Entries.size(), Count);
    for (int i = 0; i < Count; ++i) {
        const RecLogReader::Entry& e = parsed.Entries.at(i);
        const QDate day = QDate(2024, 1, 1).addDays(i / 4);
        ASSERT_EQ(e.FileDate, DateSerial(day.year(), day.month(), day.day(), i % 24, i % 60)) << i;
        ASSERT_EQ(e.Duration, TimeSerial(0, i % 200)) << i;
        ASSERT_EQ(e.Channel, QStringLiteral("[%1] 局%1").arg(i % 5)) << i;
        ASSERT_EQ(e.Path.toString(), QStringLiteral("D:\\Out\\出力%1.mpg").arg(i)) << i;
        ASSERT_EQ(e.FileName(), QStringLiteral("出力%1.mpg").arg(i)) << i;
    }
}

TEST_F(RecLogTest, FieldsAreReadAsNumbers)
{
    const struct
    {
        const char* text;
        double value;
    } cases[] = {
        {"  30", 30}, {"1 2", 12},  {"-5", -5},  {"", 0},   {"ab", 0},
        {"7x", 7},    {"1.5", 1.5}, {"2E1", 20}, {"3E", 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecLogReader::Val(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST_F(RecLogTest, AnyBytesEndInBoundedTime)
{
    Recording("a.mpg", 1, At(2024, 1, 1, 1, 1));
    QRandomGenerator rng(1234);
    QByteArray noise(300000, '\0');
    for (char& c : noise)
        c = char(rng.bounded(256));
    const QByteArray entry = Cp932(Entry("20240105", "21", "00", "30", "[1] A", "D:\\Rec\\a.mpg"));
    // A megabyte line without an end in the middle, then a real entry.
    const QByteArray hugeLine(3 * 1024 * 1024, 'x');
    dir.createFile("d/Log/TVRMANBK.Log", noise + "\r\n" + hugeLine + "\r\n" + entry);
    // Only markers: entries cut short, dates that are no dates.
    dir.createFile(
        "d/Log/TVRMANRC.Log",
        Cp932("[ 予約処理を実行します ]\r\n99999999 録画開始時刻99時 99分 録画時間 9E99分間 を録画します\r\n"
              "-- \r\n出力ファイル  -- \r\n[ 予約処理を実行します ]\r\n"));
    ReadBoth();
    const Found a = Look("a.mpg");
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.channel, "[1] A");

    for (int round = 0; round < 20; ++round) {
        QByteArray bytes(rng.bounded(1, 4000), '\0');
        for (char& c : bytes)
            c = char(rng.bounded(256));
        if (round % 2)
            bytes.insert(rng.bounded(bytes.size()),
                         Cp932("\r\n[ 予約処理を実行します ]\r\n20240101 録画開始"));
        dir.createFile("d/Log/TVRMANRC.Log", bytes);
        ReadBoth();
        VbDate d;
        QString ch;
        cat.FindLogInfo("a.mpg", d, ch);
    }
}

TEST_F(RecLogTest, APipeInPlaceOfALogIsNotOpened)
{
    const QByteArray fifo = QFile::encodeName(dir.filePath("d/Log/TVRMANRC.Log"));
    ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
    ReadBoth(); // would wait for a writer forever
    EXPECT_EQ(cat.LogList().Count(), 0);
}
