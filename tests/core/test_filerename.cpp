// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/filerename.h"
#include "catalogue_fixture.h"
#include "foundation/helpers.h"

namespace {

// Counts the records named exactly `name` (case-sensitive QString equality) that are neither
// Missing nor Forgotten. A result of 1 after a rescan means the file was matched to its existing
// record and not added again as a new one.
int CountListed(const RecList& list, const QString& name)
{
    int n = 0;
    for (const VideoRec& r : list.Items)
        n += (r.FileName == name && !r.Missing && !r.Forgotten) ? 1 : 0;
    return n;
}

} // namespace

TEST(FileRenameNames, EditedAndExtensionNames)
{
    struct Case
    {
        const char* old;
        const char* typed;
        const char* edited;
    };
    // The typed name keeps the old extension only when it has none of its own: "abc.mpg" with
    // "def" gives "def.mpg". A typed extension is kept even when it is not a video one, as in
    // "my.show". Only the last extension carries over, so "abc.def.mpg" with "x" gives "x.mpg". An
    // old name without an extension adds nothing.
    const Case cases[] = {
        {"abc.mpg", "def", "def.mpg"}, {"abc.mpg", "def.m2p", "def.m2p"}, {"abc.mpg", "my.show", "my.show"},
        {"abc.def.mpg", "x", "x.mpg"}, {"noext", "other", "other"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileRename::EditedName(c.old, c.typed), c.edited) << c.old << " + " << c.typed;

    // Only the text after the last dot is replaced, so "abc.def" keeps its inner dot. A name
    // without a dot gets ".mpg" appended.
    EXPECT_EQ(FileRename::WithExtension("abc.def.mpg", "m2p"), "abc.def.m2p");
    EXPECT_EQ(FileRename::WithExtension("news.mpg", "m2p"), "news.m2p");
    EXPECT_EQ(FileRename::WithExtension("noext", "mpg"), "noext.mpg");
}

// Refusal returns an empty string for an acceptable name and a non-empty message otherwise. The
// refused names are empty or dot-only names, separators, parent steps, drive prefixes, wildcards,
// quotes, angle brackets, pipes and control characters.
TEST(FileRenameNames, NamesThatWouldMoveOrHideTheFileAreRefused)
{
    for (const QString& bad :
         {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a\\b.mpg"),
          QStringLiteral("../x.mpg"), QStringLiteral("c:x.mpg"), QStringLiteral("a*.mpg"),
          QStringLiteral("a?.mpg"), QStringLiteral("\"a\".mpg"), QStringLiteral("<a>.mpg"),
          QStringLiteral("a|b.mpg"), QStringLiteral("a\tb.mpg"), QStringLiteral("a\nb")})
        EXPECT_FALSE(FileRename::Refusal(bad).isEmpty()) << bad.toStdString();
    // Non-ASCII text, a double dot inside a name and a leading dot are all allowed.
    for (const QString& good :
         {QStringLiteral("ニュース 01.mpg"), QStringLiteral("a..b.mpg"), QStringLiteral(".hidden")})
        EXPECT_TRUE(FileRename::Refusal(good).isEmpty()) << good.toStdString();
}

TEST_F(CatalogueTest, RenameRewritesOnlyTheDataLineTheRecordOwns)
{
    // Save writes to this name, and the test later reads the saved file back from its own folder.
    AppPref().FileName = "C:\\Tolmaris.ini";
    Recording("old01.mpg", 100, At(2024, 1, 5, 21, 30));
    cat.UpdateAll(false);
    cat.WriteDataSection(true);
    ASSERT_TRUE(AppPref().Save());
    cat.ReadDataSection();
    sink.Clear();
    ASSERT_EQ(cat.ffList().Count(), 1);
    ASSERT_EQ(cat.ffList().Items[0].DataIndex, 0);
    // A file found since: a new record, DataIndex 0 as well, owning nothing.
    Recording("new.mpg", 50, At(2024, 1, 6, 21, 30));
    cat.UpdateAll(true);
    ASSERT_EQ(cat.ffList().Count(), 2);
    // This is captured before the new record is renamed, so the comparison at the next check shows
    // that the rename did not rewrite a line the record does not own.
    const QString line0 = AppPref().GetText("DATA", "0");

    // Index 1 is the newly found record. It is renamed on disk under d/Rec even though it has no
    // DATA line.
    FileRename::Result r = FileRename::RenameVideoFile(cat, 1, "fresh.mpg");
    EXPECT_TRUE(r.renamed);
    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(AppPref().GetText("DATA", "0"), line0);
    EXPECT_TRUE(QFile::exists(dir.filePath("d/Rec/fresh.mpg")));

    r = FileRename::RenameVideoFile(cat, 0, "renamed07.mpg");
    EXPECT_TRUE(r.renamed);
    const VideoRec& rec = cat.ffList().Items[0];
    EXPECT_EQ(rec.FileName, "renamed07.mpg");
    EXPECT_EQ(Catalogue::TitleOf(rec.FileName), "renamed");
    EXPECT_TRUE(AppPref().GetText("DATA", "0").contains("\"renamed07.mpg\""));
    // Saved at once.
    EXPECT_TRUE(dir.read("Tolmaris.ini").contains("renamed07.mpg"));

    // The next forced scan finds both files under their records, not as new ones.
    cat.SearchFiles(true);
    // Two records and two rows after a forced rescan show that neither renamed file came back as
    // an extra record.
    EXPECT_EQ(cat.ffList().Count(), 2);
    EXPECT_EQ(CountListed(cat.ffList(), "renamed07.mpg"), 1);
    EXPECT_EQ(CountListed(cat.ffList(), "fresh.mpg"), 1);
    EXPECT_EQ(sink.rows.size(), 2);
}

// A big catalogue's lines are held as its records; a rename rewrites its one line in place,
// again and again, and the saved file says so.
TEST_F(CatalogueTest, RenamesInABigCatalogueRewriteTheirOwnLines)
{
    AppPref().FileName = "C:\\Tolmaris.ini";
    // The names run show000 to show099 (three digits, zero padded), with sizes 100 to 199.
    for (int i = 0; i < 100; ++i)
        Recording(QString("show%1.mpg").arg(i, 3, 10, QChar(u'0')), 100 + i, At(2024, 1, 5, 21, 30));
    cat.UpdateAll(false);
    cat.WriteDataSection(true);
    ASSERT_TRUE(AppPref().Save());
    // The catalogue is reloaded from the saved bytes, so the DATA lines are read from the file
    // rather than kept from the write.
    ASSERT_TRUE(AppPref().LoadFromBytes(dir.read("Tolmaris.ini")));
    cat.ReadDataSection();
    ASSERT_EQ(cat.ffList().Count(), 100);

    // The lines are collected in list order as the starting expectation. Each rename then replaces
    // the entry at that record's DataIndex.
    QStringList expected;
    for (const VideoRec& rec : std::as_const(cat.ffList().Items))
        expected << Catalogue::DataLine(rec);
    // Longer and shorter names, more than a few: the lines after each move.
    for (int k = 0; k < 30; k += 2) {
        // The renames cover even k from 0 to 28, which is 15 renames. The name gets k % 7 extra
        // x's: k=4 gives "renamed4xxxx.mpg" and k=14 gives "renamed14.mpg". Lines therefore both
        // grow and shrink.
        const QString name = QString("renamed%1%2.mpg").arg(k).arg(QString(k % 7, u'x'));
        const FileRename::Result r = FileRename::RenameVideoFile(cat, k, name);
        ASSERT_TRUE(r.renamed) << k;
        ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
        expected[cat.ffList().Items[k].DataIndex] = Catalogue::DataLine(cat.ffList().Items[k]);
    }
    // A separate ClassPref3 loads what is on disk, so the check does not depend on AppPref's
    // in-memory state.
    ClassPref3 saved;
    ASSERT_TRUE(saved.LoadFromBytes(dir.read("Tolmaris.ini")));
    QStringList lines;
    // Every DATA value except Count is gathered in the order ForEachSetting visits the keys.
    // Equality with `expected` requires that order to follow the line indexes.
    saved.ForEachSetting("DATA", [&lines](const QString& key, const QString& value) {
        if (key != u"Count") lines << value;
    });
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(saved.GetText("DATA", "Count"), "100");
}

TEST_F(CatalogueTest, RenameNeverReplacesAnotherFile)
{
    AppPref().FileName = "C:\\Tolmaris.ini";
    Recording("a.mpg", 10, At(2024, 1, 5, 21, 30));
    // b.mpg exists only on disk, with bytes of its own, so any overwrite of it would show.
    dir.createFile("d/Rec/b.mpg", "other bytes");
    // The list is emptied so that UpdateAll lists both files afresh. The index of a.mpg is then
    // looked up because the test does not fix the order.
    cat.ffList().Items = {};
    cat.UpdateAll(false);
    const int a = cat.ffList().Items[0].FileName == "a.mpg" ? 0 : 1;
    const QByteArray aBytes = dir.read("d/Rec/a.mpg");

    // Both the exact name and the same name in other letter case are refused. The record name and
    // both files' bytes stay unchanged.
    for (const char* target : {"b.mpg", "B.MPG"}) {
        const FileRename::Result r = FileRename::RenameVideoFile(cat, a, target);
        EXPECT_FALSE(r.renamed) << target;
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_EQ(cat.ffList().Items[a].FileName, "a.mpg");
        EXPECT_EQ(dir.read("d/Rec/a.mpg"), aBytes);
        EXPECT_EQ(dir.read("d/Rec/b.mpg"), "other bytes");
    }
    // Its own name in another letter case is no other file.
    const FileRename::Result r = FileRename::RenameVideoFile(cat, a, "A.mpg");
    EXPECT_TRUE(r.renamed) << r.error.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("d/Rec/A.mpg")));
    EXPECT_EQ(dir.read("d/Rec/A.mpg"), aBytes);
    // A refused name touches nothing.
    EXPECT_FALSE(FileRename::RenameVideoFile(cat, a, "..\\x.mpg").renamed);
    EXPECT_TRUE(QFile::exists(dir.filePath("d/Rec/A.mpg")));
}

