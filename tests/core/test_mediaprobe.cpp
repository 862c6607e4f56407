// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/celltexts.h"
#include "foundation/vbdate.h"
#include "media/mediaprobe.h"
#include "mpegfixture.h"
#include "testdir.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <atomic>
#include <cmath>
#include <thread>

#include <sys/stat.h>

namespace {

// The streams are made once for all tests of this file.
class MediaProbe : public ::testing::Test
{
  protected:
    // Runs once before the suite's first test. s_made is true only if all three streams, of 59 s,
    // 190 s and 61 min, were written. Every test shares s_dir, and TearDownTestSuite frees it.
    static void SetUpTestSuite()
    {
        s_dir = new TestDir;
        s_made = MpegFixture::Make(s_dir->filePath(QStringLiteral("0m59.mpg")), 59) &&
                 MpegFixture::Make(s_dir->filePath(QStringLiteral("3m10.mpg")), 190) &&
                 MpegFixture::Make(s_dir->filePath(QStringLiteral("61m.mpg")), 61 * 60);
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        // Each fixture test is skipped, not failed, when the streams could not be made.
        if (!s_made) GTEST_SKIP() << "the ffmpeg command is needed to make the streams";
    }
    static QString Fixture(const char* name) { return s_dir->filePath(QString::fromLatin1(name)); }
    static QByteArray Bytes(const char* name)
    {
        // An unopenable file gives an empty array, so ProbeMemory then gets zero bytes rather than
        // a fault.
        QFile f(Fixture(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static TestDir* s_dir;
    static bool s_made;
};
TestDir* MediaProbe::s_dir = nullptr;
bool MediaProbe::s_made = false;

TEST(DurationFromSeconds, RoundsToTheMinuteWithinADay)
{
    struct Case
    {
        double seconds;
        const char* normal;
        const char* compact;
    };
    // Lengths round to the nearest minute. 89.9 s is 1.498 min, giving 1. 90 s is exactly 1.5,
    // giving 2. 3659 s is 60.98, giving 61, shown as "1時間01分". A positive length never shows under
    // 1 minute. Zero, negative, NaN and infinity give "不明". 1e12 s shows as 23時間59分.
    const Case cases[] = {
        {0, "不明", "不明"},
        {-5, "不明", "不明"},
        {std::nan(""), "不明", "不明"},
        {INFINITY, "不明", "不明"},
        {0.04, "1分", "1M"}, // any duration is at least a minute
        {89.9, "1分", "1M"},
        {90, "2分", "2M"}, // halves go up
        {59 * 60 + 29, "59分", "59M"},
        {3600, "1時間", "1H"},
        {3659, "1時間01分", "1H 01M"},
        {1e12, "23時間59分", "23H 59M"}, // the stored form is a time of day
    };
    for (const Case& c : cases) {
        const VbDate d = media::DurationFromSeconds(c.seconds);
        EXPECT_EQ(LengthText(d, false), QString::fromUtf8(c.normal)) << c.seconds;
        EXPECT_EQ(LengthText(d, true), QString::fromUtf8(c.compact)) << c.seconds;
    }
}

TEST_F(MediaProbe, RealStreamsGiveTheirLengths)
{
    struct Case
    {
        const char* file;
        const char* normal;
    };
    // The 190 s stream is 3.17 min and rounds down to 3. The 59 s stream rounds up to 1.
    for (const Case& c : {Case{"0m59.mpg", "1分"}, Case{"3m10.mpg", "3分"}, Case{"61m.mpg", "1時間01分"}}) {
        const media::Probe p = media::ProbeFile(Fixture(c.file));
        EXPECT_EQ(LengthText(media::DurationFromSeconds(p.seconds), false), QString::fromUtf8(c.normal))
            << c.file;
        EXPECT_GT(p.bytesRead, 0);
        // The same bytes in memory say the same.
        const QByteArray bytes = Bytes(c.file);
        // The file's bytes given from memory must yield exactly the same seconds as reading the
        // file.
        const media::Probe m =
            media::ProbeMemory(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
        EXPECT_DOUBLE_EQ(m.seconds, p.seconds) << c.file;
    }
}

TEST_F(MediaProbe, AnHourIsLearnedWithoutReadingItAll)
{
    const media::Probe p = media::ProbeFile(Fixture("61m.mpg"));
    ASSERT_GT(p.seconds, 0);
    // Fewer bytes read than the file holds shows the length was found without a full read.
    EXPECT_LT(p.bytesRead, QFileInfo(Fixture("61m.mpg")).size());
}

TEST_F(MediaProbe, BadInputGivesNothingAndNeverWaits)
{
    TestDir dir;
    const QByteArray good = Bytes("3m10.mpg");
    // 200000 pseudo-random bytes from fixed seed 21, so every run tries the same garbage.
    QByteArray random(200000, Qt::Uninitialized);
    QRandomGenerator gen(21);
    for (char& c : random)
        c = char(gen.bounded(256));
    const QString fifo = dir.filePath(QStringLiteral("pipe.mpg"));
    // A FIFO with no writer blocks a reader that opens it. So this path checks that ProbeFile and
    // GrabFrame return instead of waiting.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString paths[] = {
        dir.createFile(QStringLiteral("empty.mpg")),
        dir.createFile(QStringLiteral("cut.mpg"), good.left(100)),
        dir.createFile(QStringLiteral("random.mpg"), random),
        fifo,
        dir.mkdir(QStringLiteral("folder.mpg")),
        dir.filePath(QStringLiteral("absent.mpg")),
        QString(),
    };
    // Each path must give 0 seconds and a null frame within 5 s. The paths are an empty file, a
    // 100-byte cut, random bytes, a FIFO, a folder named like a stream, an absent file and an
    // empty path.
    for (const QString& path : paths) {
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(media::ProbeFile(path).seconds, 0) << qPrintable(path);
        EXPECT_TRUE(media::GrabFrame(path, 256).isNull()) << qPrintable(path);
        EXPECT_LT(t.elapsed(), 5000) << qPrintable(path);
    }
    EXPECT_EQ(media::ProbeMemory(nullptr, 0).seconds, 0);

    // A gigabyte without a packet after its first few is not searched to its end; what the
    // few say is all it says.
    const QString zeros = dir.createFile(QStringLiteral("zeros.mpg"), good.left(4096));
    // Grows the 4096 good bytes to 1 GiB, the rest reading as zeros. The probe must stop before 16
    // MiB and report under 10 s.
    ASSERT_TRUE(QFile::resize(zeros, qint64(1) << 30));
    const media::Probe p = media::ProbeFile(zeros);
    EXPECT_LT(p.seconds, 10);
    EXPECT_LT(p.bytesRead, 16 << 20);
}

TEST_F(MediaProbe, RemovedOrShrunkWhileReadIsNoFault)
{
    TestDir dir;
    const QByteArray good = Bytes("61m.mpg");
    // Another thread changes the file while ProbeFile reads it, so the change can land at any
    // point. Even rounds cut it to 5000 bytes and odd rounds delete it.
    for (int round = 0; round < 4; ++round) {
        const QString path = dir.createFile(QStringLiteral("going.mpg"), good);
        std::atomic<bool> done{false};
        std::thread other([&] {
            if (round % 2)
                QFile::remove(path);
            else
                QFile::resize(path, 5000);
            done = true;
        });
        // The later bound of 3700 s sits just above the stream's 3660 s. A result read from a
        // half-changed file must still stay within it.
        const media::Probe p = media::ProbeFile(path);
        other.join();
        // Whatever was read before the change, never a fault and never a wild length.
        EXPECT_LE(p.seconds, 3700);
    }
}

TEST_F(MediaProbe, DeadlineAndCancelStopTheRead)
{
    std::atomic<bool> cancel{true};
    // The cancel flag is already set, so ProbeFile and GrabFrame must give nothing. The third call
    // shows that a first field of 0 with no flag also ends the read with nothing.
    EXPECT_EQ(media::ProbeFile(Fixture("61m.mpg"), {10000, &cancel}).seconds, 0);
    EXPECT_TRUE(media::GrabFrame(Fixture("61m.mpg"), 256, {10000, &cancel}).isNull());
    EXPECT_EQ(media::ProbeFile(Fixture("61m.mpg"), {0, nullptr}).seconds, 0);
}

TEST_F(MediaProbe, PictureIsTakenATenthIn)
{
    const media::Frame f = media::GrabFrame(Fixture("3m10.mpg"), 256);
    ASSERT_FALSE(f.isNull());
    // The frame is 256 by 192 pixels. Its stride of 768 is 256 pixels times 3 bytes, so rgb holds
    // stride*height bytes with no padding.
    EXPECT_EQ(f.width, 256);
    EXPECT_EQ(f.height, 192);
    EXPECT_EQ(f.stride, 768);
    EXPECT_EQ(f.rgb.size(), 768 * 192);
    // f.seconds must lie within 2 of the stream's 190-second length.
    EXPECT_NEAR(f.seconds, 190, 2);
    // Not one flat colour: the test picture has bars.
    int distinct = 0;
    // Steps one 3-byte pixel at a time from the second pixel, comparing each pixel's first byte
    // with the first pixel's. Over 1000 differing shows a real picture.
    for (int i = 3; i < f.rgb.size(); i += 3)
        if (f.rgb[i] != f.rgb[0]) ++distinct;
    EXPECT_GT(distinct, 1000);
}

} // namespace
