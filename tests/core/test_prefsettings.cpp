// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/classpref3.h"
#include "dialogs/core/prefsettings.h"
#include "textfiles.h"

#include <gtest/gtest.h>

namespace {

QString Text(const QString& text)
{
    return text;
}

// ASSERT_TRUE in a void helper ends only the helper on failure. The calling test goes on.
void Load(ClassPref3& pref, const char* text)
{
    ASSERT_TRUE(pref.LoadFromBytes(Crlf(QString::fromUtf8(text))));
}

} // namespace

TEST(PrefSettings, PlayersAreRenumberedWithoutGapsAndKeepTheirDefault)
{
    ClassPref3 pref;
    // Four players with entry 0's command empty, player 3 as default, and DefExecute set.
    Load(pref, "[Player]\nCount=4\n0=Assoc,\n1=One,one %1\n2=Two,two %1\n3=Three,three "
               "%1\nChecked=3\nDefExecute=1\n");
    PrefSettings s = PrefSettings::Read(pref);
    ASSERT_EQ(s.Players.Count(), 4);
    EXPECT_TRUE(s.DefExecute);
    // Deleting One moves Two and Three down to 1 and 2. The default moves with Three, so Write
    // stores Checked=2.
    s.Players.Delete(1);
    // Added, then deleted before OK: never written.
    s.Players.Delete(s.Players.Add("Tmp", "\"C:\\Tmp Player\\tmp.exe\" %1"));
    EXPECT_EQ(s.Players.Entries.last().CommandLine, Text("C:\\Tmp Player\\tmp.exe %1"));
    // Without its quotes this program would end at the blank.
    s.Players.Delete(s.Players.Add("Tmp", "\"/usr/bin/tmp player\" %1"));
    EXPECT_EQ(s.Players.Entries.last().CommandLine, Text("\"/usr/bin/tmp player\" %1"));
    // Entries are written renumbered from 0 with no gaps, and the old key 3 is removed.
    s.Write(pref);
    EXPECT_EQ(pref.GetText("Player", "Count"), "3");
    EXPECT_EQ(pref.GetText("Player", "0"), "Assoc,");
    EXPECT_EQ(pref.GetText("Player", "1"), "Two,two %1");
    EXPECT_EQ(pref.GetText("Player", "2"), "Three,three %1");
    EXPECT_FALSE(pref.SearchSetting("Player", "3"));
    EXPECT_EQ(pref.GetText("Player", "Checked"), "2");
    EXPECT_EQ(pref.GetText("Player", "DefExecute"), "1");

    // Deleting the default makes the association player the default.
    s = PrefSettings::Read(pref);
    // Three is the default at index 2; deleting it leaves two entries once entry 0's deletion is
    // refused.
    s.Players.Delete(2);
    s.Players.Delete(0); // refused
    s.Write(pref);
    EXPECT_EQ(pref.GetText("Player", "Count"), "2");
    EXPECT_EQ(pref.GetText("Player", "Checked"), "0");
}

TEST(PrefSettings, PlayerSectionMissingOrDamaged)
{
    ClassPref3 pref;
    // No section: entry 0 stays reserved, the first player added is 1.
    PrefSettings s = PrefSettings::Read(pref);
    ASSERT_EQ(s.Players.Count(), 1);
    // Index 1 is returned because entry 0 is kept even with no section.
    EXPECT_EQ(s.Players.Add("P", "p %1"), 1);
    s.Write(pref);
    EXPECT_EQ(pref.GetText("Player", "Count"), "2");
    EXPECT_EQ(pref.GetText("Player", "1"), "P,p %1");

    Load(pref, "[Player]\nCount=2\n0=A,\n1=B,b\nChecked=7\n");
    // Checked=7 is not below Count=2, so the default read is 0.
    EXPECT_EQ(PrefSettings::Read(pref).Players.DefaultIndex, 0);
}

