// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue_fixture.h"
#include "platform/cp932.h"

#include "catalogue/recordindex.h"

#include "catalogue/celltexts.h"
#include "foundation/filesize.h"
#include "foundation/helpers.h"
#include "platform/listingcache.h"
#include "stallgate.h"

#include <atomic>
#include <QElapsedTimer>
#include <QThread>

#include <sys/stat.h>
#include <time.h>

namespace {

// Builds a record with the defaults the expectations below lean on: played, 30 minutes long,
// channel "[12] CHU" and 2024/01/05 21:00:10 unless a date is given. A plain record therefore
// writes as "...,再生済み,00:30,[12] CHU,<size>".
VideoRec Rec(const QString& folder, const QString& name, qint64 size,
             VbDate date = DateSerial(2024, 1, 5, 21, 0, 10))
{
    VideoRec r;
    r.Folder = folder;
    r.FileName = name;
    r.FileDate = date;
    r.Status = StatusPlayed;
    r.Duration = TimeSerial(0, 30);
    r.Channel = QStringLiteral("[12] CHU");
    r.Size = size;
    return r;
}

// Compares names exactly and counts Missing records too. A file found again under a new record is
// then seen as two records of that name, the old Missing one and the new one.
int CountNamed(const RecList& list, const QString& name)
{
    int n = 0;
    for (const VideoRec& r : list.Items)
        n += r.FileName == name ? 1 : 0;
    return n;
}

} // namespace

TEST(CatalogueTitle, DerivedFromFileName)
{
    // Each case pairs a file name with the title taken from it. The title drops the extension and
    // a trailing number together with the separator next to it ("Show-3", "Show3-"). Separators
    // with no digit stay ("Show+-"), a digit inside the name stays ("x1a"), and a name of only
    // digits or with no extension gives "".
    const struct
    {
        const char* name;
        const char* title;
    } cases[] = {
        {"News01.mpg", "News"},
        {"News.mpg", "News"},
        {"5.mpg", ""},
        {"12.mpg", ""},
        {"ab+1.m2p", "ab"},
        {"a 1.mpg", "a"},
        {"x1a.mpg", "x1a"},
        {"noext", ""},
        {"a.b.12.mpg", "a.b."},
        {"Show-3.mpg", "Show"},
        {"Show3-.mpg", "Show"},
        {"Show3+.mpg", "Show"},
        {"Show3..mpg", "Show"},
        {"Show+-.mpg", "Show+-"},
        {"Show3x.mpg", "Show3x"},
    };
    // The name is streamed after the check, so a failure shows which case it was.
    for (const auto& c : cases)
        EXPECT_EQ(Catalogue::TitleOf(QString::fromUtf8(c.name)), QString::fromUtf8(c.title)) << c.name;
}

TEST(CatalogueCells, StatusAndLengthTexts)
{
    // Each length is given as minutes and seconds, with its normal and compact text. Zero reads as
    // unknown, and minutes after an hour are padded to two digits (61 gives "1時間01分"). Whole hours
    // drop the minutes, and seconds appear only in the case that has them.
    const struct
    {
        double minutes;
        int seconds;
        const char* normal;
        const char* compact;
    } lengths[] = {
        {0, 0, "不明", "不明"},  {25, 0, "25分", "25M"},         {59, 0, "59分", "59M"},
        {60, 0, "1時間", "1H"},  {61, 0, "1時間01分", "1H 01M"}, {125, 0, "2時間05分", "2H 05M"},
        {180, 0, "3時間", "3H"}, {1, 30, "1分30秒", "1M 30S"},
    };
    for (const auto& c : lengths) {
        // Minutes above 59 roll into hours: 125 minutes gives 2 hours 05.
        const VbDate d = TimeSerial(0, int(c.minutes), c.seconds);
        EXPECT_EQ(LengthText(d, false), QString::fromUtf8(c.normal)) << c.minutes;
        EXPECT_EQ(LengthText(d, true), QString::fromUtf8(c.compact)) << c.minutes;
    }
    EXPECT_EQ(StatusText(StatusUnplayed, true), "未");
    EXPECT_EQ(StatusText(StatusPlayed, true), "済み");
    EXPECT_EQ(StatusText(StatusRecording, false), "録画中");
    EXPECT_EQ(StatusText(StatusRecording, true), "録画中"); // not "済み": it is not watched
}

// Writes five records and reads them back. Forgotten and Missing records are left out of the
// section, and a comma inside a name or channel survives through quoting.
TEST_F(CatalogueTest, DataRoundTripKeepsCommasAndSkipsForgottenAndMissing)
{
    VideoRec a = Rec("D:\\Rec", "a,b.mpg", 1000);
    a.Channel = QStringLiteral("[3] X,Y");
    VideoRec forgotten = Rec("D:\\Rec", "gone.mpg", 5);
    forgotten.Forgotten = true;
    VideoRec missing = Rec("D:\\Rec", "missing.mpg", 6);
    missing.Missing = true;
    VideoRec digits = Rec("D:\\Rec", "01.mpg", 7); // its Title is "", yet it is a real file
    VideoRec big = Rec("D:\\Rec", "big.m2p", 5551200000LL, DateSerial(2001, 12, 29, 23, 59, 58));
    big.Status = StatusUnplayed;
    big.Duration = TimeSerial(23, 59);
    // Positions 1 and 2 are skipped on write, so 5 records give Count 3.
    cat.ffList().Items = {a, forgotten, missing, digits, big};

    cat.WriteDataSection(true);
    EXPECT_EQ(AppPref().GetText("DATA", "Count"), "3");
    // The name is always quoted. The channel is quoted here only because it holds a comma, and the
    // date keeps its seconds.
    EXPECT_EQ(AppPref().GetText("DATA", "0"),
              "D:\\Rec,\"a,b.mpg\",2024/01/05 21:00:10,再生済み,00:30,\"[3] X,Y\",1000");
    // DataIndex is the record's new position among the written records: "01.mpg" was item 3 and is
    // now 1, and "big.m2p" was item 4 and is now 2.
    EXPECT_EQ(cat.ffList().Items[3].DataIndex, 1);
    EXPECT_EQ(cat.ffList().Items[4].DataIndex, 2);
    // No key is left beyond the new Count.
    EXPECT_FALSE(AppPref().SearchSetting("DATA", "3"));

    // A fresh Catalogue reads the same preference store that was just written.
    Catalogue loaded;
    loaded.ReadDataSection();
    ASSERT_EQ(loaded.ffList().Count(), 3);
    EXPECT_TRUE(loaded.UnreadableDataLines().isEmpty());
    const VideoRec& r0 = loaded.ffList().Items[0];
    EXPECT_EQ(r0.FileName, "a,b.mpg");
    EXPECT_EQ(r0.Channel, "[3] X,Y");
    EXPECT_EQ(Catalogue::TitleOf(r0.FileName), "a,b");
    // Only the minute is compared.
    EXPECT_TRUE(IsSameMinute(r0.FileDate, a.FileDate));
    EXPECT_EQ(loaded.ffList().Items[1].FileName, "01.mpg");
    const VideoRec& r2 = loaded.ffList().Items[2];
    // A size above 32 bits survives the text round trip.
    EXPECT_EQ(r2.Size, 5551200000LL);
    EXPECT_EQ(r2.Status, StatusUnplayed);
    EXPECT_EQ(DateWithWeekday(r2.FileDate), "2001/12/29(土) 23:59");
    EXPECT_EQ(LengthText(r2.Duration, false), "23時間59分");
    EXPECT_EQ(r2.DataIndex, 2);
    EXPECT_TRUE(loaded.CatalogueShown());
}

