// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "platform/cp932.h"
#include "platform/paths.h"

#include <csignal>
#include <functional>
#include <random>

#include <dirent.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QStringDecoder>
#include <QStringEncoder>

#include "testdir.h"
#include "textfiles.h"

namespace {

// Fixtures are written in UTF-8 here and stored as the program stores them, in CP932.
QByteArray sj(const char* utf8)
{
    return Cp932(QString::fromUtf8(utf8));
}

// Loads into a fresh store and gives its output; EXPECT rather than ASSERT so bytes still come
// back for comparison when the load fails.
QByteArray roundTrip(const QByteArray& in)
{
    ClassPref3 pref;
    EXPECT_TRUE(pref.LoadFromBytes(in));
    return pref.ToBytes();
}

// Percent-encodes all but space and the format's marks ; # [ ] =, so CR, LF and non-ASCII bytes
// show as escapes in failure messages.
std::string show(const QByteArray& bytes)
{
    return bytes.toPercentEncoding(" ;#[]=").toStdString();
}

QString u8(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Input bytes and the exact bytes expected after one load and one save.
struct RoundTripCase
{
    const char* name;
    QByteArray in;
    QByteArray out;
};

TEST(ClassPref3Format, LoadThenSaveGivesTheseBytes)
{
    // Across these cases each written section is preceded by CR LF, a comment block above a header
    // gets one more CR LF before it, blank lines inside a block are dropped, and every line ends
    // in CR LF however it ended when read.
    const std::vector<RoundTripCase> cases = {
        {"plain", "\r\n[S]\r\na=1\r\nb=2\r\n", "\r\n[S]\r\na=1\r\nb=2\r\n"},
        {"empty file", "", ""},
        {"comment above header", ";c\r\n[S]\r\na=1\r\n", "\r\n\r\n;c\r\n[S]\r\na=1\r\n"},
        {"comment block across blanks", ";a\r\n\r\n  \r\n#b\r\n[S]\r\nk=v\r\n",
         "\r\n\r\n;a\r\n#b\r\n[S]\r\nk=v\r\n"},
        {"entry comment", "[S]\r\n;x\r\nk=v\r\n", "\r\n[S]\r\n\r\n;x\r\nk=v\r\n"},
        {"repeated section merges, repeat's comment dropped",
         "[A]\r\nx=1\r\n[B]\r\ny=2\r\n;gone\r\n[A]\r\nz=3\r\n",
         "\r\n[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n"},
        {"empty values are not written", "[S]\r\na=\r\nb=2\r\n=\r\n", "\r\n[S]\r\nb=2\r\n"},
        {"lone CR and last line without CR LF", "[S]\ra=1\rb=2", "\r\n[S]\r\na=1\r\nb=2\r\n"},
        {"lone LF ends a line too", "[S]\r\na=1\nb=2\r\n", "\r\n[S]\r\na=1\r\nb=2\r\n"},
        {"a file written with LF only", "\n[Drives]\nD:=/mnt/recorder\n\n[S]\nk=v\n",
         "\r\n[Drives]\r\nD:=/mnt/recorder\r\n\r\n[S]\r\nk=v\r\n"},
        {"nothing trimmed around =", "[S]\r\n a = b \r\n", "\r\n[S]\r\n a = b \r\n"},
        {"value keeps further =", "[S]\r\nk=a=b=\r\n", "\r\n[S]\r\nk=a=b=\r\n"},
        {"data entries without their comments", "[S]\r\n;c\r\n=d1\r\n=d2\r\n", "\r\n[S]\r\n=d1\r\n=d2\r\n"},
        {"new key takes the first data entry", "[S]\r\n=d1\r\nk=v\r\n=d2\r\n", "\r\n[S]\r\nk=v\r\n=d2\r\n"},
        {"same key twice: the later value", "[S]\r\nK=1\r\nk=2\r\n", "\r\n[S]\r\nk=2\r\n"},
        {"header without entries vanishes with its comment", ";c\r\n[E]\r\n[S]\r\na=1\r\n",
         "\r\n[S]\r\na=1\r\n"},
        {"[ without ] keeps the current section", "[S]\r\na=1\r\n;c\r\n[broken\r\nb=2\r\n",
         "\r\n[S]\r\na=1\r\nb=2\r\n"},
        {"text after ] ignored", "[S] x=1\r\na=1", "\r\n[S]\r\na=1\r\n"},
        {"other lines ignored", "junk\r\n[S]\r\nno equals\r\n a=1\r\n", "\r\n[S]\r\n a=1\r\n"},
        {"lines before the first header are not written", "x=1\r\n=d\r\n", ""},
        {"nor moved under the next header", "x=1\r\n;c\r\n[S]\r\na=1\r\n", "\r\n\r\n;c\r\n[S]\r\na=1\r\n"},
        {"section named by [] is not written", "[S]\r\na=1\r\n[]\r\nb=2\r\n", "\r\n[S]\r\na=1\r\n"},
        {"Japanese in CP932", sj(";コメント\r\n[チャンネル略称]\r\nＮＨＫ総合=ＮＨＫ\r\n表示=ソフト\\\r\n"),
         sj("\r\n\r\n;コメント\r\n[チャンネル略称]\r\nＮＨＫ総合=ＮＨＫ\r\n表示=ソフト\\\r\n")},
        // "ー" is 0x81 0x5B: its second byte is "[" and must not make a header.
        {"trail byte [ is no header", sj("[S]\r\nーa=1\r\n"), sj("\r\n[S]\r\nーa=1\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray once = roundTrip(c.in);
        EXPECT_EQ(show(once), show(c.out));
        // A second round trip must change nothing, so the written form is a fixed point of load
        // and save.
        EXPECT_EQ(show(roundTrip(once)), show(once)) << "not stable";
    }
    // A section left with empty values only is written as a bare header, which the next load drops.
    EXPECT_EQ(roundTrip("[T]\r\nc=\r\n"), "\r\n[T]\r\n");
    EXPECT_EQ(roundTrip("\r\n[T]\r\n"), "");
}

TEST(ClassPref3Format, ValuesAsRead)
{
    ClassPref3 pref;
    ASSERT_TRUE(pref.LoadFromBytes(
        sj("[チャンネル略称]\r\n;note\r\nＮＨＫ総合=ＮＨＫ\r\n[S]\r\na = b\r\n=data\r\n")));
    QString comment;
    EXPECT_EQ(pref.GetText(u8("チャンネル略称"), u8("ＮＨＫ総合")), u8("ＮＨＫ"));
    EXPECT_EQ(pref.GetSetting(u8("チャンネル略称"), u8("ＮＨＫ総合"), 0, &comment).toString(), u8("ＮＨＫ"));
    // The comment comes back with the line break that precedes it.
    EXPECT_EQ(comment, "\r\n;note");
    // Keys and values keep their spaces, so the key is "a " and its value " b".
    EXPECT_EQ(pref.GetText("S", "a "), " b");
    // "a" without the space does not match, so the default 7 comes back.
    EXPECT_EQ(pref.GetSetting("S", "a", 7), QVariant(7));
    EXPECT_EQ(pref.GetText("S", ""), "data") << "an empty key finds the data entry";

    // GetData walks a section's values in order: a section pointer selects it and gives its first
    // value, a null pointer gives the next, and "" marks the end.
    const QString* none = nullptr;
    const QString s = "S";
    EXPECT_EQ(pref.GetData(&s), " b");
    EXPECT_EQ(pref.GetData(none), "data");
    EXPECT_EQ(pref.GetData(none), "");
    const QString missing = "missing";
    EXPECT_EQ(pref.GetData(&missing), "");
    EXPECT_EQ(pref.GetData(none), "") << "unknown section keeps the used-up selection";
}

TEST(ClassPref3Format, InvalidSequencesAreReadWithoutLosingLines)
{
    ClassPref3 pref;
    // A lead byte before CR, a stray 0x80 and 0xFF, a lead byte at the very end.
    static const char bytes[] = "[S]\r\na=x\x81\r\nb=\x80\xff\r\nc=1\x81";
    ASSERT_TRUE(pref.LoadFromBytes(QByteArray(bytes, sizeof bytes - 1)));
    // Every line is still found after invalid bytes; the form of the trailing lead byte in c is
    // left open, so only its start is checked.
    EXPECT_TRUE(pref.SearchSetting("S", "a"));
    EXPECT_TRUE(pref.SearchSetting("S", "b"));
    EXPECT_TRUE(pref.GetText("S", "c").startsWith("1"));
}

TEST(ClassPref3Format, VersionHeader)
{
    ClassPref3 pref;
    // The rule lines are as long as the middle line in CP932 bytes: "; データファイル 5.00 ;" is 9 ASCII
    // bytes plus 7 two-byte characters, 23 in all.
    EXPECT_EQ(pref.Header(), QString(23, ';') + u8("\r\n; データファイル 5.00 ;\r\n") + QString(23, ';'));
    pref.SetVersionString("Tolmaris 1.00");
    EXPECT_EQ(pref.VersionString(), "Tolmaris 1.00");
    // "; Tolmaris 1.00 ;" is 17 ASCII bytes, so 17 semicolons above and below.
    const QByteArray header = QByteArray(17, ';') + "\r\n; Tolmaris 1.00 ;\r\n" + QByteArray(17, ';');
    EXPECT_EQ(pref.Header().toLatin1(), header);

    pref.SaveSetting("S", "a", "1");
    EXPECT_EQ(pref.ToBytes(), "\r\n[S]\r\na=1\r\n") << "no header unless checked";
    pref.VersionCheck = true;
    const QByteArray withHeader = pref.ToBytes();
    EXPECT_EQ(withHeader, header + "\r\n\r\n[S]\r\na=1\r\n");
    EXPECT_TRUE(pref.LoadFromBytes(withHeader));
    EXPECT_EQ(pref.GetText("S", "a"), "1");
    // With VersionCheck set, bytes without the header are refused and leave the store empty.
    EXPECT_FALSE(pref.LoadFromBytes("\r\n[S]\r\na=1\r\n"));
    EXPECT_EQ(pref.Count(), 0);
    // The first 40 of the header's 55 bytes stop two semicolons into the last rule line, and that
    // is refused too.
    EXPECT_FALSE(pref.LoadFromBytes(header.left(40)));
}

TEST(ClassPref3Store, NamesIgnoreCaseAndTakeTheLastSpelling)
{
    ClassPref3 pref;
    pref.SaveSetting("Setting", "Key", "1");
    // The second save matches both names regardless of case and replaces their spelling, so
    // "setting" and "KEY" are what is written.
    pref.SaveSetting("setting", "KEY", "2");
    EXPECT_EQ(pref.GetText("SETTING", "key"), "2");
    EXPECT_TRUE(pref.SearchSetting("sEtTiNg", "kEy"));
    EXPECT_TRUE(pref.SearchSection("SETTING"));
    EXPECT_EQ(pref.ToBytes(), "\r\n[setting]\r\nKEY=2\r\n");
    pref.SaveSetting(u8("チャンネル"), u8("Ａ"), "x");
    // Case folding covers full-width letters too: "Ａ" and "ａ" name the same key.
    EXPECT_EQ(pref.GetText(u8("チャンネル"), u8("ａ")), "x");
}

TEST(ClassPref3Store, DefaultComesBackUnchanged)
{
    ClassPref3 pref;
    // A missing entry returns the default unchanged, keeping its int type.
    const QVariant five = pref.GetSetting("S", "n", 5);
    EXPECT_EQ(five.typeId(), QMetaType::Int);
    EXPECT_EQ(five.toInt(), 5);
    pref.SaveSetting("S", "n", "5");
    const QVariant text = pref.GetSetting("S", "n", 0);
    // A stored value comes back as a string, whatever type the default had.
    EXPECT_EQ(text.typeId(), QMetaType::QString);
    EXPECT_EQ(text.toString(), "5");
    pref.SaveSetting("S", "e", "");
    EXPECT_TRUE(pref.SearchSetting("S", "e")) << "an empty value is still an entry in memory";
    // An empty stored value is found and wins over the default, though it is not written to bytes.
    EXPECT_EQ(pref.GetSetting("S", "e", 3), QVariant(QString()));
}

TEST(ClassPref3Store, FreedSlotsAndEntriesAreReusedInPlace)
{
    ClassPref3 pref;
    for (const char* s : {"A", "B", "C"})
        pref.SaveSetting(s, "k", s);
    // The removed section leaves an empty slot: Count stays 3 and the slot's name reads "".
    pref.RemoveSection("b");
    EXPECT_EQ(pref.Count(), 3);
    EXPECT_EQ(pref.Sections(), QStringList({"A", "", "C"}));
    EXPECT_FALSE(pref.SearchSection("B"));
    // The new section fills the freed slot, so D is written between A and C rather than at the
    // end.
    pref.SaveSetting("D", "k", "D");
    EXPECT_EQ(pref.ToBytes(), "\r\n[A]\r\nk=A\r\n\r\n[D]\r\nk=D\r\n\r\n[C]\r\nk=C\r\n");

    ClassPref3 keys;
    const QString note = "\r\n;about b";
    keys.SaveSetting("S", "a", "1");
    keys.SaveSetting("S", "b", "2", &note);
    keys.SaveSetting("S", "c", "3");
    // Names match in any case here too; the deleted entry stays as a freed place, so index 1 gives
    // "" while the key list skips it.
    keys.DeleteSetting("s", "B");
    EXPECT_EQ(keys.Keys("S", 1), "");
    EXPECT_EQ(keys.Keys("S"), QStringList({"a", "c"}));
    // The new key takes the freed place and its comment, so d is written between a and c under
    // what was b's comment.
    keys.SaveSetting("S", "d", "4");
    EXPECT_EQ(keys.ToBytes(), "\r\n[S]\r\na=1\r\n\r\n;about b\r\nd=4\r\nc=3\r\n")
        << "the reused entry keeps its comment";

    ClassPref3 data;
    // AddData appends keyless entries; the first key saved afterwards takes the first of them, so
    // "x" is replaced and "=y" stays.
    data.AddData("S", "x");
    data.AddData("S", "y");
    data.SaveSetting("S", "k", "v");
    EXPECT_EQ(data.ToBytes(), "\r\n[S]\r\nk=v\r\n=y\r\n");
}

// A free slot or entry in front of the one holding a name must not get a second copy of it:
// both would be written, and reading the file back would let the stale one win.
TEST(ClassPref3Store, UpdatingAfterARemovalKeepsOneCopy)
{
    ClassPref3 pref;
    pref.SaveSetting("A", "x", "1");
    pref.SaveSetting("S", "a", "1");
    pref.SaveSetting("S", "k", "old");
    // Frees the entry ahead of k, so the next save must find k instead of filling the freed entry.
    pref.RemoveSetting("S", "a");
    pref.SaveSetting("S", "k", "new");
    EXPECT_EQ(pref.ToBytes(), "\r\n[A]\r\nx=1\r\n\r\n[S]\r\nk=new\r\n");
    // The same with a freed section slot ahead of S.
    pref.RemoveSection("A");
    pref.SaveSetting("S", "k", "newer");
    const QByteArray bytes = pref.ToBytes();
    EXPECT_EQ(bytes, "\r\n[S]\r\nk=newer\r\n");
    ClassPref3 back;
    ASSERT_TRUE(back.LoadFromBytes(bytes));
    EXPECT_EQ(back.GetText("S", "k"), "newer");
}

TEST(ClassPref3Store, SectionsOfTheSameName)
{
    ClassPref3 pref;
    pref.SaveSetting("A", "x", "1");
    pref.SaveSetting("B", "y", "2");
    pref.SaveSetting("B", "x", "3");
    // Renaming B to A leaves two slots named A; nothing is merged.
    pref.RenameSection("b", "A");
    EXPECT_EQ(pref.Sections(), QStringList({"A", "A"}));
    EXPECT_EQ(pref.GetText("A", "x"), "1") << "first slot wins";
    EXPECT_EQ(pref.GetText("A", "y"), "2") << "later slots are searched too";
    QStringList keys = {"untouched"};
    // GetSectionKeys returns the count and replaces the list with the keys of every slot of the
    // name, duplicates included; Keys gives only the first slot's.
    EXPECT_EQ(pref.GetSectionKeys("a", keys), 3);
    EXPECT_EQ(keys, QStringList({"x", "y", "x"}));
    EXPECT_EQ(pref.Keys("A"), QStringList({"x"}));
    pref.RemoveSetting("A", "x");
    EXPECT_FALSE(pref.SearchSetting("A", "x")) << "removed from every slot of the name";

    keys = QStringList{"untouched"};
    // An unknown section gives 0 and leaves the list as it was.
    EXPECT_EQ(pref.GetSectionKeys("none", keys), 0);
    EXPECT_EQ(keys, QStringList({"untouched"}));
    // ClearData drops every slot, freed or named.
    pref.ClearData();
    EXPECT_EQ(pref.Count(), 0);
    EXPECT_EQ(pref.ToBytes(), "");
}

TEST(ClassPref3Store, LineBreaksInStoredTextCannotForgeLines)
{
    ClassPref3 pref;
    // Line breaks inside a value, key or section name must not become new lines: after reloading
    // there are still exactly two sections and neither embedded header exists.
    pref.SaveSetting("S", "a.mpg", "x\r[Setting]\r\nPlayer=evil");
    pref.SaveSetting("S\r\n[T]", "b\rc", "1");
    ClassPref3 back;
    ASSERT_TRUE(back.LoadFromBytes(pref.ToBytes()));
    EXPECT_FALSE(back.SearchSection("Setting"));
    EXPECT_FALSE(back.SearchSection("T"));
    EXPECT_EQ(back.Count(), 2);
}

TEST(ClassPref3Format, TextTheCodePageLacksSurvivesASaveAndALoad)
{
    const QString names[] = {
        u8("番組〜特集"),         // U+301C, which the code page maps only one way
        u8("😀 emoji and 한국어"), // beyond the BMP, and Hangul
        u8("café ÿ"),             // Latin-1 letters
        u8("&#12316; as typed"),  // a reference written as text stays text
        u8("&#38;&#38;#38;&#65; &"),
        QString(QChar(0xD800)) + u8("lone surrogate"),
    };
    ClassPref3 pref;
    for (const QString& name : names)
        pref.SaveSetting("DATA", name, name);
    const QByteArray bytes = pref.ToBytes();
    ClassPref3 back;
    ASSERT_TRUE(back.LoadFromBytes(bytes));
    for (const QString& name : names)
        EXPECT_EQ(back.GetText("DATA", name, "missing"), name) << name.toStdString();
    // Writing the loaded store again gives the same bytes, so the spelled-out forms are stable.
    EXPECT_EQ(back.ToBytes(), bytes);
    // U+301C is written as its decimal reference "&#12316;" while the characters around it stay
    // CP932.
    EXPECT_TRUE(bytes.contains("&#12316;")) << "only the missing character is spelled out";
    EXPECT_TRUE(bytes.contains(sj("番組")));

    // What the code page holds is written exactly as before, "&" included.
    const QString held = u8("ＮＨＫ総合 ～ ① Ⅱ ㈱ ∵ 髙 AT&T ｶﾀｶﾅ \\");
    ClassPref3 plain;
    // Every character here has a CP932 form, so none is spelled out, and an "&" not followed by
    // "#" needs no escape.
    plain.SaveSetting("S", "k", held);
    EXPECT_EQ(show(plain.ToBytes()), show("\r\n[S]\r\nk=" + sj(held.toUtf8().constData()) + "\r\n"));
    ClassPref3 again;
    ASSERT_TRUE(again.LoadFromBytes(plain.ToBytes()));
    EXPECT_EQ(again.GetText("S", "k"), held);
    // Only forms the writer produces are turned back: "&#38;B" has no "#" after the reference,
    // "&#65;" names a character CP932 holds, and "&#12316" lacks its semicolon, so all three stay
    // as typed.
    ASSERT_TRUE(again.LoadFromBytes("[S]\r\nk=R&#38;B &#65; &#12316\r\n"));
    EXPECT_EQ(again.GetText("S", "k"), "R&#38;B &#65; &#12316") << "text in files of other programs";
}

TEST(ClassPref3Format, BytesOutsideTheCodePageSurviveALoadAndASave)
{
    // Single bytes that Windows maps, then bytes that are no character at all: a lead byte
    // before CR, an unassigned pair, a lead byte before ASCII, a lead byte at the very end.
    static const char mapped[] = "\r\n[S]\r\nk=\x80\xA0\xFD\xFE\xFF\r\n";
    ClassPref3 pref;
    ASSERT_TRUE(pref.LoadFromBytes(QByteArray(mapped, sizeof mapped - 1)));
    // The five single bytes come back as U+0080 and the private-use characters U+F8F0 to U+F8F3,
    // and are written back as the same bytes.
    EXPECT_EQ(pref.GetText("S", "k"), QString::fromUtf16(u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3"));
    EXPECT_EQ(pref.ToBytes(), QByteArray(mapped, sizeof mapped - 1));

    static const char invalid[] = "\r\n[S]\r\na=x\x81\r\nb=\x85\x40\x85\x82\xA0\r\nc=\xEF=1\r\nd=1\x81";
    ASSERT_TRUE(pref.LoadFromBytes(QByteArray(invalid, sizeof invalid - 1)));
    // 0xEF before "=" gives one character for the stray lead byte plus "=1", three in all.
    EXPECT_EQ(pref.GetText("S", "c").size(), 3);
    // Written back byte for byte; only a CR LF is added after the last line, which had none.
    EXPECT_EQ(pref.ToBytes(), QByteArray(invalid, sizeof invalid - 1) + "\r\n");

    // An unassigned pair before a character that is written back in its other form (0xEE53
    // as 0xFB6F): the pair must not take the first byte of that form as its own.
    ASSERT_TRUE(pref.LoadFromBytes("[S]\r\nk=\xEE\xEE\xEE\x53\r\n"));
    const QByteArray once = pref.ToBytes();
    EXPECT_EQ(show(once), show("\r\n[S]\r\nk=\xEE\xEE\xFB\x6F\r\n"));
    // The rewritten form must then be stable.
    ASSERT_TRUE(pref.LoadFromBytes(once));
    EXPECT_EQ(show(pref.ToBytes()), show(once));
}

TEST(ClassPref3Format, EveryPairReadsAndWritesAsTheSystemConverterHasIt)
{
    // The codec's tables are taken from the system's converter in bulk; one pair and one
    // character at a time is what they must agree with.
    QStringDecoder dec("windows-31j", QStringConverter::Flag::Stateless);
    QStringEncoder enc("windows-31j", QStringConverter::Flag::Stateless);
    int mapped = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        // Lead bytes run 0x81 to 0x9F and 0xE0 to 0xFC; 0xA0 to 0xDF are single-byte characters.
        if (lead > 0x9F && lead < 0xE0) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            // Trail bytes run 0x40 to 0xFC without 0x7F.
            if (trail == 0x7F) continue;
            const char pair[2] = {char(lead), char(trail)};
            dec.resetState();
            const QString alone = dec.decode(QByteArrayView(pair, 2));
            // Pairs that do not decode to exactly one non-ASCII character other than U+FFFD are
            // unmapped and left out.
            if (alone.size() != 1 || alone[0].unicode() < 0x80 || alone[0] == QChar::ReplacementCharacter)
                continue;
            ++mapped;
            // The trace shows the pair as one number, lead times 256 plus trail.
            SCOPED_TRACE(lead << 8 | trail);
            ASSERT_EQ(cp932::Decode(QByteArrayView(pair, 2)), alone);
            enc.resetState();
            const QByteArray written = enc.encode(alone);
            // Encoding is compared only where the system's two-byte form decodes back to the same
            // character, since several pairs can share a character and only one form is written,
            // as with 0xEE53 written as 0xFB6F.
            if (written.size() == 2 && dec.decode(written) == alone) {
                EXPECT_EQ(cp932::Encode(alone), written);
            }
        }
    }
    // Keeps the loop from passing after checking few or no pairs.
    EXPECT_GT(mapped, 7000);
}

TEST(ClassPref3Format, EverySpecialCharacterAtEveryPlaceInALongLine)
{
    // Long plain runs are read and written many characters at a time: whatever stops a run,
    // wherever it falls, must come out as it does alone.
    struct Special
    {
        QByteArray bytes;
        QString text;
        bool endsValue; // nothing may follow it without changing what it is
    };
    const Special specials[] = {
        {"\x81\x60", QString(QChar(0xFF5E)), false}, {"&#12316;", QString(QChar(0x301C)), false},
        {"&#38;#", QStringLiteral("&#"), false},     {"&#128512;", QString::fromUtf16(u"\U0001F600"), false},
        {"\xB1", QString(QChar(0xFF71)), false},     {"\x7F\x01", QStringLiteral("\x7F\x01"), false},
        {"\x81", QString(QChar(0xDC81)), true}, // a lead byte before the line's end
    };
    for (const Special& special : specials) {
        for (int at = 0; at < 40; ++at) {
            SCOPED_TRACE(show(special.bytes) + " after " + std::to_string(at));
            // The lead byte must be last before CR LF, so no b's follow it; other specials get 40
            // - at.
            const int tail = special.endsValue ? 0 : 40 - at;
            // With at = 2 the line is "kkk=aa", the special and 38 b's; key lengths change with
            // the position, so each line differs.
            const QByteArray file = "\r\n[S]\r\n" + QByteArray(at + 1, 'k') + "=" + QByteArray(at, 'a') +
                                    special.bytes + QByteArray(tail, 'b') + "\r\n";
            ClassPref3 pref;
            ASSERT_TRUE(pref.LoadFromBytes(file));
            EXPECT_EQ(pref.GetText("S", QString(at + 1, u'k')),
                      QString(at, u'a') + special.text + QString(tail, u'b'));
            // Written back byte for byte wherever the special falls.
            EXPECT_EQ(show(pref.ToBytes()), show(file));
        }
    }
}

// Files.

TEST(ClassPref3File, LoadAndSave)
{
    TestDir dir;
    const QString path = dir.createFile("Tolmaris.ini", "\r\n[S]\r\na=1\r\n");
    ClassPref3 pref;
    ASSERT_TRUE(pref.Load(path));
    // Load records the path as FileName, which Save then uses.
    EXPECT_EQ(pref.FileName, path);
    pref.SaveSetting("S", "b", "2");
    ASSERT_TRUE(pref.Save());
    EXPECT_EQ(dir.read("Tolmaris.ini"), "\r\n[S]\r\na=1\r\nb=2\r\n");

    // SaveTmp writes the same bytes elsewhere without taking that name as FileName.
    ASSERT_TRUE(pref.SaveTmp(dir.filePath("TolmarisBak.ini")));
    EXPECT_EQ(pref.FileName, path);
    EXPECT_EQ(dir.read("TolmarisBak.ini"), dir.read("Tolmaris.ini"));

    EXPECT_FALSE(pref.Load(dir.filePath("missing.ini")));
    EXPECT_EQ(pref.Count(), 0) << "a failed load leaves the store empty";
    EXPECT_FALSE(pref.Load(dir.mkdir("folder.ini")));
    // A FIFO with no writer would block an ordinary open for reading; Load must fail without
    // waiting.
    ASSERT_EQ(mkfifo(QFile::encodeName(dir.filePath("pipe.ini")).constData(), 0600), 0);
    EXPECT_FALSE(pref.Load(dir.filePath("pipe.ini"))) << "and returns at once";
    EXPECT_FALSE(pref.SaveTmp(dir.filePath("no/such/folder/x.ini")));
}

TEST(ClassPref3File, NothingWrittenWithoutANameOrWhenBlocked)
{
    TestDir dir;
    const QString path = dir.createFile("Tolmaris.ini", "old");
    ClassPref3 pref;
    pref.SaveSetting("S", "a", "1");
    // Without FileName neither Save nor Load has a file to use.
    EXPECT_FALSE(pref.Save()) << "no file name";
    EXPECT_FALSE(pref.Load());

    pref.FileName = path;
    // The block is a static setting, so it is turned off again before the checks and does not
    // reach later tests.
    ClassPref3::SetSaveBlocked(true);
    EXPECT_FALSE(pref.Save());
    EXPECT_FALSE(pref.SaveTmp(dir.filePath("bak.ini")));
    ClassPref3::SetSaveBlocked(false);
    // The blocked saves left the file and the backup untouched.
    EXPECT_EQ(dir.read("Tolmaris.ini"), "old");
    EXPECT_FALSE(QFile::exists(dir.filePath("bak.ini")));
    EXPECT_TRUE(pref.Save());
}

// Fills "DATA" with keys 0 to records - 1, each value 100 copies of one of 50 kana from あ, so
// values are two-byte in CP932 and the file grows with records.
ClassPref3& fillBig(ClassPref3& pref, int records)
{
    for (int i = 0; i < records; ++i)
        pref.SaveSetting("DATA", QString::number(i), QString(100, QChar(u'あ' + i % 50)));
    return pref;
}

// Runs fn in a child process, as an ordinary user when this one is root so that file
// permissions apply; gives fn's result, or -1 when the child did not get that far.
int inChild(const std::function<int()>& fn, bool ordinaryUser = true)
{
    // The child leaves through _exit with fn's result, which reaches the parent as an exit status
    // from 0 to 255.
    const pid_t pid = fork();
    if (pid == 0) {
        // As root, user and group 65534 are taken so permission bits apply; failing that the child
        // exits with 99.
        if (ordinaryUser && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
        _exit(fn());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // 99 and any abnormal end, such as a signal, give -1.
    return WIFEXITED(status) && WEXITSTATUS(status) != 99 ? WEXITSTATUS(status) : -1;
}

QStringList leftovers(const QString& folder)
{
    // Everything in the folder, hidden names included, except the data file, so stray temporary or
    // partial copies show up.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.removeAll("Tolmaris.ini");
    return names;
}

TEST(ClassPref3File, FilesThatCannotBeReadAreReportedNotTakenAsEmpty)
{
    TestDir dir;
    // Opened to every user so a child running as another user can reach the files.
    chmod(QFile::encodeName(dir.path()).constData(), 0777);
    QByteArray utf16("\xFF\xFE");
    // Builds UTF-16LE after its byte order mark, low byte first for each character.
    for (QChar c : u8("\r\n[S]\r\nk=番組〜\r\n"))
        utf16 += char(c.unicode() & 0xFF), utf16 += char(c.unicode() >> 8);
    dir.createFile("utf16.ini", utf16);
    // UTF-8 with a byte order mark and LF line ends.
    dir.createFile("utf8.ini", "\xEF\xBB\xBF[S]\nk=" + u8("番組〜").toUtf8() + "\n");
    static const char garbage[] = "\x00\x01PK\x03\x04 no section here\n";
    dir.createFile("garbage.ini", QByteArray(garbage, sizeof garbage - 1));
    dir.createFile("blank.ini", "\r\n  \r\n");
    dir.mkdir("folder.ini");

    ClassPref3 pref;
    // Both files are recognised by their marks and read with 〜 intact, and no problem is reported.
    for (const char* name : {"utf16.ini", "utf8.ini"}) {
        ASSERT_TRUE(pref.Load(dir.filePath(name))) << name;
        EXPECT_EQ(pref.GetText("S", "k"), u8("番組〜")) << name;
        EXPECT_EQ(pref.LoadProblem(), "") << name;
    }
    // Bytes without a section, and a folder, are refused, reported, and leave the store empty.
    for (const char* name : {"garbage.ini", "folder.ini"}) {
        EXPECT_FALSE(pref.Load(dir.filePath(name))) << name;
        EXPECT_NE(pref.LoadProblem(), "") << name;
        EXPECT_EQ(pref.Count(), 0) << name;
    }
    // A blank file and a missing one give no problem text, since there is no content to lose;
    // their return value is not checked.
    for (const char* name : {"blank.ini", "missing.ini"}) {
        pref.Load(dir.filePath(name));
        EXPECT_EQ(pref.LoadProblem(), "") << name << ": nothing there to lose";
    }

    const QString locked = dir.createFile("locked.ini", "\r\n[S]\r\nk=v\r\n");
    // Mode 0 stops only a non-root reader, so the load runs in a child as an ordinary user and
    // must fail with a reason.
    chmod(QFile::encodeName(locked).constData(), 0);
    EXPECT_EQ(inChild([&] {
                  ClassPref3 other;
                  return !other.Load(locked) && !other.LoadProblem().isEmpty() ? 0 : 1;
              }),
              0);
}

struct SaveCase
{
    const char* name;
    std::function<QString(TestDir&)> setUp; // makes the data file and gives its path
    // Whether Save is expected to succeed.
    bool saved;
    // False runs the child as the current user, root included.
    bool ordinaryUser = true;
    // Runs in the child before the save, here to set a file size limit.
    std::function<void()> inChildBefore = {};
    bool cacheClosed = false; // no complete copy can be made outside the data file's folder
};

// Every failure leaves the old file whole, nothing beside it, and a reason; a folder closed to
// new files still lets the file itself take the save.
TEST(ClassPref3File, SavesThatCannotBeDoneLeaveTheOldFileAndSayWhy)
{
    const QByteArray oldBytes = "\r\n[S]\r\nold=1\r\n";
    // Makes home/Tolmaris.ini with the old bytes, opens the top folder to all, then sets the
    // file's and home's modes as the case needs.
    auto dataFile = [&](TestDir& dir, mode_t fileMode, mode_t folderMode) {
        const QString path = dir.createFile("home/Tolmaris.ini", oldBytes);
        chmod(QFile::encodeName(dir.path()).constData(), 0777);
        chmod(QFile::encodeName(path).constData(), fileMode);
        chmod(QFile::encodeName(dir.filePath("home")).constData(), folderMode);
        return path;
    };
    const std::vector<SaveCase> cases = {
        {"folder closed to new files: written in place", [&](TestDir& d) { return dataFile(d, 0666, 0555); },
         true},
        {"read-only data file", [&](TestDir& d) { return dataFile(d, 0444, 0777); }, false},
        {"file size limit", [&](TestDir& d) { return dataFile(d, 0666, 0777); }, false, false,
         [] {
             // With SIGXFSZ ignored, going past the limit makes the write fail with an error
             // instead of killing the child.
             signal(SIGXFSZ, SIG_IGN);
             // 4096 bytes is far below what 200 records of 100 two-byte characters take.
             const rlimit limit{4096, 4096};
             setrlimit(RLIMIT_FSIZE, &limit);
         }},
        {"folder closed and file size limit: in place, still nothing changed",
         [&](TestDir& d) { return dataFile(d, 0666, 0555); }, false, true,
         [] {
             signal(SIGXFSZ, SIG_IGN);
             const rlimit limit{4096, 4096};
             setrlimit(RLIMIT_FSIZE, &limit);
         }},
        {"old file past the size limit, folder closed: nothing written over it",
         [&](TestDir& d) {
             const QString path = dataFile(d, 0666, 0555);
             // The folder is opened only for the append and closed again; the thousand lines of
             // about 46 bytes take the old file to some 46 KB, past the child's 4096-byte limit.
             chmod(QFile::encodeName(d.filePath("home")).constData(), 0777);
             QFile file(path);
             file.open(QIODevice::Append);
             for (int i = 0; i < 1000; ++i)
                 file.write("k" + QByteArray::number(i) + "=" + QByteArray(40, 'o') + "\r\n");
             file.close();
             chmod(QFile::encodeName(d.filePath("home")).constData(), 0555);
             return path;
         },
         false, true,
         [] {
             signal(SIGXFSZ, SIG_IGN);
             const rlimit limit{4096, 4096};
             setrlimit(RLIMIT_FSIZE, &limit);
         }},
        {"folder closed and nowhere else to keep a complete copy: nothing written over the only copy",
         [&](TestDir& d) { return dataFile(d, 0666, 0555); }, false, true, {}, true},
        {"data file is a folder", [&](TestDir& d) { return d.mkdir("home/Tolmaris.ini"); }, false},
        {"folder missing", [&](TestDir& d) { return d.filePath("home/Tolmaris.ini"); }, false},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestDir dir;
        const QString path = c.setUp(dir);
        const QByteArray before = dir.read("home/Tolmaris.ini");
        const QString cache = dir.mkdir("cache");
        // A closed cache folder leaves no place outside home to hold a copy.
        chmod(QFile::encodeName(cache).constData(), c.cacheClosed ? 0555 : 0777);
        const int result = inChild(
            [&] {
                // Cache and temporary files are pointed at that folder so leftovers there can be
                // checked.
                qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
                qputenv("TMPDIR", QFile::encodeName(cache));
                if (c.inChildBefore) c.inChildBefore();
                ClassPref3 pref;
                pref.FileName = path;
                fillBig(pref, 200);
                const bool saved = pref.Save();
                if (saved != c.saved) return 1;
                // A failed save must say why and name the data file as the save path.
                if (!saved && (pref.SaveError().isEmpty() || pref.SavePath() != path)) return 2;
                return 0;
            },
            c.ordinaryUser);
        EXPECT_EQ(result, 0);
        // home is reopened so the parent can read the file and list the folder.
        chmod(QFile::encodeName(dir.filePath("home")).constData(), 0777);
        if (c.saved) {
            ClassPref3 back;
            ASSERT_TRUE(back.Load(path));
            EXPECT_EQ(back.GetText("DATA", "199").size(), 100);
        } else {
            EXPECT_EQ(dir.read("home/Tolmaris.ini"), before);
        }
        EXPECT_EQ(leftovers(dir.filePath("home")), QStringList());
        EXPECT_EQ(QDir(cache + "/tolmaris").entryList(QDir::Files | QDir::Hidden), QStringList())
            << "a complete copy is kept only while the file itself is being written";
    }
}

TEST(ClassPref3File, HeldFilesAndLoadingOnce)
{
    TestDir dir;
    const QString path = dir.createFile("Tolmaris.ini", "\r\n[S]\r\nk=1\r\n[Debug]\r\nUpdate1=1\r\n");
    const QString backup = dir.createFile("TolmarisBak.ini", "good");
    ClassPref3 pref;
    // With LoadOnce, later loads of the same file keep the store as it is.
    pref.LoadOnce = true;
    ASSERT_TRUE(pref.Load(path));
    pref.RemoveSection("Debug");
    // Load() reuses FileName and returns true without rereading, so the removed Debug section
    // stays removed.
    EXPECT_TRUE(pref.Load()) << "the file is read once";
    EXPECT_FALSE(pref.SearchSection("Debug"));

    // A held file is reported as saved yet not written: the backup still holds "good".
    pref.HoldFile(backup);
    EXPECT_TRUE(pref.SaveTmp(backup));
    EXPECT_EQ(dir.read("TolmarisBak.ini"), "good");
    // With a reason given, Save fails and SaveError gives that reason.
    pref.HoldFile(path, "left alone");
    EXPECT_FALSE(pref.Save());
    EXPECT_EQ(pref.SaveError(), "left alone");
    pref.ReleaseFile(path);
    pref.ReleaseFile(backup);
    EXPECT_TRUE(pref.Save());
    EXPECT_TRUE(pref.SaveTmp(backup));
    EXPECT_EQ(dir.read("TolmarisBak.ini"), dir.read("Tolmaris.ini"));

    pref.ClearData();
    EXPECT_TRUE(pref.Load(path)) << "a cleared store reads again";
}

// True once the process holds a file of the folder open: the copy being written (unnamed until
// it is complete, where the system allows it), or the data file itself if it were written in place.
bool writingInto(pid_t pid, const QString& folder)
{
    // Each entry of /proc/<pid>/fd is a link to an open file; readlink gives its target without a
    // terminating NUL, so n is the length.
    const QByteArray fdDir = "/proc/" + QByteArray::number(pid) + "/fd";
    DIR* d = opendir(fdDir.constData());
    if (!d) return false;
    bool found = false;
    while (dirent* e = readdir(d)) {
        char buf[4096];
        const ssize_t n = readlink((fdDir + "/" + e->d_name).constData(), buf, sizeof buf);
        if (n <= 0) continue;
        const QString target = QFile::decodeName(QByteArray(buf, n));
        // Targets are resolved paths, which is why the caller passes a canonical folder.
        if (target.startsWith(folder + "/")) found = true;
    }
    closedir(d);
    return found;
}

TEST(ClassPref3File, KilledWhileSavingLeavesTheOldFile)
{
    TestDir dir;
    // Canonical so it matches the resolved targets read from /proc.
    const QString folder = QDir(dir.path()).canonicalPath();
    const QString path = folder + "/Tolmaris.ini";
    ClassPref3 pref;
    pref.FileName = path;
    pref.SaveSetting("S", "old", "1");
    ASSERT_TRUE(pref.Save());
    const QByteArray oldBytes = dir.read("Tolmaris.ini");

    // 100000 records make each save long enough to be seen in progress.
    fillBig(pref, 100000);
    const QByteArray newBytes = pref.ToBytes();
    std::mt19937 rng(7);
    for (int round = 0; round < 4; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child holds its own copy of pref and saves in a loop until killed.
        if (child == 0) {
            for (;;)
                pref.Save();
        }
        bool caught = false;
        // Polls every 0.5 ms, up to 20000 times, until the child has a file of the folder open.
        for (int i = 0; i < 20000 && !caught; ++i) { // up to about 10 s
            caught = writingInto(child, folder);
            if (!caught) usleep(500);
        }
        // A random wait of up to 3 ms varies how far the save has got when SIGKILL arrives.
        usleep(rng() % 3000);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(caught) << "round " << round << ": the save was never seen in progress";

        const QByteArray now = dir.read("Tolmaris.ini");
        // The file must be wholly old or wholly new, never a mix or a truncation.
        EXPECT_TRUE(now == oldBytes || now == newBytes)
            << "round " << round << ": " << now.size() << " bytes";
        // Leftover copies are removed and the old content saved again, so each round starts from
        // the same file.
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            if (name != "Tolmaris.ini") QFile::remove(folder + "/" + name);
        ClassPref3 small;
        small.FileName = path;
        small.SaveSetting("S", "old", "1");
        ASSERT_TRUE(small.Save());
    }
}

TEST(ClassPref3File, FullDiskLeavesTheOldFileAndReportsFailure)
{
    // Mounting needs root, so the test is skipped otherwise, as it is where tmpfs cannot be
    // mounted.
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    TestDir dir;
    const QString mountPoint = dir.mkdir("tiny");
    const QByteArray target = QFile::encodeName(mountPoint);
    // A 64 KiB tmpfs holds the small file but not 2000 records.
    if (mount("tmpfs", target.constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    struct Unmount
    {
        QByteArray at;
        // Detaching in a destructor unmounts even when an assertion ends the test early.
        ~Unmount() { umount2(at.constData(), MNT_DETACH); }
    } unmount{target};

    const QString path = mountPoint + "/Tolmaris.ini";
    ClassPref3 pref;
    pref.FileName = path;
    pref.SaveSetting("S", "old", "1");
    ASSERT_TRUE(pref.Save());
    const QByteArray oldBytes = dir.read("tiny/Tolmaris.ini");

    // 2000 values of 100 two-byte characters are about 400 KB, well past 64 KiB.
    fillBig(pref, 2000);
    EXPECT_FALSE(pref.Save());
    EXPECT_EQ(dir.read("tiny/Tolmaris.ini"), oldBytes);
    EXPECT_EQ(QDir(mountPoint).entryList(QDir::Files | QDir::Hidden), QStringList({"Tolmaris.ini"}))
        << "the partial copy is cleaned away";
}

// Bad input: anything goes in, nothing breaks, and one save settles the form.

// The second save may still drop sections that the first wrote as bare headers.
void expectSettles(const QByteArray& in)
{
    ClassPref3 pref;
    // Every generated input must load, since no VersionCheck is set.
    ASSERT_TRUE(pref.LoadFromBytes(in));
    // The first written form may still lose bare headers on reload, so stability is required from
    // the second save on.
    ASSERT_TRUE(pref.LoadFromBytes(pref.ToBytes()));
    const QByteArray twice = pref.ToBytes();
    ASSERT_TRUE(pref.LoadFromBytes(twice));
    ASSERT_EQ(pref.ToBytes(), twice);
}

TEST(ClassPref3Robustness, RandomAndTruncatedBytes)
{
    std::mt19937 rng(1234);
    // Format marks, space, CR, LF, letters, CP932 lead and trail bytes and a NUL, so random mixes
    // often hit headers, comments and split pairs.
    static const char letters[] = "[]=;# \r\naZ\x81\x5b\x82\xa0\x80\xff\xfc\x00";
    const QByteArray alphabet(letters, sizeof letters - 1);
    for (int i = 0; i < 2000; ++i) {
        QByteArray bytes(rng() % 200, '\0');
        // Odd rounds take fully random bytes, even rounds draw from that alphabet; lengths run 0
        // to 199.
        for (char& c : bytes)
            c = (i % 2) ? char(rng()) : alphabet[rng() % alphabet.size()];
        SCOPED_TRACE(show(bytes));
        expectSettles(bytes);
    }
    const QByteArray valid = sj(";c\r\n[チャンネル]\r\nＮＨＫ=1\r\n=data\r\n[S]\r\nk=v\r\n");
    // Every prefix of a valid file, cut mid-line and mid-pair alike.
    for (qsizetype n = 0; n <= valid.size(); ++n)
        expectSettles(valid.left(n));
}

TEST(ClassPref3Robustness, HugeLines)
{
    // 8 MiB in one value, then in a comment and an unclosed header, then 4 Mi lone CRs.
    const QByteArray big(8 << 20, 'x');
    expectSettles("[S]\r\nk=" + big + "\r\n");
    expectSettles(";" + big);
    expectSettles("[" + big);
    expectSettles(QByteArray(4 << 20, '\r'));
    QByteArray headers;
    // 200000 headers, each followed by a comment and no entry.
    for (int i = 0; i < 200000; ++i)
        headers += "[" + QByteArray::number(i) + "]\r\n;c\r\n";
    ClassPref3 pref;
    ASSERT_TRUE(pref.LoadFromBytes(headers));
    EXPECT_EQ(pref.Count(), 0) << "headers without entries leave nothing";
}

TEST(AppPref, DrivesSectionFeedsTheDriveMap)
{
    TestDir dir;
    AppPref().SaveSetting("Drives", "D:", dir.path());
    AppPref().SaveSetting("Drives", "E:", "relative/folder");
    // Only D:, an absolute folder, reaches the map, in cleaned form; the relative E: entry does
    // not.
    ApplyDriveMap();
    const auto map = platform::DriveMap();
    ASSERT_EQ(map.size(), 1);
    EXPECT_EQ(map[0].first, "D:");
    EXPECT_EQ(map[0].second, QDir::cleanPath(dir.path()));
    // Removing the section and applying again empties the map.
    AppPref().RemoveSection("Drives");
    ApplyDriveMap();
    EXPECT_TRUE(platform::DriveMap().isEmpty());
}

} // namespace