TEST(PrefSettings, UpdateIntervalAndFolderNames)
{
    struct Case
    {
        const char* typed;
        const char* stored;
    };
    // The leading number is kept, blanks before it skipped. Text with no number, and empty text,
    // give "0".
    for (const Case& c :
         {Case{"2.5", "2.5"}, Case{"abc", "0"}, Case{"10秒", "10"}, Case{" 7", "7"}, Case{"", "0"}})
        EXPECT_EQ(PrefSettings::UpdateTimeValue(c.typed), c.stored) << c.typed;

    ClassPref3 pref;
    // A name is kept only when the folder key matches exactly. "d:\case" misses "D:\Case" and gets
    // its last path part, "case"; "E:\" has no part and keeps itself. Unlisted folders are
    // removed.
    Load(pref, "[MTVFolders]\nD:\\Old=My name\nD:\\Case=Kept only as spelt\nD:\\Gone=x\n");
    PrefSettings s = PrefSettings::Read(pref);
    s.Folders = QStringList{"D:\\Old", "E:\\", "D:\\TV\\News", "d:\\case"};
    s.Write(pref);
    EXPECT_EQ(pref.Keys("MTVFolders"), (QStringList{"D:\\Old", "E:\\", "D:\\TV\\News", "d:\\case"}));
    EXPECT_EQ(pref.GetText("MTVFolders", "D:\\Old"), "My name");
    EXPECT_EQ(pref.GetText("MTVFolders", "d:\\case"), "case");
    EXPECT_EQ(pref.GetText("MTVFolders", "E:\\"), "E:\\");
    EXPECT_EQ(pref.GetText("MTVFolders", "D:\\TV\\News"), "News");
    EXPECT_FALSE(pref.SearchSetting("MTVFolders", "D:\\Gone"));
}

TEST(PrefSettings, EveryKeyWrittenInItsOrder)
{
    ClassPref3 pref;
    // Exts(0) and Exts(1) are absent and read as "mpg" and "m2p". A stored LoadRate of 9 reads
    // back as 4.
    Load(pref, "[Setting]\nExtCount=5\nExts(2)=ts\nExts(3)=vob\nExts(4)=old\nLoadRate=9\n");
    PrefSettings s = PrefSettings::Read(pref);
    EXPECT_EQ(s.Exts, (QStringList{"mpg", "m2p", "ts", "vob", "old"}));
    EXPECT_EQ(s.LoadRate, 4);
    EXPECT_EQ(s.FontName[1], "ＭＳ Ｐゴシック");
    EXPECT_EQ(s.FontSize[0], "18");
    s.Exts.removeAt(4);
    s.UpdateTime = "2.5";
    s.PlayAndQuit = true;
    s.ShortDisp = true;
    s.Write(pref);
    EXPECT_EQ(pref.Keys("Setting"), (QStringList{"ExtCount", "Exts(2)", "Exts(3)", "Exts(4)", "LoadRate",
                                                 "AutoUpdateTime", "UseCreateDateTime", "PlayAndQuit",
                                                 "Tree1FullPath", "RemoteSwitchRequest", "ShortDisp"}));
    // The count follows the shortened list; the now unused Exts(4) key is not removed.
    EXPECT_EQ(pref.GetText("Setting", "ExtCount"), "4");
    EXPECT_EQ(pref.GetText("Setting", "Exts(4)"), "old"); // beyond the count, left alone

    // The window lists what a folder scan searches: a count beyond the stored keys reads
    // their empty default once.
    ClassPref3 gaps;
    Load(gaps, "[Setting]\nExtCount=2000000000\nExts(2)=ts\nExts(4)=vob\n");
    EXPECT_EQ(PrefSettings::Read(gaps).Exts, (QStringList{"mpg", "m2p", "ts", "", "vob", ""}));
    // These checks are back on pref, not gaps: the values set before Write, and the font keys
    // written in order.
    EXPECT_EQ(pref.GetText("Setting", "AutoUpdateTime"), "2.5");
    EXPECT_EQ(pref.GetText("Setting", "LoadRate"), "4");
    EXPECT_EQ(pref.GetText("Setting", "PlayAndQuit"), "1");
    EXPECT_EQ(pref.GetText("Setting", "ShortDisp"), "1");
    EXPECT_EQ(pref.Keys("Font"), (QStringList{"LeargeName", "MiddleName", "SmallName", "LeargeSize",
                                              "MiddleSize", "SmallSize"}));
}