// A comment in "DATA" keeps the line after it as a text; the records read and the lines
// written are those of the same section without it.
TEST_F(CatalogueTest, BigCatalogueReadsAndWritesAsASmallOne)
{
    QString body;
    const QString bad = "D:\\Rec,\"short.mpg\",2024/01/05 21:00:10";
    // 150 lines are written, keys 149 down to 0. Every key with i % 37 == 5 (5, 42, 79, 116) holds
    // a line too short to read.
    for (int i = 149; i >= 0; --i) { // the keys backwards: the records come out by number
        if (i % 37 == 5) {
            body += QString("%1=%2\n").arg(i).arg(bad);
            continue;
        }
        // Folders alternate by parity, and names carry both a comma and non-ASCII text, so every
        // line exercises the quoting.
        VideoRec r = Rec(i % 2 ? "D:\\Rec" : "D:\\Rec2", QString("番組 %1,回.mpg").arg(i), 1000 + i);
        r.Channel = QString("[%1] 局").arg(i % 3);
        r.Status = i % 4 ? StatusPlayed : StatusUnplayed;
        body += QString("%1=%2\n").arg(i).arg(Catalogue::DataLine(r));
    }
    // Count is 140, so keys 140 to 149 are ignored. Of keys 0 to 139, four are bad, which leaves
    // 136 records and 4 unreadable lines.
    body += "Count=140\n";
    // Replaces the whole store with CP932-encoded CRLF text. When asTexts is set, a ";held"
    // comment line sits right after the [DATA] header.
    const auto load = [&](bool asTexts) {
        const QString comment = asTexts ? QString(";held\n") : QString();
        EXPECT_TRUE(AppPref().LoadFromBytes(
            cp932::Encode(CrlfText("[Setting]\nx=1\n[DATA]\n" + comment + body + "[Other]\ny=2\n"))));
    };
    Catalogue texts, big;
    load(true);
    texts.ReadDataSection();
    load(false);
    big.ReadDataSection();
    // Both reads must agree record for record, in the same order and with the same DataIndex.
    ASSERT_EQ(big.ffList().Count(), texts.ffList().Count());
    EXPECT_EQ(big.ffList().Count(), 140 - 4);
    for (int k = 0; k < big.ffList().Count(); ++k) {
        const VideoRec& a = big.ffList().Items[k];
        const VideoRec& b = texts.ffList().Items[k];
        ASSERT_EQ(a.DataIndex, b.DataIndex) << k;
        EXPECT_EQ(Catalogue::DataLine(a), Catalogue::DataLine(b)) << k;
        // Records come out in rising key order even though the keys were stored backwards.
        if (k > 0) EXPECT_LT(big.ffList().Items[k - 1].DataIndex, a.DataIndex);
    }
    EXPECT_EQ(big.UnreadableDataLines(), texts.UnreadableDataLines());
    EXPECT_EQ(big.UnreadableDataLines().size(), 4);

    // Written back: a record dropped, one changed; the same bytes either way.
    const auto write = [](Catalogue& c) {
        // Item 3 becomes Missing, so the write drops it. Item 7 changes only in status.
        c.ffList().Items[3].Missing = true;
        c.ffList().Items[7].Status = StatusUnplayed;
        c.WriteDataSection(true);
        return AppPref().ToBytes();
    };
    // The section is reloaded with the comment before the second write. The text copy's output
    // then holds the ";held" line, which is cut out before the bytes are compared.
    const QByteArray fromBig = write(big);
    load(true);
    QByteArray fromTexts = write(texts);
    EXPECT_EQ(fromBig, fromTexts.replace(";held\r\n", ""));
    // 136 records, less the dropped one, plus the 4 unreadable lines kept gives 139.
    EXPECT_EQ(AppPref().GetText("DATA", "Count"), "139");
    // Item 8 held key 9. With item 3 dropped, the kept items 0, 1, 2, 4, 5, 6, 7, 8 take positions
    // 0 to 7, so it becomes 7.
    EXPECT_EQ(big.ffList().Items[8].DataIndex, 7);
}

TEST_F(CatalogueTest, UnreadableDataLinesAreKeptThroughTheNextSave)
{
    ClassPref3& pref = AppPref();
    // A well-formed line, set at keys 0 and 9 below.
    const QString good = "D:\\Rec,\"ok.mpg\",2024/01/05 21:00:10,未再生,00:30,[1] A,100";
    const QStringList bad = {
        "D:\\Rec,\"short.mpg\",2024/01/05 21:00:10",                       // too few fields
        "D:\\Rec,\"date.mpg\",2024/13/45 25:00:00,未再生,00:30,[1] A,1",   // no such date
        "D:\\Rec,\"dur.mpg\",2024/01/05 21:00:10,未再生,soon,[1] A,1",     // duration
        "D:\\Rec,\"size.mpg\",2024/01/05 21:00:10,未再生,00:30,[1] A,big", // size
        "D:\\Rec,\"ch.mpg\",2024/01/05 21:00:10,未再生,00:30,[1] A,B,7",   // comma in the channel
        QString::fromUtf8("\x01\x02\xef\xbf\xbd\""),
    };
    // Each bad line goes at keys 1 to 6, in list order.
    pref.SaveSetting("DATA", "0", good);
    for (int i = 0; i < bad.size(); ++i)
        pref.SaveSetting("DATA", QString::number(i + 1), bad[i]);
    pref.SaveSetting("DATA", "9", good);   // a gap at 7 and 8; 9 is read
    // A key that is not a plain number is not read as a record.
    pref.SaveSetting("DATA", "08x", good); // not a record number
    // A Count at the int maximum only bounds which keys are taken. The read below still ends with
    // the two records present.
    pref.SaveSetting("DATA", "Count", "2147483647");

    cat.ReadDataSection();
    ASSERT_EQ(cat.ffList().Count(), 2);
    EXPECT_EQ(cat.ffList().Items[0].DataIndex, 0);
    EXPECT_EQ(cat.ffList().Items[1].DataIndex, 9);
    // Unreadable lines are kept as text, in key order.
    EXPECT_EQ(cat.UnreadableDataLines(), bad);

    // The two records are written first, at 0 and 1. The six unreadable lines follow at 2 to 7, so
    // Count is 8.
    cat.WriteDataSection(true);
    EXPECT_EQ(pref.GetText("DATA", "Count"), QString::number(2 + bad.size()));
    EXPECT_EQ(pref.GetText("DATA", "1"), good);
    for (int i = 0; i < bad.size(); ++i)
        EXPECT_EQ(pref.GetText("DATA", QString::number(2 + i)), bad[i]);

    // A second reader finds the same two records and the same unreadable lines. Nothing is lost or
    // doubled across the round trip.
    Catalogue again;
    again.ReadDataSection();
    EXPECT_EQ(again.ffList().Count(), 2);
    EXPECT_EQ(again.UnreadableDataLines(), bad);
}

TEST_F(CatalogueTest, ClosingInAnotherTabSavesTheCatalogue)
{
    cat.ffList().Items = {Rec("D:\\Rec", "cat.mpg", 10)};
    // The catalogue is set aside and a browsed list takes its place in ffList().
    cat.PutCatalogueAside(ListMode::DriveFolder);
    cat.ffList().Items = {Rec("D:\\Other", "browsed.mpg", 10)};
    // Even though ffList() now shows the browsed list, the save writes the catalogue set aside,
    // not "browsed.mpg".
    cat.WriteDataSection(false);
    EXPECT_EQ(AppPref().GetText("DATA", "Count"), "1");
    EXPECT_TRUE(AppPref().GetText("DATA", "0").contains("cat.mpg"));
}

