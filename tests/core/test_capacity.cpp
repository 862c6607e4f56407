// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue_fixture.h"

#include "foundation/filesize.h"

TEST(CapacityEstimates, TimeLeftAtEachRate)
{
    // Each time is free bytes over bytes per minute: 39,180,000,000 / 39,180,000 is 1000 minutes,
    // or 16 hours 40.
    const qint64 free = 39180000000LL;
    // Bits per second become bytes per minute: 5,224,000 × 60 / 8 = 39,180,000; BytesPerMinute(1)
    // below is 60 / 8 = 7.5.
    const double current = Catalogue::BytesPerMinute(5000000 + 224000);
    EXPECT_EQ(current, 39180000);
    EXPECT_EQ(Catalogue::TimeLeft(free, current), "16時間40分");
    // 39,180,000,000 / 61,680,000 is about 635.2 minutes, 10 hours 35; at 10,305,000 it is about
    // 3802 minutes, 63 hours 22.
    EXPECT_EQ(Catalogue::TimeLeft(free, 61680000), "10時間35分");
    EXPECT_EQ(Catalogue::TimeLeft(free, 10305000), "63時間22分");
    // No free space still gives hours and two-digit minutes.
    EXPECT_EQ(Catalogue::TimeLeft(0, 61680000), "0時間00分");
    // Hours cut off, minutes rounded on their own: 1 hour 59.6 minutes.
    EXPECT_EQ(Catalogue::TimeLeft(qint64(119.6 * 1000), 1000), "1時間00分");
    EXPECT_EQ(Catalogue::BytesPerMinute(1374000), 10305000);
    EXPECT_EQ(Catalogue::BytesPerMinute(1), 7.5);
}

TEST(CapacityEstimates, ShadeColorShiftsEachComponentUnclamped)
{
    // 0xE0 − 24 = 0xC8 in each byte.
    EXPECT_EQ(ShadeColor(0xE0E0E0, -24), 0xC8C8C8);
    // 0x10 − 24 is −8: there is no clamping at 0, so the negative parts carry into the higher
    // components of the sum.
    EXPECT_EQ(ShadeColor(0x102030, -24), ((0x10 - 24) * 65536) + ((0x20 - 24) * 256) + (0x30 - 24));
}

class CapacityTest : public CatalogueTest
{
  protected:
    // The last view CapacityChanged delivered; calls counts the views.
    CapacityView shown;
    int calls = 0;

    void SetUp() override
    {
        CatalogueTest::SetUp();
        QObject::connect(&cat, &Catalogue::CapacityChanged, [this](const CapacityView& v) {
            shown = v;
            ++calls;
        });
    }

    void Recorder(int mode, int quality, int video, int audio, int videoCd, const QString& extra = {})
    {
        // Each value is written as an 8-digit hex dword under the recorder's settings key, after
        // the base registry keys, and extra follows it.
        WriteRegistry(QStringLiteral(
                          "[HKEY_CURRENT_"
                          "USER\\Software\\Canopus\\MEDIACRUISE\\Settings\\dll\\Video\\Recorder\\CMCMTV]\r\n"
                          "\"V_CodingMode\"=dword:%1\r\n\"TimeShift Quality\"=dword:%2\r\n"
                          "\"Bitrate\"=dword:%3\r\n\"AudioBitrate\"=dword:%4\r\n\"VideoCDMode\"=dword:%5\r\n")
                          .arg(mode, 8, 16, QChar(u'0'))
                          .arg(quality, 8, 16, QChar(u'0'))
                          .arg(video, 8, 16, QChar(u'0'))
                          .arg(audio, 8, 16, QChar(u'0'))
                          .arg(videoCd, 8, 16, QChar(u'0')) +
                      extra);
    }
};

TEST_F(CapacityTest, RowNamesAndAmountsOfTheRecordingDrive)
{
    // Each case gives the coding mode, quality, video and audio bitrates and VideoCD flag, then
    // the three row names expected.
    const struct
    {
        int mode, quality, video, audio, videoCd;
        const char* rows[3];
    } cases[] = {
        {2, 1, 5000000, 224000, 0, {"普通(MPEG2)", "高画質", "VideoCD"}},
        {2, 0, 8000000, 224000, 0, {"高画質", "普通", "VideoCD"}},
        {2, 5, 3500000, 224000, 1, {"3.5Mbps", "高画質", "1/4解像度"}},
        {1, 0, 1152000, 224000, 0, {"MPEG1 1.152Mbps", "普通", "VideoCD"}},
        {1, 0, 1152000, 224000, 1, {"VideoCD", "普通", "1/4解像度"}},
        {0, 3, 0, 0, 0, {"VideoCD", "普通", "VideoCD"}}, // unknown mode keeps the name it had
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows[0]);
        Recorder(c.mode, c.quality, c.video, c.audio, c.videoCd);
        // The cases run in order on one catalogue, so the last case sees the name the case before
        // it left.
        cat.UpdateAll(false);
        EXPECT_EQ(shown.Heading, "録画時間の目安 (D:ドライブ)");
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(shown.RowNames[i], QString::fromUtf8(c.rows[i])) << i;
        EXPECT_TRUE(shown.DrawBar);
        EXPECT_GT(cat.DiskTotal, 0);
        // Row 2 shows the drive's free space and row 1 shows "- ", as no reservation file exists
        // here.
        EXPECT_EQ(shown.Amounts[2], FormatSize(cat.DiskFree));
        EXPECT_EQ(shown.Amounts[1], "- ");
        EXPECT_TRUE(shown.Times[0].endsWith("分"));
    }
}