TEST_F(CatalogueTest, RenameInABrowsedFolderMovesItsEntry)
{
    AppPref().FileName = "C:\\Tolmaris.ini";
    AppPref().SaveSetting("DATA", "Count", "1");
    // A hand-written DATA line for a different folder. The rename below must leave it alone.
    AppPref().SaveSetting("DATA", "0", "D:\\Rec,\"keep.mpg\",2024/01/05 21:30:00,再生済み,00:30:00,,5");
    Recording("x.mpg", 50, At(2024, 2, 1, 10, 0), "d/Other");
    // The browsed folder keeps its entries in a section named after the folder, keyed by file
    // name.
    AppPref().SaveSetting("D:\\Other", "x.mpg", "再生済み,01:05,[8] CX,50");
    cat.ReadDataSection();
    // In DriveFolder mode the list is rebuilt from the D:\Other section only, so x.mpg is record
    // 0.
    cat.PutCatalogueAside(ListMode::DriveFolder);
    cat.ffList().Items.clear();
    cat.ReadFolderSection("D:\\Other");
    ASSERT_EQ(cat.ffList().Count(), 1);
    const QString line0 = AppPref().GetText("DATA", "0");

    // The entry moves from the old key to the new one with the same value. The DATA line is
    // untouched.
    const FileRename::Result r = FileRename::RenameVideoFile(cat, 0, "y.mpg");
    EXPECT_TRUE(r.renamed);
    EXPECT_FALSE(AppPref().SearchSetting("D:\\Other", "x.mpg"));
    EXPECT_EQ(AppPref().GetText("D:\\Other", "y.mpg"), "再生済み,01:05,[8] CX,50");
    EXPECT_EQ(AppPref().GetText("DATA", "0"), line0);
}