TEST_F(CatalogueTest, FirstSearchListsNewFilesWithLogFacts)
{
    // Only the two video extensions count. "Drama.M2P" is found despite its upper-case extension,
    // and "notes.txt" is not.
    Recording("News01.mpg", 100, At(2024, 1, 5, 21, 30));
    Recording("Drama.M2P", 200, At(2024, 1, 6, 22, 0));
    Recording("notes.txt", 5, At(2024, 1, 6, 22, 0));
    // The log names the folder as "D:\\REC" and gives News01 a 30-minute length and a channel.
    // Drama has no log entry.
    WriteLog("TVRMANRC.Log", Entry("20240105", "21", "00", "30", "[12] 中央放送", "D:\\REC\\News01.mpg"));
    AppPref().SaveSetting("チャンネル略称", "12", "CHU");
    // Loads the abbreviation table just saved. It is used later, once ShortDisp is on.
    cat.ReadChannelKeys();
    QStringList status;
    QObject::connect(&cat, &Catalogue::StatusChanged,
                     [&](int panel, const QString& text) { status << QString::number(panel) + ":" + text; });

    cat.UpdateAll(false);
    ASSERT_EQ(cat.ffList().Count(), 2);
    EXPECT_EQ(sink.rows.size(), 2);
    // The order of the two new records is not fixed, so the News record is located by name.
    const int news = cat.ffList().Items[0].FileName == "News01.mpg" ? 0 : 1;
    const VideoRec& n = cat.ffList().Items[news];
    EXPECT_EQ(Catalogue::TitleOf(n.FileName), "News");
    EXPECT_EQ(n.Folder, "D:\\Rec");
    EXPECT_EQ(n.Status, StatusUnplayed);
    EXPECT_EQ(n.Channel, "[12] 中央放送");
    EXPECT_EQ(n.Duration, TimeSerial(0, 30));
    // The columns run name, date with weekday, status, length, channel, size and folder. 100 bytes
    // show as "0.1 KB".
    EXPECT_EQ(sink.rows[news], (QStringList{"News01.mpg", "2024/01/05(金) 21:30", "未再生", "30分",
                                            "[12] 中央放送", "0.1 KB", "D:\\Rec"}));
    // With no log entry, the length stays 0.
    EXPECT_EQ(cat.ffList().Items[1 - news].Duration, 0);
    // Panel 1 shows "." while the search runs and is cleared at the end. Panel 2 gets the file
    // count.
    EXPECT_EQ(status, (QStringList{"1:.", "2:2 Files", "1:"}));
    EXPECT_TRUE(QFile::exists(dir.filePath("TolmarisBak.ini")));
    EXPECT_EQ(AppPref().GetText("Debug", "Update1"), "1");

    // ShortDisp switches the list to compact texts. The status, length and channel columns become
    // "未", "30M" and the abbreviation from the table.
    AppPref().SaveSetting("Setting", "ShortDisp", "1");
    // The folder node matches in any letter case.
    cat.NodeClick("d:\\rec");
    EXPECT_EQ(sink.rows[news].mid(2, 3), (QStringList{"未", "30M", "CHU"}));
    // A folder with no records shows an empty list.
    cat.NodeClick("D:\\Elsewhere");
    EXPECT_TRUE(sink.rows.isEmpty());
}

TEST_F(CatalogueTest, FileCountIsOfTheRecordingsThereInTheFolderShown)
{
    QString count;
    QObject::connect(&cat, &Catalogue::StatusChanged, [&](int panel, const QString& text) {
        if (panel == 2) count = text;
    });
    const QString a = Recording("a.mpg", 10, At(2024, 1, 5, 21, 0));
    const QString b = Recording("b.mpg", 10, At(2024, 1, 5, 22, 0));
    Recording("c.mpg", 10, At(2024, 1, 5, 23, 0));
    // An empty node shows every folder, and the count covers all three files.
    cat.NodeClick(QString()); // すべて
    EXPECT_EQ(count, "3 Files");

    // A file deleted, then F5, with every folder shown and with its folder shown.
    ASSERT_TRUE(QFile::remove(a));
    // A forced update after the file is gone drops its row, and the count follows.
    cat.UpdateAll(true);
    EXPECT_EQ(sink.rows.size(), 2);
    EXPECT_EQ(count, "2 Files");
    // The count is the same whether the folder node or the all-folders node is shown.
    cat.NodeClick(QStringLiteral("d:\\rec"));
    EXPECT_EQ(count, "2 Files");
    ASSERT_TRUE(QFile::remove(b));
    cat.UpdateAll(true);
    EXPECT_EQ(sink.rows.size(), 1);
    EXPECT_EQ(count, "1 Files");
    cat.NodeClick(QString());
    EXPECT_EQ(count, "1 Files");
}

TEST_F(CatalogueTest, MatchingByMinuteNameAndSize)
{
    // Found again: same minute (seconds differ), folder in another letter case.
    Recording("same.mpg", 100, At(2024, 1, 5, 21, 0, 50));
    // A minute off: new record, the old one Missing.
    Recording("minute.mpg", 100, At(2024, 1, 5, 21, 1, 0));
    // Grown since: new record, the old one Missing.
    Recording("grown.mpg", 300, At(2024, 1, 5, 21, 0, 20));
    // The stored seconds (10) differ from the disk's. same.mpg at 21:00:50 still matches,
    // minute.mpg at 21:01:00 does not, and grown.mpg differs in size.
    const VbDate stored = DateSerial(2024, 1, 5, 21, 0, 10);
    cat.ffList().Items = {Rec("d:\\rec", "same.mpg", 100, stored), Rec("D:\\Rec", "minute.mpg", 100, stored),
                          Rec("D:\\Rec", "grown.mpg", 100, stored)};
    // An extra extension repeating "mpg" matches again instead of adding.
    AppPref().SaveSetting("Setting", "ExtCount", "3");
    // Exts(2) repeats "mpg", which is already in the defaults ("M2P", "MPG"). Its files must not
    // be added twice.
    AppPref().SaveSetting("Setting", "Exts(2)", "mpg");

    cat.SearchFiles(false);
    // 3 old records plus 2 new ones for the unmatched files gives 5.
    ASSERT_EQ(cat.ffList().Count(), 5);
    EXPECT_FALSE(cat.ffList().Items[0].Missing);
    EXPECT_EQ(cat.ffList().Items[0].Status, StatusPlayed);
    EXPECT_EQ(cat.ffList().Items[0].Folder, "d:\\rec"); // the record keeps its spelling
    // The matched record is shown in the list.
    EXPECT_TRUE(cat.ffList().Listed(0));
    EXPECT_TRUE(cat.ffList().Items[1].Missing);
    EXPECT_TRUE(cat.ffList().Items[2].Missing);
    EXPECT_EQ(CountNamed(cat.ffList(), "minute.mpg"), 2);
    EXPECT_EQ(CountNamed(cat.ffList(), "grown.mpg"), 2);
    EXPECT_EQ(cat.ffList().Items[3].Status, StatusUnplayed);
    // Rows are the matched record and the two new ones. Missing records are not shown.
    EXPECT_EQ(sink.rows.size(), 3);
    EXPECT_FALSE(sink.rows.contains(1));

    // The file removed outside the program disappears at the next forced search.
    QFile::remove(dir.filePath("d/Rec/same.mpg"));
    // The folder is set to the spelling on disk before the forced search.
    cat.ffList().Items[0].Folder = "D:\\Rec";
    cat.SearchFiles(true);
    // A forced search marks the record Missing and removes its row.
    EXPECT_TRUE(cat.ffList().Items[0].Missing);
    EXPECT_FALSE(sink.rows.contains(0));
}

TEST_F(CatalogueTest, FirstMatchWinsAmongDuplicates)
{
    // Two identical records and one file on disk.
    Recording("dup.mpg", 100, At(2024, 1, 5, 21, 0));
    const VbDate d = DateSerial(2024, 1, 5, 21, 0, 0);
    VideoRec first = Rec("D:\\Rec", "dup.mpg", 100, d);
    VideoRec second = first;
    second.Status = StatusUnplayed;
    cat.ffList().Items = {first, second};
    // The first record takes the file, and the second is left Missing. No new record is made.
    cat.SearchFiles(false);
    EXPECT_FALSE(cat.ffList().Items[0].Missing);
    EXPECT_TRUE(cat.ffList().Items[1].Missing);
    EXPECT_EQ(cat.ffList().Count(), 2);
}

