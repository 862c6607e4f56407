// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue_fixture.h"

#include "catalogue/reservationreader.h"

#include <QRandomGenerator>

namespace {

// Builds a reservation file in code page 932 with CR LF lines. It has [TV], [VIDEO] and [AUDIO]
// sections, and the rates are given in bits per second.
QByteArray Pra(const QString& title, const QString& minutes, const QString& video, const QString& audio,
               const QString& channel = QStringLiteral("[1] CHU"))
{
    return Cp932("[TV]\r\nProgramTitle=" + title + "\r\nDuration=" + minutes + "\r\nChannelName=" + channel +
                 "\r\n[VIDEO]\r\nBitrate=" + video + "\r\n[AUDIO]\r\nBitrate=" + audio + "\r\n");
}

} // namespace

class ReservationTest : public CatalogueTest
{
  protected:
    // The name is "_$" plus a six-digit number, so 3 becomes _$000003.pra.
    void Pra(int number, const QByteArray& bytes)
    {
        dir.createFile(QStringLiteral("d/MTV/Schedule/_$%1.pra").arg(number, 6, 10, QChar(u'0')), bytes);
    }

    // Returns how many pauses of length rate * 10 were recorded during one read.
    int Probes(int rate)
    {
        sleeps.clear();
        cat.LoadRate = rate;
        cat.ReadReservations();
        return sleeps.value(rate * 10);
    }
};

// Only six-digit "_$" names are read. Items come in number order even with 1 missing.
TEST_F(ReservationTest, NumbersWithGapsInNumberOrder)
{
    Pra(3, ::Pra("three", "90", "8000000", "224000"));
    Pra(0, ::Pra("zero", "60", "6000000", "224000"));
    Pra(2, ::Pra("two", "1", "7", "1", "[2] x"));
    dir.createFile("d/MTV/Schedule/_$abc.pra", "[TV]\r\nDuration=5\r\n"); // not numbered: not read
    dir.createFile("d/MTV/Schedule/_$0000001.pra", "[TV]\r\nDuration=5\r\n");
    dir.createFile("d/MTV/Schedule/x000001.pra", "[TV]\r\nDuration=5\r\n");

    EXPECT_EQ(Probes(4), 4); // 0, 1, 2 and 3, as the recorder's loop would
    ASSERT_EQ(cat.ReserveList.Count(), 3);
    EXPECT_EQ(cat.ReserveList.Items[0].Title, "zero");
    // (6000000 + 224000) / 8 = 778000 bytes a second, times 3600 seconds.
    EXPECT_EQ(cat.ReserveList.Items[0].Size, 2800800000LL);
    EXPECT_EQ(cat.ReserveList.Items[0].Duration, TimeSerial(1, 0));
    EXPECT_EQ(cat.ReserveList.Items[1].Channel, "[2] x");
    EXPECT_EQ(cat.ReserveList.Items[1].Size, 60); // (1 + 7) / 8 = 1 byte a second
    // (8000000 + 224000) / 8 = 1028000, times 5400 seconds.
    EXPECT_EQ(cat.ReserveList.Items[2].Size, 5551200000LL);
    EXPECT_EQ(cat.ReserveList.TotalSize, 2800800000LL + 60 + 5551200000LL);
    EXPECT_TRUE(cat.ReserveList.Items[2].FileName.isEmpty());

    EXPECT_EQ(Probes(3), 0); // no pause below 4
}

// An empty folder still takes one probe.
TEST_F(ReservationTest, NoFilesMeansOneProbe)
{
    EXPECT_EQ(Probes(4), 1);
    EXPECT_EQ(cat.ReserveList.Count(), 0);
    EXPECT_EQ(cat.ReserveList.TotalSize, 0);
}

// Bytes = round-half-to-even((audio + video) / 8) * minutes * 60. For example, 20 / 8 = 2.5 rounds
// to 2, and 2 * 60 = 120.
TEST_F(ReservationTest, ByteRatesRoundHalfToEven)
{
    const struct
    {
        qint64 minutes;
        double audio, video;
        qint64 bytes;
    } cases[] = {
        {60, 224000, 6000000, 2800800000LL}, // the recorder's example
        {1, 4, 0, 0},                        // 0.5 byte a second rounds to 0
        {1, 12, 0, 120},                     // 1.5 rounds to 2
        {1, 20, 0, 120},                     // 2.5 rounds to 2
        {-10, 0, 800, -60000},
        {32767, 0, 2147483647.0, 32767LL * 268435456LL * 60LL}, // no 32-bit overflow
    };
    for (const auto& c : cases) {
        qint64 bytes = -1;
        ASSERT_TRUE(ReservationReader::ReservedBytes(c.minutes, c.audio, c.video, bytes));
        EXPECT_EQ(bytes, c.bytes) << c.minutes << " " << c.audio << " " << c.video;
    }
    qint64 bytes = 0;
    // Returns false when the product does not fit in 64 bits.
    EXPECT_FALSE(ReservationReader::ReservedBytes(2147483647, 1e18, 0, bytes));
}

// SearchFiles(false) rereads only when the folder changed, and reparses only files that changed.
TEST_F(ReservationTest, RereadOnlyWhenTheFolderChangedAndParseOnlyChangedFiles)
{
    Pra(0, ::Pra("zero", "60", "6000000", "224000"));
    Pra(1, ::Pra("one", "30", "6000000", "224000"));
    cat.LoadRate = 1;
    cat.SearchFiles(false);
    EXPECT_EQ(cat.Counters().reservationFilesParsed, 2);
    cat.SearchFiles(false);
    cat.SearchFiles(true); // forced: read, but nothing is parsed again
    EXPECT_EQ(cat.Counters().reservationFilesParsed, 2);
    EXPECT_EQ(cat.ReserveList.Count(), 2);

    QFile::remove(dir.filePath("d/MTV/Schedule/_$000000.pra"));
    cat.SearchFiles(true);
    ASSERT_EQ(cat.ReserveList.Count(), 1);
    EXPECT_EQ(cat.ReserveList.Items[0].Title, "one");
    // 778000 bytes a second * 1800 seconds for the file that remains.
    EXPECT_EQ(cat.ReserveList.TotalSize, 1400400000LL);
}

// Every third file also starts with out-of-range numbers. The 2 MiB file of '[' has the highest
// number, so it is item 12 and must come out with size 0.
TEST_F(ReservationTest, AnyBytesGiveARecordAndNoHang)
{
    QRandomGenerator rng(99);
    for (int i = 0; i < 12; ++i) {
        QByteArray bytes(rng.bounded(1, 3000), '\0');
        for (char& c : bytes)
            c = char(rng.bounded(256));
        if (i % 3 == 0)
            bytes.prepend("[TV]\r\nDuration=99999999999999999999\r\n[VIDEO]\r\nBitrate=1e300\r\n[AUDIO]"
                          "\r\nBitrate=-1e308\r\n");
        Pra(i, bytes);
    }
    Pra(20, QByteArray(2 * 1024 * 1024, '['));
    cat.ReadReservations();
    EXPECT_EQ(cat.ReserveList.Count(), 13);
    EXPECT_EQ(cat.ReserveList.Items[12].Size, 0);
}