TEST_F(CapacityTest, HeadingAndQualityShownBeforeTheSearch)
{
    Recording("a.mpg", 10, At(2024, 1, 5, 21, 0));
    Recorder(2, 3, 2000000, 224000, 0);
    QList<CapacityView> views;
    QList<int> rowsThen;
    QObject::connect(&cat, &Catalogue::CapacityChanged, [&](const CapacityView& v) {
        // Each view is kept with the number of rows the sink held when it came, to show whether it
        // came before or after the search.
        views.append(v);
        rowsThen.append(int(sink.rows.size()));
    });
    cat.UpdateAll(false);
    ASSERT_EQ(views.size(), 2);
    // The first view arrives before the one recording is listed, and the second after it.
    EXPECT_EQ(rowsThen, (QList<int>{0, 1}));
    EXPECT_EQ(views[0].Heading, "録画時間の目安 (D:ドライブ)");
    EXPECT_EQ(views[0].RowNames[0], "1/4解像度");
    EXPECT_FALSE(views[0].DrawBar) << "the bar waits for the figures";
    EXPECT_TRUE(views[0].Times[0].isEmpty());
    EXPECT_TRUE(views[1].DrawBar);
}

TEST_F(CapacityTest, RowNamesStayBesideUnknownFiguresOfADriveWithoutCapacity)
{
    // The recording folder on a drive that reports no capacity.
    const QString onNoDrive =
        QStringLiteral("[HKEY_CURRENT_USER\\Software\\Canopus\\MTV1000\\TVRUTIL\\Scheduler]\r\n"
                       "\"directory\"=\"Q:\\\\Rec\"\r\n");
    const struct
    {
        int quality, videoCd;
        const char* rows[2];
    } cases[] = {
        {1, 0, {"高画質", "VideoCD"}},
        {0, 1, {"普通", "1/4解像度"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows[0]);
        Recorder(2, c.quality, 5000000, 224000, c.videoCd, onNoDrive);
        // Reset for each case, so the ASSERT_GT checks that this refresh itself sent a view.
        calls = 0;
        cat.UpdateAll(false);
        ASSERT_GT(calls, 0);
        EXPECT_EQ(cat.DiskTotal, 0);
        // Rows 1 and 2 still take their names from the recorder settings, though every time is
        // unknown.
        EXPECT_EQ(shown.RowNames[1], QString::fromUtf8(c.rows[0]));
        EXPECT_EQ(shown.RowNames[2], QString::fromUtf8(c.rows[1]));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(shown.Times[i], "不明") << i;
    }
}

TEST_F(CapacityTest, ReservedAmountAndUnknownDrive)
{
    // One reservation: 90 minutes at 8,000,000 + 224,000 bits per second is 61,680,000 bytes per
    // minute, × 90 = 5,551,200,000 bytes.
    dir.createFile(
        "d/MTV/Schedule/_$000000.pra",
        Cp932("[TV]\r\nDuration=90\r\n[VIDEO]\r\nBitrate=8000000\r\n[AUDIO]\r\nBitrate=224000\r\n"));
    cat.UpdateAll(false);
    EXPECT_EQ(shown.Amounts[1], FormatSize(5551200000LL));
    // The bar's reserved part is that amount over the drive's total size.
    EXPECT_DOUBLE_EQ(shown.ReservedFraction, 5551200000.0 / double(cat.DiskTotal));

    // The recording folder on a drive that does not exist.
    WriteRegistry(QStringLiteral("[HKEY_CURRENT_USER\\Software\\Canopus\\MTV1000\\TVRUTIL\\Scheduler]\r\n"
                                 "\"directory\"=\"Q:\\\\Rec\"\r\n"));
    // Kept to check that losing the drive leaves the row names as they were.
    const QString rowBefore = shown.RowNames[1];
    cat.UpdateAll(false);
    EXPECT_EQ(cat.DiskTotal, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(shown.Amounts[i], "不明");
        EXPECT_EQ(shown.Times[i], "不明");
    }
    EXPECT_FALSE(shown.DrawBar);
    EXPECT_EQ(shown.RowNames[1], rowBefore);
    EXPECT_EQ(shown.Heading, "録画時間の目安 (Q:ドライブ)");

    // A path on the unknown drive shows "- " for free and total, and "不明" for the reserved amount.
    cat.ShowDriveSpace("Q:\\Nowhere");
    EXPECT_EQ(shown.Amounts[0], "- ");
    EXPECT_EQ(shown.Amounts[1], "不明");
    EXPECT_EQ(shown.Amounts[2], "- ");
    // Showing D: fills its free amount but leaves the times of the last refresh unknown.
    cat.ShowDriveSpace("D:\\");
    EXPECT_EQ(shown.Amounts[2], FormatSize(cat.DiskFree));
    EXPECT_EQ(shown.Times[0], "不明");
}