TEST_F(CatalogueTest, ReSearchForgetsAndFindsTheFileAgain)
{
    Recording("Show.mpg", 100, At(2024, 1, 5, 21, 0));
    // The title of "07.mpg" is "", yet it still counts as a recording.
    Recording("07.mpg", 100, At(2024, 1, 5, 21, 0));
    WriteLog("TVRMANRC.Log", Entry("20240105", "21", "00", "45", "[4] NTV", "D:\\Rec\\Show.mpg"));
    // A played record with no length or channel. After ReSearch, the log fills both in.
    VideoRec played = Rec("D:\\Rec", "Show.mpg", 100, DateSerial(2024, 1, 5, 21, 0));
    played.Duration = 0;
    played.Channel.clear();
    cat.ffList().Items = {played};
    // Show.mpg matches the played record, and 07.mpg is added as new, giving 2.
    cat.SearchFiles(false);
    ASSERT_EQ(cat.ffList().Count(), 2);
    EXPECT_EQ(sink.Names().size(), 2); // "07.mpg" is listed although its Title is ""

    // ReSearch acts on the selected rows. Both records are marked Forgotten, and each file is read
    // again as a new record, giving 4 in all.
    sink.selected = {0, 1};
    cat.ReSearch();
    ASSERT_EQ(cat.ffList().Count(), 4);
    EXPECT_TRUE(cat.ffList().Items[0].Forgotten);
    const VideoRec& again =
        cat.ffList().Items[2].FileName == "Show.mpg" ? cat.ffList().Items[2] : cat.ffList().Items[3];
    // The new record starts unplayed, with channel and a 45-minute length from the log.
    EXPECT_EQ(again.Status, StatusUnplayed);
    EXPECT_EQ(again.Channel, "[4] NTV");
    EXPECT_EQ(again.Duration, TimeSerial(0, 45));
    // Rows of the forgotten records are gone, and only the two new ones show.
    EXPECT_EQ(sink.rows.size(), 2);
    EXPECT_FALSE(sink.rows.contains(0));
    EXPECT_FALSE(sink.rows.contains(1));

    cat.WriteDataSection(true);
    // Forgotten records are not written, so Count is 2.
    EXPECT_EQ(AppPref().GetText("DATA", "Count"), "2");
}

TEST_F(CatalogueTest, SizeCheckOfOneRecordPerSearch)
{
    Recording("late.mpg", 2048, At(2024, 1, 5, 21, 0));
    Recording("later.mpg", 4096, At(2024, 1, 5, 21, 0));
    // All three records have size 0. gone.mpg has no file on disk.
    VideoRec gone = Rec("D:\\Rec", "gone.mpg", 0);
    VideoRec late = Rec("D:\\Rec", "late.mpg", 0);
    VideoRec later = Rec("D:\\Rec", "later.mpg", 0);
    cat.ffList().Items = {gone, late, later};
    // With LoadRate 1, D:\\Rec is not rescanned after FolderChanged has marked it seen. Only the
    // one size check per search touches the records.
    cat.LoadRate = 1;
    cat.FolderChanged("D:\\Rec"); // seen already: the searches below do not rescan it
    cat.FolderChanged("D:\\MTV\\Schedule");

    // The first search checks gone.mpg, finds no file and excludes it. late.mpg keeps size 0
    // because one check per search is all there is.
    cat.SearchFiles(false);
    EXPECT_TRUE(cat.ffList().Items[0].Excluded);
    EXPECT_EQ(cat.ffList().Items[1].Size, 0);
    cat.SearchFiles(false);
    // The vanished record keeps size 0 and stays the first one checked.
    EXPECT_EQ(cat.ffList().Items[1].Size, 0);
    // Once gone.mpg no longer holds size 0, the next search checks late.mpg.
    cat.ffList().Items[0].Size = 1;
    cat.SearchFiles(false);
    // 2048 bytes shows as "2 KB". later.mpg waits for a later search.
    EXPECT_EQ(cat.ffList().Items[1].Size, 2048);
    EXPECT_EQ(sink.rows[1][5], "2 KB");
    EXPECT_EQ(cat.ffList().Items[2].Size, 0);
}

TEST_F(CatalogueTest, LoadRateRescansAndSleepsAsTheTableSays)
{
    Recording("a.mpg", 10, At(2024, 1, 5, 21, 0));
    Recording("b.mpg", 20, At(2024, 1, 5, 21, 0));
    // Reservations 0 and 2: the recorder's loop probes 0, 1 and 2.
    dir.createFile("d/MTV/Schedule/_$000000.pra", Cp932("[TV]\r\nDuration=10\r\n"));
    dir.createFile("d/MTV/Schedule/_$000002.pra", Cp932("[TV]\r\nDuration=10\r\n"));
    const QString log = Entry("20240105", "21", "00", "30", "[1] A", "D:\\Rec\\a.mpg"); // 4 lines
    WriteLog("TVRMANRC.Log", log + "tail\r\n");
    AppPref().SaveSetting("MTVFolders", "D:\\Extra", "x");
    AppPref().SaveSetting("MTVFolders", "D:\\Rec", "x");
    dir.mkdir("d/Extra");

    // Expected sleeps per search at rate r. Past 1: r ms for each of 2 log steps. Past 2, on a
    // rescan: 10r ms per file (2). Past 3, on a rescan: 10r ms per probe (3). Past 4: 10r ms per
    // key (2). At rate 5, the first search sleeps {5:2, 50:7} and the second {5:2, 50:2}.
    const int logLines = 2, files = 2, probes = 3, keys = 2;
    for (int rate = 0; rate <= 5; ++rate) {
        SCOPED_TRACE(rate);
        Catalogue c;
        // No sink: nothing is drawn, and the test counts only sleeps and listings.
        c.sink = nullptr;
        QMap<int, int> slept;
        // Records each requested duration instead of sleeping.
        c.sleep = [&](int ms) { ++slept[ms]; };
        c.LoadRate = rate;
        for (int search = 0; search < 2; ++search) {
            slept.clear();
            const qint64 listedBefore = c.Counters().foldersListed;
            c.SearchFiles(false);
            // Rate 0 rescans on every search. Any other rate rescans only on the first.
            const bool rescanned = search == 0 || rate == 0;
            // One listing per folder, whatever the number of extensions.
            EXPECT_EQ(c.Counters().foldersListed - listedBefore, rescanned ? 2 : 0);
            QMap<int, int> expected;
            if (rate > 1) expected[rate] += logLines;
            if (rate > 2 && rescanned) expected[rate * 10] += files;
            if (rate > 3 && rescanned) expected[rate * 10] += probes;
            if (rate > 4) expected[rate * 10] += keys;
            if (rate > 5) expected[rate * 10] += c.ffList().Count();
            EXPECT_EQ(slept, expected) << "search " << search;
        }
        // Both files are found at every rate.
        EXPECT_EQ(c.ffList().Count(), 2);
    }
}

TEST_F(CatalogueTest, TimerRefreshesEveryAutoUpdateTimeTicksInTabZero)
{
    AppPref().SaveSetting("Setting", "AutoUpdateTime", "3");
    AppPref().SaveSetting("Setting", "LoadRate", "2");
    // Reads the 3-tick interval set just above.
    cat.LoadAutoUpdateTime();
    QStringList refreshes;
    QObject::connect(&cat, &Catalogue::StatusChanged, [&](int panel, const QString& text) {
        if (panel == 1 && text == ".") refreshes << ".";
    });
    QList<int> at;
    // Ticks 1 to 8 in tab zero refresh at ticks 1, 4 and 7. The first tick refreshes, then every
    // third one does.
    for (int second = 1; second <= 8; ++second) {
        const int before = refreshes.size();
        cat.TimerTick(true);
        if (refreshes.size() != before) at << second;
    }
    EXPECT_EQ(at, (QList<int>{1, 4, 7}));
    EXPECT_EQ(cat.LoadRate, 2);
    // Ticks outside tab zero do not refresh.
    cat.TimerTick(false);
    cat.TimerTick(false);
    cat.TimerTick(false);
    EXPECT_EQ(refreshes.size(), 3);

    // With a value that is not a number, ten ticks in tab zero bring no refresh.
    AppPref().SaveSetting("Setting", "AutoUpdateTime", "off");
    for (int i = 0; i < 10; ++i)
        cat.TimerTick(true);
    EXPECT_EQ(refreshes.size(), 3);
}

TEST_F(CatalogueTest, ReentrantTriggersAreDropped)
{
    Recording("a.mpg", 10, At(2024, 1, 5, 21, 0));
    int inner = 0;
    // Each SearchStep tries to start a search and an update while the outer update is still
    // running.
    QObject::connect(&cat, &Catalogue::SearchStep, [&] {
        ++inner;
        cat.SearchFiles(true);
        cat.UpdateAll(true);
    });
    // The sleep hook fires SearchStep, so the nested calls run in the middle of the update. Rate 3
    // makes sure sleeps happen.
    cat.sleep = [&](int) { emit cat.SearchStep(); };
    cat.LoadRate = 3;
    cat.UpdateAll(true);
    EXPECT_GT(inner, 0);
    // The nested calls are dropped: one file still gives one record, and both busy flags are
    // cleared at the end.
    EXPECT_EQ(cat.ffList().Count(), 1);
    EXPECT_FALSE(cat.InSearch || cat.InUpdate);
}

TEST_F(CatalogueTest, MoveUpdatesOrDropsTheRecord)
{
    // The kept folder is stored with a trailing backslash and a different letter case from the
    // move target.
    AppPref().SaveSetting("MTVFolders", "D:\\Keep\\", "x");
    cat.ffList().Items = {Rec("D:\\Rec", "a.mpg", 1), Rec("D:\\Rec", "b.mpg", 1)};
    cat.ffList().Items[0].Moving = cat.ffList().Items[1].Moving = true;
    cat.ffList().SetListed(0, true);
    cat.ffList().SetListed(1, true);
    sink.rows = {{0, QStringList(7, "")}, {1, QStringList(7, "")}};
    sink.order = {1, 0};

    // A move into a catalogue folder keeps the record, takes the new folder text, clears Moving
    // and rewrites the row's folder column.
    cat.UpdateffListData("a.mpg", "D:\\Rec", "d:\\keep");
    EXPECT_EQ(cat.ffList().Items[0].Folder, "d:\\keep");
    EXPECT_FALSE(cat.ffList().Items[0].Moving);
    EXPECT_EQ(sink.rows[0][6], "d:\\keep");

    // The source matches despite its trailing backslash. A target outside the catalogue folders
    // excludes the record and drops its row.
    cat.UpdateffListData("b.mpg", "D:\\Rec\\", "E:\\Else");
    EXPECT_TRUE(cat.ffList().Items[1].Excluded);
    EXPECT_FALSE(sink.rows.contains(1));

    cat.UpdateffListData("A.MPG", "d:\\keep", "E:\\Else"); // letter case matters here
    EXPECT_FALSE(cat.ffList().Items[0].Excluded);
}

TEST_F(CatalogueTest, ChannelAbbreviation)
{
    AppPref().SaveSetting("チャンネル略称", "76", "TVK");
    AppPref().SaveSetting("チャンネル略称", "1", "CHU");
    cat.ReadChannelKeys();
    // The number in brackets at the start picks the abbreviation. Text after it, and a space or
    // none after "]", make no difference.
    EXPECT_EQ(cat.ChannelAbbrev("[76] tvk テレビ神奈川"), "TVK");
    EXPECT_EQ(cat.ChannelAbbrev("[1]CHU"), "CHU");
    // Without a leading "[number]", an unknown number or an empty channel, there is no
    // abbreviation.
    EXPECT_EQ(cat.ChannelAbbrev("76 no bracket"), "");
    EXPECT_EQ(cat.ChannelAbbrev("]76"), "");
    EXPECT_EQ(cat.ChannelAbbrev("[77] x"), "");
    EXPECT_EQ(cat.ChannelAbbrev(""), "");
}

TEST_F(CatalogueTest, ExtensionsAreBoundedByTheStoredKeys)
{
    // A huge ExtCount gives a list of six entries here. The two defaults come first, and keys not
    // stored read as "".
    AppPref().SaveSetting("Setting", "ExtCount", "2000000000");
    AppPref().SaveSetting("Setting", "Exts(2)", "ts");
    AppPref().SaveSetting("Setting", "Exts(4)", "vob");
    EXPECT_EQ(cat.Extensions(), (QStringList{"M2P", "MPG", "ts", "", "vob", ""}));
    // A smaller ExtCount cuts the list to that many entries.
    AppPref().SaveSetting("Setting", "ExtCount", "4");
    EXPECT_EQ(cat.Extensions(), (QStringList{"M2P", "MPG", "ts", ""}));
}

// Browsing shows another list; the catalogue's records stay what they are, and a browsed
// folder's listing can never take the catalogue's place, even when asked for while it is shown.
TEST_F(CatalogueTest, ABrowsedFolderHasItsOwnList)
{
    // Catalogue records are set directly, without a search.
    cat.Records.Items = {Rec("D:\\Rec", "a.mpg", 1), Rec("D:\\Rec", "b.mpg", 2)};
    // A browsed folder's section is keyed by file name and holds status, length, channel and size.
    AppPref().SaveSetting("D:\\Other", "x.mpg", "再生済み,01:05,[8] CX,50");
    const quint64 before = cat.ListGeneration();

    // A new browsed list replaces the shown one, and the list generation moves forward.
    cat.NewBrowsedList();
    EXPECT_FALSE(cat.CatalogueShown());
    EXPECT_EQ(cat.ffList().Mode, ListMode::DriveFolder);
    EXPECT_GT(cat.ListGeneration(), before);
    // Reading the folder section fills only the browsed list. The catalogue's two records stay as
    // they were.
    cat.ReadFolderSection("D:\\Other");
    ASSERT_EQ(cat.ffList().Count(), 1);
    ASSERT_EQ(cat.Records.Count(), 2);
    EXPECT_EQ(cat.Records.Items[1].FileName, "b.mpg");

    // The close's save while browsing writes the catalogue and shows it again.
    cat.WriteDataSection(false);
    EXPECT_TRUE(cat.CatalogueShown());
    EXPECT_EQ(AppPref().GetText("DATA", "Count"), "2");
    EXPECT_EQ(cat.ffList().Count(), 2);
    EXPECT_EQ(cat.Browsed.Count(), 0);
}

TEST_F(CatalogueTest, BrowsedFolderSectionAndMatching)
{
    dir.mkdir("d/Other");
    Recording("x.mpg", 50, At(2024, 2, 1, 10, 0), "d/Other");
    Recording("y.mpg", 60, At(2024, 2, 1, 10, 0), "d/Other");
    AppPref().SaveSetting("D:\\Other", "x.mpg", "再生済み,01:05,[8] CX,50");
    AppPref().SaveSetting("D:\\Other", "y.mpg", "再生済み,00:10,[8] CX,61");
    // old.mpg has no file, and its quoted channel holds a comma.
    AppPref().SaveSetting("D:\\Other", "old.mpg", "再生済み,00:10,\"[8] C,X\",9");
    cat.PutCatalogueAside(ListMode::DriveFolder);
    cat.ffList().Items.clear();
    // The section gives three records, and each extension's listing is matched against them. x.mpg
    // matches at size 50. y.mpg is 60 bytes against a stored 61, so it becomes a fourth record.
    cat.ReadFolderSection("D:\\Other");
    for (const QString& ext : cat.Extensions())
        cat.ListupFiles("D:\\Other", ext);
    ASSERT_EQ(cat.ffList().Count(), 4);
    EXPECT_EQ(cat.ffList().Items[0].Status, StatusPlayed);
    EXPECT_EQ(DateWithWeekday(cat.ffList().Items[0].FileDate), "2024/02/01(木) 10:00");
    EXPECT_EQ(cat.ffList().Items[0].Duration, TimeSerial(1, 5));
    EXPECT_EQ(cat.ffList().Items[2].Channel, "[8] C,X");
    // The section holds no date, so a record with no file has date 0.
    EXPECT_EQ(cat.ffList().Items[2].FileDate, 0);
    EXPECT_EQ(cat.ffList().Items[3].FileName, "y.mpg"); // another size: a second record
    EXPECT_EQ(cat.ffList().Items[3].Status, StatusUnplayed);

    // A search in this tab must not merge the catalogue's folders into the browsed list.
    Recording("rec.mpg", 10, At(2024, 1, 1, 1, 1));
    // A forced update in the browsed tab adds nothing from the catalogue's folders; rec.mpg stays
    // out.
    cat.UpdateAll(true);
    EXPECT_EQ(cat.ffList().Count(), 4);

    VideoRec played = cat.ffList().Items[3];
    played.Status = StatusPlayed;
    played.Channel = "[1] a,b";
    // Replaces y.mpg's entry. Read back, it carries the comma channel and the size 60.
    cat.WriteFolderEntry(played);
    cat.ffList().Items.clear();
    cat.ReadFolderSection("D:\\Other");
    EXPECT_EQ(cat.ffList().Items[1].Channel, "[1] a,b");
    EXPECT_EQ(cat.ffList().Items[1].Size, 60);

    // Back in the catalogue, which was never filled here, the list is empty.
    cat.ShowCatalogue();
    EXPECT_EQ(cat.ffList().Mode, ListMode::Catalogue);
    EXPECT_EQ(cat.ffList().Count(), 0);
}

TEST_F(CatalogueTest, TabChangeDuringASearchStopsItsScan)
{
    Recording("a.mpg", 10, At(2024, 1, 5, 21, 0));
    Recording("b.mpg", 20, At(2024, 1, 5, 21, 0));
    cat.LoadRate = 3;
    bool switched = false;
    // On the first sleep of the search, the hook switches to another tab and empties its list.
    cat.sleep = [&](int) {
        if (switched) return;
        switched = true;
        cat.PutCatalogueAside(ListMode::Favourite);
        cat.ffList().Items.clear();
    };
    cat.NodeClick(QString());
    // The search leaves the tab it was switched to alone.
    EXPECT_EQ(cat.ffList().Mode, ListMode::Favourite);
    EXPECT_EQ(cat.ffList().Count(), 0);
    // What the search learned was for a list no longer shown: none of it is kept.
    EXPECT_EQ(cat.Records.Count(), 0);
    EXPECT_FALSE(cat.InSearch);

    // Returning to the catalogue and searching again finds both files.
    cat.ShowCatalogue();
    cat.NodeClick(QString());
    EXPECT_EQ(cat.ffList().Count(), 2);
    EXPECT_EQ(sink.rows.size(), 2);
}

TEST_F(CatalogueTest, FolderThatCannotBeListedKeepsItsRecords)
{
    // D:\\Unplugged does not exist. D:\\Empty exists but holds no file.
    dir.mkdir("d/Empty");
    AppPref().SaveSetting("MTVFolders", "D:\\Unplugged", "x");
    AppPref().SaveSetting("MTVFolders", "D:\\Empty", "x");
    cat.ffList().Items = {Rec("D:\\Unplugged", "kept.mpg", 100), Rec("D:\\Empty", "ended.mpg", 100)};

    // A folder that cannot be listed keeps its records as they are. A listed folder without the
    // file marks its record Missing.
    cat.UpdateAll(true);
    EXPECT_FALSE(cat.ffList().Items[0].Missing);
    EXPECT_EQ(cat.ffList().Items[0].Status, StatusPlayed);
    EXPECT_TRUE(cat.ffList().Items[1].Missing);
    cat.WriteDataSection(true);
    EXPECT_EQ(AppPref().GetText("DATA", "Count"), "1");
    // The kept record is written unchanged, matching the line of a fresh Rec with the same values.
    EXPECT_EQ(AppPref().GetText("DATA", "0"), Catalogue::DataLine(Rec("D:\\Unplugged", "kept.mpg", 100)));

    // Back again: the file matches its record, marks and all.
    Recording("kept.mpg", 100, At(2024, 1, 5, 21, 0), "d/Unplugged");
    // kept.mpg now exists and matches its record. "ended.mpg" stays as the second, Missing record.
    cat.UpdateAll(true);
    EXPECT_EQ(cat.ffList().Count(), 2);
    EXPECT_FALSE(cat.ffList().Items[0].Missing);
}

// A share that stops answering while the load's read-ahead lists it.
TEST_F(CatalogueTest, FolderWhoseReadAheadDoesNotAnswerKeepsItsRecordsUntilItDoes)
{
    using namespace std::chrono_literals;
    // late.mpg exists only in the held folder, and kept.mpg exists only as a record.
    Recording("late.mpg", 100, At(2024, 1, 5, 21, 0), "d/Held");
    Recording("new.mpg", 100, At(2024, 1, 5, 21, 0));
    AppPref().SaveSetting("MTVFolders", "D:\\Held", "x");
    cat.ffList().Items = {Rec("D:\\Held", "kept.mpg", 100)};
    cat.LoadRate = 1;
    const auto gate = StallGate::Make();
    // The search waits at most this long for a read-ahead listing.
    cat.Listings().SetPatience(300ms);
    // The lister blocks on the gate for the held folder and lists every other folder normally.
    cat.Listings().SetLister([gate](const QString& host, const QStringList& exts,
                                    platform::FolderFiles& files, platform::FolderIdentity* identity) {
        if (host.contains("Held")) gate->Hold();
        return platform::ScanHostFolder(host, exts, files, identity);
    });
    auto names = [&] {
        QStringList present;
        for (const VideoRec& rec : std::as_const(cat.ffList().Items))
            if (!rec.Missing) present.append(rec.FileName);
        return present;
    };

    // Starts the read-ahead. WaitHeld returns once the held folder's listing is stuck on the gate.
    cat.PrefetchFolders();
    ASSERT_TRUE(gate->WaitHeld(5s));
    QElapsedTimer waited;
    waited.start();
    // The search gives up waiting on the stuck folder. Its records stay, and new.mpg is found in
    // the other folder.
    cat.SearchFiles(false);
    EXPECT_LT(waited.elapsed(), 3000);
    EXPECT_EQ(names(), (QStringList{"kept.mpg", "new.mpg"}));
    // The next refresh neither waits nor lists the folder itself, though its time is unchanged.
    waited.restart();
    cat.SearchFiles(false);
    // Under 250 ms, below the 300 ms patience: the second search does not wait at all.
    EXPECT_LT(waited.elapsed(), 250);
    EXPECT_EQ(names(), (QStringList{"kept.mpg", "new.mpg"}));
    // The stuck folder's listing is not started a second time.
    EXPECT_EQ(gate->Held(), 1);

    gate->Open();
    // Polls for up to 250 × 20 ms = 5 s until the released listing reaches a search.
    for (int i = 0; i < 250 && names().contains("kept.mpg"); ++i) {
        QThread::msleep(20);
        cat.SearchFiles(false);
    }
    // Once listed, kept.mpg turns Missing and late.mpg is added after new.mpg.
    EXPECT_EQ(names(), (QStringList{"new.mpg", "late.mpg"}));
    EXPECT_EQ(gate->Held(), 1);
}

// A share's changes are not reported to this machine: its folders' read-ahead serves the load's
// searches, and once the load is over every search lists them again.
TEST_F(CatalogueTest, TheLoadListsEachFolderOfAShareOnce)
{
    Recording("a.mpg", 100, At(2024, 1, 5, 21, 0));
    Recording("b.mpg", 100, At(2024, 1, 5, 21, 0), "d/Two");
    AppPref().SaveSetting("MTVFolders", "D:\\Two", "x");
    // Counts every call to the lister.
    std::atomic<int> readAhead{0};
    cat.Listings().SetLister([&readAhead](const QString& host, const QStringList& exts,
                                          platform::FolderFiles& files, platform::FolderIdentity* identity) {
        ++readAhead;
        const bool listed = platform::ScanHostFolder(host, exts, files, identity);
        // Marks each folder as not local, so it is treated as a share.
        if (identity) identity->localFiles = false;
        return listed;
    });

    // The read-ahead lists the two folders once each (readAhead 2).
    cat.PrefetchFolders();
    cat.SearchFiles(true); // the recording tree's node
    cat.UpdateAll(false);  // the load's refresh
    cat.DropPrefetched();
    const Catalogue::Stats load = cat.Counters();
    EXPECT_EQ(readAhead, 2);
    // The node search and the load's refresh each list both folders, 4 in all. All 4 are served
    // from the read-ahead.
    EXPECT_EQ(load.foldersListed, 4);
    EXPECT_EQ(load.listingsReused, 4);
    EXPECT_EQ(cat.ffList().Count(), 2);

    // With the load over, a refresh lists both folders again: 6 listed, and still 4 reused.
    cat.UpdateAll(false);
    EXPECT_EQ(cat.Counters().foldersListed, 6);
    EXPECT_EQ(cat.Counters().listingsReused, 4);
}

TEST_F(CatalogueTest, DataWithoutCountReadsTheRecordsPresent)
{
    const QString line = Catalogue::DataLine(Rec("D:\\Rec", "a.mpg", 1));
    // Keys 0, 1 and 3 are stored, with no Count.
    for (const char* key : {"0", "1", "3"})
        AppPref().SaveSetting("DATA", key, line);
    cat.ReadDataSection();
    EXPECT_EQ(cat.ffList().Count(), 3);
    // Without a Count, the keys present are read, and the third record keeps its key 3.
    EXPECT_EQ(cat.ffList().Items[2].DataIndex, 3);

    // Count 2 reads keys 0 and 1 only. Count 0 reads none.
    AppPref().SaveSetting("DATA", "Count", "2");
    cat.ReadDataSection();
    EXPECT_EQ(cat.ffList().Count(), 2);
    AppPref().SaveSetting("DATA", "Count", "0");
    cat.ReadDataSection();
    EXPECT_EQ(cat.ffList().Count(), 0);
}

TEST_F(CatalogueTest, RecordsAreSplitAsGetTokenSplitsThem)
{
    // The reader splits a line in place, without GetToken; these are the places where
    // GetToken's rule is easy to get wrong.
    const QString tail = QStringLiteral(",2024/01/05 21:00:10,未再生,00:30,");
    struct Case
    {
        QString line;
        bool ok;
        QString folder, name, channel;
        qint64 size;
    };
    // Every readable case must give the same fields, so the reader's splitting can be compared
    // with GetToken's rule one case at a time.
    const Case cases[] = {
        {"D:\\Rec,\"a.mpg\"" + tail + "[1] A,5", true, "D:\\Rec", "a.mpg", "[1] A", 5},
        // A trailing comma ends the last field; a field more is one too many.
        {"D:\\Rec,\"a.mpg\"" + tail + "[1] A,5,", true, "D:\\Rec", "a.mpg", "[1] A", 5},
        {"D:\\Rec,\"a.mpg\"" + tail + "[1] A,5,6", false, {}, {}, {}, 0},
        // The character after a closing quote is passed over, whatever it is.
        {"D:\\Rec,\"a.mpg\"x" + tail + "[1] A,5", false, {}, {}, {}, 0},
        {"D:\\Rec,\"a.mpg\"" + tail + "[1] A,\"5\"", true, "D:\\Rec", "a.mpg", "[1] A", 5},
        // Spaces, ideographic ones too, before a field; an unclosed quote runs to the end.
        {"  D:\\Rec,\u3000\"a.mpg\"" + tail + " [1] A, 5", true, "D:\\Rec", "a.mpg", "[1] A", 5},
        {"D:\\Rec,\"a.mpg\"" + tail + "[1] A,\"5", true, "D:\\Rec", "a.mpg", "[1] A", 5},
        // Quotes that open no field are text.
        {"D:\\Rec,a\"b.mpg" + tail + "[1] A\",5", true, "D:\\Rec", "a\"b.mpg", "[1] A\"", 5},
        {"\"D:\\a,b\",\"a.mpg\"" + tail + "\"[1] A,B\",5", true, "D:\\a,b", "a.mpg", "[1] A,B", 5},
        {"D:\\Rec,\"a.mpg\"" + tail + "[1] A,5\r", true, "D:\\Rec", "a.mpg", "[1] A", 5},
        {"D:\\Rec,\"a.mpg\",2024/01/05 21:00:10", false, {}, {}, {}, 0},
        {",,,,,,", false, {}, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        VideoRec rec;
        // A wrong accept or reject stops the case before its fields are checked.
        ASSERT_EQ(Catalogue::ParseDataLine(c.line, rec), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(rec.Folder, c.folder);
        EXPECT_EQ(rec.FileName, c.name);
        EXPECT_TRUE(rec.Title.isEmpty()) << "a file's title comes from its name when needed";
        EXPECT_EQ(rec.Status, StatusUnplayed);
        EXPECT_EQ(rec.Channel, c.channel);
        EXPECT_EQ(rec.Size, c.size);
        EXPECT_EQ(rec.FileDate, DateSerial(2024, 1, 5, 21, 0, 10));
        EXPECT_EQ(rec.Duration, TimeSerial(0, 30));
    }
}

TEST_F(CatalogueTest, QuotesInNamesFoldersAndChannelsReadBack)
{
    // Lines without quotes stay exactly as they were written before.
    EXPECT_EQ(Catalogue::DataLine(Rec("D:\\Rec", "plain.mpg", 5)),
              "D:\\Rec,\"plain.mpg\",2024/01/05 21:00:10,再生済み,00:30,[12] CHU,5");
    struct Case
    {
        QString folder, name, channel;
    };
    // Quotes at the start, the end, doubled and inside folders and channels, together with commas.
    const Case cases[] = {
        {"D:\\Rec", "say \"hi\".mpg", "[1] A"}, {"D:\\Rec", "\"quoted\".mpg", "[1] A"},
        {"D:\\Rec", "end\".mpg", "[1] A"},      {"D:\\Rec", "\"\".mpg", "[1] A"},
        {"D:\\Q\"F", "x.mpg", "\"[1]\" A,B"},   {"D:\\a,\"b\"", "x,\"y\".mpg", "[2] \"C\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " " + c.folder.toStdString() + " " + c.channel.toStdString());
        VideoRec rec = Rec(c.folder, c.name, 42);
        rec.Channel = c.channel;
        VideoRec back;
        // Each record must survive a write and a read of its data line.
        ASSERT_TRUE(Catalogue::ParseDataLine(Catalogue::DataLine(rec), back));
        EXPECT_EQ(back.Folder, c.folder);
        EXPECT_EQ(back.FileName, c.name);
        EXPECT_EQ(back.Channel, c.channel);
        EXPECT_EQ(back.Size, 42);
        EXPECT_TRUE(back.Title.isEmpty());

        // Browsed folders keep their played files in a section of their own.
        cat.WriteFolderEntry(rec);
        cat.ffList().Items.clear();
        cat.ReadFolderSection(c.folder);
        ASSERT_EQ(cat.ffList().Count(), 1);
        EXPECT_EQ(cat.ffList().Items[0].Channel, c.channel);
        EXPECT_EQ(cat.ffList().Items[0].Size, 42);
        // Removes the folder's section so the next case starts empty.
        AppPref().RemoveSection(c.folder);
    }

    // The file on disk matches its saved record: no new record at each start.
    Recording("say \"hi\".mpg", 100, At(2024, 1, 5, 21, 0));
    // The record holds a name with quotes. After a write and a read, the forced search must match
    // it to the file.
    cat.ffList().Items = {Rec("D:\\Rec", "say \"hi\".mpg", 100)};
    cat.WriteDataSection(true);
    cat.ReadDataSection();
    EXPECT_TRUE(cat.UnreadableDataLines().isEmpty());
    cat.SearchFiles(true);
    EXPECT_EQ(cat.ffList().Count(), 1);
    EXPECT_FALSE(cat.ffList().Items[0].Missing);
}

TEST_F(CatalogueTest, FileNamesMatchTheirRecordsAcrossJisVariants)
{
    // Each file is named with one character of a pair; its record holds the other.
    const QList<QPair<char16_t, char16_t>> pairs = {{0x301C, 0xFF5E}, {0x2016, 0x2225}, {0x2212, 0xFF0D},
                                                    {0x00A2, 0xFFE0}, {0x00A3, 0xFFE1}, {0x00AC, 0xFFE2},
                                                    {0x2014, 0x2015}, {0xFF5E, 0x301C}};
    QVector<VideoRec> records;
    for (int i = 0; i < pairs.size(); ++i) {
        const QString stem = QStringLiteral("Show%1 ").arg(i);
        Recording(stem + QChar(pairs[i].first) + ".mpg", 100, At(2024, 1, 5, 21, 0));
        records.append(Rec("D:\\Rec", stem + QChar(pairs[i].second) + ".mpg", 100));
    }
    // Not a variant: a different name stays a different file.
    Recording("Show 〜.mpg", 100, At(2024, 1, 5, 21, 0));
    records.append(Rec("D:\\Rec", "Show ~.mpg", 100));
    cat.ffList().Items = records;

    cat.SearchFiles(true);
    for (int i = 0; i < pairs.size(); ++i)
        EXPECT_FALSE(cat.ffList().Items[i].Missing) << i;
    EXPECT_TRUE(cat.ffList().Items[pairs.size()].Missing);
    // 9 records plus 1 new record for the unmatched file gives 10.
    EXPECT_EQ(cat.ffList().Count(), records.size() + 1);
}

TEST(RecordIndexKey, LetterCaseOnlyIsFolded)
{
    // Pairs of names with whether the index key must treat them as one. Letters fold in every
    // script shown, while punctuation and a trailing space stay distinct.
    const struct
    {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"Prog_01.MPG", "prog_01.mpg", true},
        {"AZ.mpg", "az.mpg", true},
        {"Ａ番組.mpg", "ａ番組.mpg", true},
        {"@.mpg", "`.mpg", false},
        {"[.mpg", "{.mpg", false},
        {"Ä.mpg", "ä.mpg", true},
        {"a.mpg", "a.mpg ", false},
        {"A〜.mpg", "a～.mpg", true},
    };
    for (const auto& c : cases) {
        const QString a = QString::fromUtf8(c.a), b = QString::fromUtf8(c.b);
        EXPECT_EQ(RecordIndex::Key(a) == RecordIndex::Key(b), c.same) << c.a << " " << c.b;
        // The index's hash and comparison agree with the key.
        EXPECT_EQ(RecordIndex::SameKey(a, b), c.same) << c.a << " " << c.b;
        // Equal keys must hash alike, or the index could miss a match.
        if (c.same) {
            EXPECT_EQ(RecordIndex::KeyHash(a), RecordIndex::KeyHash(b)) << c.a << " " << c.b;
        }
    }
}

TEST_F(CatalogueTest, ScanListsNoPipeAndNoNameWithABackslash)
{
    Recording("good.mpg", 10, At(2024, 1, 5, 21, 0));
    // A name holding a backslash is left out.
    Recording("back\\slash.mpg", 10, At(2024, 1, 5, 21, 0));
    // A named pipe with a video extension must not be listed as a recording.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("d/Rec/pipe.mpg")).constData(), 0600), 0);
    cat.SearchFiles(true);
    ASSERT_EQ(cat.ffList().Count(), 1);
    EXPECT_EQ(cat.ffList().Items[0].FileName, "good.mpg");
    // good.mpg is the only record, and its size is read from the file.
    EXPECT_EQ(cat.ffList().Items[0].Size, 10);
}

TEST_F(CatalogueTest, ScanDatesAgreeWithTheFileHelpers)
{
    // The zone in force is saved, to be restored at the end.
    const QByteArray zone = qgetenv("TZ");
    // Summer and winter files in a zone that changes its offset.
    qputenv("TZ", "America/New_York"); // summer time moves the local hour
    ::tzset();
    dir.createFile("d/Rec/summer.mpg", "12", QDateTime::fromMSecsSinceEpoch(1720000000123LL));
    dir.createFile("d/Rec/winter.mpg", "123", QDateTime::fromMSecsSinceEpoch(1705000000987LL));
    // Both creation-date settings must give the date and size that GetFileInfo reports.
    for (const char* useCreation : {"0", "1"}) {
        SCOPED_TRACE(useCreation);
        AppPref().SaveSetting("Setting", "UseCreateDateTime", useCreation);
        Catalogue fresh;
        fresh.SearchFiles(true);
        ASSERT_EQ(fresh.ffList().Count(), 2);
        for (const VideoRec& rec : fresh.ffList().Items) {
            VbDate date = 0;
            qint64 size = 0;
            ASSERT_TRUE(GetFileInfo(JoinPath(rec.Folder, rec.FileName), date, size));
            EXPECT_EQ(rec.FileDate, date) << rec.FileName.toStdString();
            EXPECT_EQ(rec.Size, size);
        }
    }
    // Restores TZ, or unsets it if it was not set before.
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    ::tzset();
}

TEST_F(CatalogueTest, CatalogueSearchedThenPutAsideComesBackWhole)
{
    Recording("kept.mpg", 10, At(2024, 1, 5, 21, 0));
    Recording("new.mpg", 20, At(2024, 1, 6, 21, 0));
    ClassPref3& pref = AppPref();
    // kept.mpg exists on disk and gone.mpg does not.
    pref.SaveSetting("DATA", "0", "D:\\Rec,\"kept.mpg\",2024/01/05 21:00:00,再生済み,00:30,[1] A,10");
    pref.SaveSetting("DATA", "1", "D:\\Rec,\"gone.mpg\",2024/01/05 21:00:00,再生済み,00:30,[1] A,10");
    pref.SaveSetting("DATA", "Count", "2");
    cat.ReadDataSection();
    // Searching all folders adds new.mpg, giving 3 records with gone.mpg Missing.
    cat.NodeClick(QString());
    ASSERT_EQ(cat.ffList().Count(), 3);

    cat.PutCatalogueAside(ListMode::DriveFolder);
    cat.ffList().Items.clear();
    // Closing while a browsed folder is shown writes the catalogue as searched.
    cat.WriteDataSection(false);
    EXPECT_EQ(pref.GetText("DATA", "Count"), "2");
    EXPECT_TRUE(pref.GetText("DATA", "0").contains("kept.mpg"));
    EXPECT_TRUE(pref.GetText("DATA", "1").contains("new.mpg"));

    // Set aside again and shown: all three records come back, the Missing one included.
    cat.PutCatalogueAside(ListMode::DriveFolder);
    cat.ShowCatalogue();
    ASSERT_EQ(cat.ffList().Count(), 3);
    EXPECT_EQ(cat.ffList().Items[0].Status, StatusPlayed);
    EXPECT_TRUE(cat.ffList().Items[1].Missing);
    EXPECT_EQ(cat.ffList().Items[2].FileName, "new.mpg");
}
