// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/regaccess.h"
#include "platform/regexportparser.h"
#include "platform/registry.h"
#include "platform/registrystore.h"
#include "testdir.h"
#include "textfiles.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <ostream>

// Lets gtest print a QString in a failure message as quoted text. toStdString gives UTF-8, so
// Japanese paths stay readable.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Writes the FF FE mark and then each UTF-16 code unit low byte first, so 'A' (0x0041) becomes 41
// 00. Characters outside the BMP pass through as their two surrogate units, because iterating a
// QString visits code units.
QByteArray Utf16WithBom(const QString& text)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xff));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// As regedit writes it: UTF-16LE with a byte-order mark, CR LF.
const char16_t* const Version5 = uR"(Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Canopus\TVR]
"RecFolder"="D:\\Video\\録画"
"Quote"="say \"hi\" \\o/"
"Empty"=""
"Count"=dword:0000001e
"Zero"=dword:00000000
"Minus"=dword:ffffffff
"Bin"=hex:01,02,03
"Expand"=hex(2):25,00,50,00,25,00,00,00
"Multi"=hex(7):61,00,00,00,00,00
"Qword"=hex(b):01,00,00,00,00,00,00,00
"Long"=hex:00,01,02,\
  03,04
@="default text"
"SzHex"=hex(1):41,00,42,00
"DwordHex"=hex(4):05,00,00,00,00
"NoBytes"=hex(1):

[HKLM\SOFTWARE\Canopus\Sub\Deep]
"x"="1"

[HKEY_LOCAL_MACHINE\SOFTWARE\Canopus\Kept\]
"y"="2"

[HKEY_USERS\.DEFAULT\x]
"ignored"="1"

[HKEY_CLASSES_ROOT\.m2p]
@="m2pfile"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\.tp]
@="tpfile"
"Kind"="machine"

[HKEY_CURRENT_USER\Software\Classes\.TP]
"Kind"="user"
)";

// The older format in the ANSI code page.
const char16_t* const Version4 = uR"(REGEDIT4

[hkey_current_user\software\canopus\tvr]
"RECFOLDER"="E:\\録画"
"Quote"=-
"AnsiHex"=hex(1):82,a0,00

[-HKEY_LOCAL_MACHINE\SOFTWARE\Canopus\Sub]
)";

// A damaged file: the lines that cannot be read go, with the values they belong to; the
// rest counts.
const char16_t* const Damaged = uR"(Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Canopus\TVR]
this is no registry line
"Later"="kept"
"Count"=dword:xyz
"BadHex"=hex:01,zz,\
  02
[HKEY_CURRENT_USER\Software\Canopus\TVR
"Lost"="under a broken key line"
)";

} // namespace

// Each test gets its own "Registry" folder inside a fresh TestDir, so files written by one test
// never reach another.
class RegistryTest : public ::testing::Test
{
  protected:
    void SetUp() override { platform::SetRegistryFolder(m_dir.mkdir("Registry")); }
    // Resets the folder to an empty path after every test; the file-association test, which has no
    // fixture, does the same by hand.
    void TearDown() override { platform::SetRegistryFolder(QString()); }

    // Most cases look up values under this one current-user key.
    RegValue CurrentUser(const QString& name)
    {
        return ReadRegValue(RegRoot::CurrentUser, "Software\\Canopus\\TVR", name);
    }

    TestDir m_dir;
};

TEST_F(RegistryTest, ValueTypesReadAsTheProgramExpects)
{
    // CrlfText gives the CR LF line ends of a real export. ReloadRegistry comes after the file is
    // written so the store reads it.
    m_dir.createFile("Registry/10-capture.reg", Utf16WithBom(CrlfText(QString::fromUtf16(Version5))));
    platform::ReloadRegistry();

    // Fields that the expected kind does not use must be empty text or 0.
    struct Case
    {
        const char* name;
        RegValue::Kind kind;
        QString text;
        qint32 number;
    };
    // Traced expectations: names match without regard to case ("recfolder"). dword 0000001e reads
    // as 30 and ffffffff as -1, a signed 32-bit value. Plain hex, and hex(4) with five bytes, give
    // Empty. hex(2), hex(7) and hex(b) read as Text with empty text. hex(1) 41,00,42,00 is decoded
    // as UTF-16 "AB". An empty name reads the @ default. A missing name gives Text with empty
    // text.
    const Case cases[] = {
        {"RecFolder", RegValue::Kind::Text, QString::fromUtf8("D:\\Video\\録画"), 0},
        {"recfolder", RegValue::Kind::Text, QString::fromUtf8("D:\\Video\\録画"), 0},
        {"Quote", RegValue::Kind::Text, "say \"hi\" \\o/", 0},
        {"Empty", RegValue::Kind::Text, "", 0},
        {"Count", RegValue::Kind::Number, "", 30},
        {"Zero", RegValue::Kind::Number, "", 0},
        {"Minus", RegValue::Kind::Number, "", -1},
        {"Bin", RegValue::Kind::Empty, "", 0},
        {"Long", RegValue::Kind::Empty, "", 0},
        {"Expand", RegValue::Kind::Text, "", 0},
        {"Multi", RegValue::Kind::Text, "", 0},
        {"Qword", RegValue::Kind::Text, "", 0},
        {"", RegValue::Kind::Text, "default text", 0},
        {"SzHex", RegValue::Kind::Text, "AB", 0},
        {"DwordHex", RegValue::Kind::Empty, "", 0},
        {"NoBytes", RegValue::Kind::Text, "", 0},
        {"Missing", RegValue::Kind::Text, "", 0},
    };
    for (const Case& c : cases) {
        const RegValue v = CurrentUser(c.name);
        EXPECT_EQ(v.kind, c.kind) << c.name;
        EXPECT_EQ(v.text, c.text) << c.name;
        EXPECT_EQ(v.number, c.number) << c.name;
    }
    // Conversions: a Number reads back as decimal text, an Empty reads as number 0, and a Number
    // holding 0 does not count as empty text.
    EXPECT_EQ(CurrentUser("Count").toText(), "30");
    EXPECT_EQ(CurrentUser("Bin").toNumber(), 0);
    EXPECT_TRUE(CurrentUser("Zero").kind == RegValue::Kind::Number && !CurrentUser("Zero").isEmptyText());

    // Key paths match without regard to case, and the short root HKLM is accepted.
    EXPECT_EQ(ReadRegValue(RegRoot::LocalMachine, "software\\canopus\\sub\\deep", "X").text, "1");
    // The key line for Kept ends in a backslash, yet the value is found under the path without it.
    EXPECT_EQ(ReadRegValue(RegRoot::LocalMachine, "SOFTWARE\\Canopus\\Kept", "y").text, "2");
    EXPECT_EQ(ReadRegValue(RegRoot::CurrentUser, "Software\\Canopus\\Nothing", "x").text, "");
    // For ClassesRoot, user classes win value by value. The user ".TP" key gives "Kind", while its
    // "@" still comes from the machine key.
    EXPECT_EQ(ReadRegValue(RegRoot::ClassesRoot, ".m2p", "").text, "m2pfile");
    EXPECT_EQ(ReadRegValue(RegRoot::ClassesRoot, ".tp", "").text, "tpfile");
    EXPECT_EQ(ReadRegValue(RegRoot::ClassesRoot, ".tp", "kind").text, "user");
}

// Files are read in name order, so later files override earlier ones.
TEST_F(RegistryTest, LaterFilesWinDeleteAndDamagedLinesAreSkipped)
{
    // No CrlfText here: bare LF line ends are accepted as well.
    m_dir.createFile("Registry/10-capture.reg", Utf16WithBom(QString::fromUtf16(Version5)));
    // The upper-case .REG extension is still read; Cp932Crlf encodes the old format in the ANSI
    // code page.
    m_dir.createFile("Registry/20-OLD.REG", Cp932Crlf(QString::fromUtf16(Version4)));
    m_dir.createFile("Registry/30-damaged.reg", QString::fromUtf16(Damaged).toUtf8());
    // This file has no header line and must be ignored: Count keeps 30 rather than becoming 1.
    m_dir.createFile("Registry/40-noheader.reg",
                     "[HKEY_CURRENT_USER\\Software\\Canopus\\TVR]\n\"Count\"=dword:1\n");
    // Only .reg files count, so this "Empty"="x" must not apply.
    m_dir.createFile(
        "Registry/50-notes.txt",
        "Windows Registry Editor Version 5.00\n[HKCU\\Software\\Canopus\\TVR]\n\"Empty\"=\"x\"\n");
    platform::ReloadRegistry();

    // The REGEDIT4 file replaces RecFolder even though its key and value names are in another
    // case.
    EXPECT_EQ(CurrentUser("RecFolder").text, QString::fromUtf8("E:\\録画"));
    // "=-" deletes a value set by an earlier file.
    EXPECT_EQ(CurrentUser("Quote").text, "");
    // In a REGEDIT4 file, hex(1) bytes are decoded through the ANSI code page rather than as
    // UTF-16.
    EXPECT_EQ(CurrentUser("AnsiHex").text, QString::fromUtf8("あ"));
    // The bad dword line in the damaged file leaves the earlier value in place.
    EXPECT_EQ(CurrentUser("Count").number, 30);
    EXPECT_EQ(CurrentUser("Later").text, "kept");
    // A bad hex line is dropped together with its continuation, and so is every value under a
    // broken key line.
    EXPECT_EQ(CurrentUser("BadHex").text, "");
    EXPECT_EQ(CurrentUser("Lost").text, "");
    EXPECT_EQ(CurrentUser("Empty").kind, RegValue::Kind::Text);
    EXPECT_EQ(CurrentUser("Empty").text, "");
    // "[-...]" removes the key and its subkeys (Deep), but not its sibling Kept.
    EXPECT_EQ(ReadRegValue(RegRoot::LocalMachine, "SOFTWARE\\Canopus\\Sub\\Deep", "x").text, "");
    EXPECT_EQ(ReadRegValue(RegRoot::LocalMachine, "SOFTWARE\\Canopus\\Kept", "y").text, "2");

    // Another folder, read again on the next read.
    platform::SetRegistryFolder(m_dir.mkdir("Other"));
    // No ReloadRegistry call: changing the folder alone makes the next read start from the empty
    // Other folder.
    EXPECT_EQ(CurrentUser("Count").text, "");
    EXPECT_EQ(CurrentUser("Count").kind, RegValue::Kind::Text);
}

// The loop only has to return for each input, without crashing or hanging. Inputs include an empty
// file, a bare mark, an odd-length UTF-16 file, megabyte runs of backslashes or unterminated text,
// and hex types beyond 32 bits.
TEST(RegistryParser, SurvivesBadInput)
{
    const QByteArray good = Utf16WithBom(QString::fromUtf16(Version5));
    std::vector<QByteArray> inputs = {
        QByteArray(),
        QByteArray("\xFF\xFE", 2),
        QByteArray("\xFF\xFE\x57", 3), // odd-length UTF-16
        good + 'x',
        QByteArray("REGEDIT4\n[HKCU\\A]\n\"v\"=hex:") + QByteArray(1 << 20, '\\'),
        QByteArray("REGEDIT4\n[HKCU\\A]\n\"v\"=\"") + QByteArray(1 << 20, 'a'),
        QByteArray("REGEDIT4\n[") + QByteArray(1 << 20, '\\') + "]",
        QByteArray("REGEDIT4\n[HKCU\\A]\n\"v\"=hex(ffffffff):") + QByteArray(3, '\x82'),
        QByteArray("REGEDIT4\n[HKCU\\A]\n\"v\"=hex(100000000):01"),
        QByteArray("REGEDIT4\n[HKCU\\A]\n\"\\"),
        QByteArray("Windows Registry Editor Version 5.00\n@=hex:\\\n"),
    };
    // Prefixes every 7 bytes cut the export mid-line and mid-code-unit.
    for (qsizetype cut = 0; cut < good.size(); cut += 7)
        inputs.push_back(good.left(cut));
    // The fixed seed keeps the noise the same on every run. Odd and even rounds use the ANSI
    // header and the UTF-16 mark, so both decoders are fed junk.
    QRandomGenerator random(1234);
    for (int i = 0; i < 200; ++i) {
        QByteArray noise = i % 2 ? QByteArray("REGEDIT4\n") : QByteArray("\xFF\xFE", 2);
        for (int n = int(random.bounded(400)); n > 0; --n)
            noise.append(char(random.bounded(256)));
        inputs.push_back(noise);
    }
    // A fresh store per input keeps one input's damage from shaping the next.
    for (const QByteArray& input : inputs) {
        platform::RegistryStore store;
        platform::RegExportParser::Parse(input, store);
    }

    platform::RegistryStore store;
    // A megabyte of newlines with no header is not an export.
    EXPECT_FALSE(platform::RegExportParser::Parse(QByteArray(1 << 20, '\n'), store).isExport);
    ASSERT_EQ(platform::RegExportParser::Parse(good, store).badLines, 0);
    // Replacing the last 8 bytes with 3 leaves an odd byte count; the expected result is exactly
    // one bad line.
    EXPECT_EQ(
        platform::RegExportParser::Parse(good.left(good.size() - 8) + QByteArray("\0x\0", 3), store).badLines,
        1);
    // By now the store holds both parses. Count's raw data is the dword's four bytes, low byte
    // first.
    EXPECT_EQ(store.Find(platform::RegistryRoot::CurrentUser, "Software\\Canopus\\TVR", "Count")->data,
              QByteArray("\x1e\0\0\0", 4));
}

TEST(RegistryParser, OneWarningNamesFileAndFirstBadLine)
{
    platform::RegistryStore store;
    const auto result = platform::RegExportParser::Parse(QString::fromUtf16(Damaged).toUtf8(), store);
    EXPECT_TRUE(result.isExport);
    EXPECT_EQ(result.firstBadLine, 4);
    EXPECT_EQ(result.badLines, 4);
    EXPECT_EQ(platform::RegExportParser::Warning("Registry/x.reg", result),
              "Registry/x.reg: line 4 not understood; skipped (and 3 more lines)");
    // Text with no header gives the "not a registry export" warning instead.
    EXPECT_EQ(
        platform::RegExportParser::Warning("y.reg", platform::RegExportParser::Parse("[HKCU\\A]", store)),
        "y.reg: not a registry export; ignored");
}

// Keys with many values (an index takes over from the plain list) and with few behave alike.
TEST(RegistryParser, ValuesSetOverriddenAndDeletedInKeysOfAnySize)
{
    // A count of 3 and a count of 40 must give the same results.
    for (int count : {3, 40}) {
        QString text = QStringLiteral("Windows Registry Editor Version 5.00\n[HKCU\\K]\n");
        for (int i = 0; i < count; ++i)
            text += QStringLiteral("\"V%1\"=dword:%2\n").arg(i).arg(i, 8, 16, QChar(u'0'));
        // v0 is deleted twice in a different case. Deleting a value already gone is not a bad
        // line, because the parse must still report zero. V1 is set again to 0x64 = 100.
        text += QStringLiteral("\"v0\"=-\n\"V1\"=dword:00000064\n\"v0\"=-\n\"NEW\"=\"x\"\n");
        platform::RegistryStore store;
        ASSERT_EQ(platform::RegExportParser::Parse(text.toUtf8(), store).badLines, 0);
        // Reads the first data byte, the dword's low byte or the first byte of UTF-16 "x", and
        // gives -1 when the value is absent.
        const auto number = [&](const QString& name) {
            const platform::RegistryValue* v = store.Find(platform::RegistryRoot::CurrentUser, "K", name);
            return v ? int(uchar(v->data[0])) : -1;
        };
        EXPECT_EQ(number("V0"), -1) << count;
        EXPECT_EQ(number("v1"), 100) << count;
        EXPECT_EQ(number("V2"), 2) << count;
        EXPECT_EQ(number(QStringLiteral("V%1").arg(count - 1)), count - 1) << count;
        EXPECT_EQ(number("new"), 'x') << count;
    }
}

// Exports are read as they stream in: size is no reason to refuse one (a whole hive is welcome).
TEST(RegistryParser, BigExportsAreReadWhole)
{
    QString text = QStringLiteral("Windows Registry Editor Version 5.00\r\n");
    const QString filler = QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Filler]\r\n\"v\"=\"") +
                           QString(1000, u'x') + QStringLiteral("\"\r\n");
    // The limit counts UTF-16 units, so the encoded export is about twice that in bytes. Each
    // filler block is about 1040 characters.
    while (text.size() < 9 * 1024 * 1024)
        text += filler;
    text += QStringLiteral("[HKEY_CURRENT_USER\\Software\\Canopus\\TVR]\r\n\"Last\"=\"found\"\r\n");
    platform::RegistryStore store;
    const auto result = platform::RegExportParser::Parse(Utf16WithBom(text), store);
    EXPECT_EQ(result.badLines, 0);
    const platform::RegistryValue* last =
        store.Find(platform::RegistryRoot::CurrentUser, "Software\\Canopus\\TVR", "last");
    ASSERT_TRUE(last);
    // Text data holds the UTF-16LE characters plus a two-byte terminator.
    EXPECT_EQ(last->data, QByteArray("f\0o\0u\0n\0d\0\0\0", 12));
}

// There are no .reg files, so ClassesRoot answers come from the temporary XDG folders.
TEST(RegistryDesktop, ClassesRootFallsBackToFileAssociations)
{
    TestDir dir;
    dir.mkdir("empty");
    dir.mkdir("Registry");
    // The user list names gone.desktop, which does not exist. The expected command therefore comes
    // from the system list's entry.
    dir.createFile("config/mimeapps.list", "[Default Applications]\nvideo/mpeg=gone.desktop;\n");
    dir.createFile("etc/mimeapps.list",
                   "[Default Applications]\nvideo/mpeg=vendor-player.desktop;other.desktop\n");
    // The id vendor-player.desktop is found as vendor/player.desktop. Only Exec from [Desktop
    // Entry] counts; the action's Exec is not used.
    dir.createFile("data/applications/vendor/player.desktop",
                   "[Desktop Entry]\nName=Player\nExec=myplayer --fs %f\n[Desktop Action x]\nExec=no\n");
    dir.createFile("data/applications/other.desktop", "[Desktop Entry]\nExec=other %U\n");
    // The old values are saved and restored at the end. XDG_CURRENT_DESKTOP is cleared so the
    // result does not depend on the session the test runs in.
    const char* names[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_CURRENT_DESKTOP"};
    const QString values[] = {dir.filePath("config"), dir.filePath("etc"), dir.filePath("data"), ""};
    std::vector<QByteArray> saved;
    for (int i = 0; i < 4; ++i) {
        saved.push_back(qgetenv(names[i]));
        qputenv(names[i], values[i].toUtf8());
    }
    platform::SetRegistryFolder(dir.filePath("Registry"));

    EXPECT_EQ(ReadRegValue(RegRoot::ClassesRoot, ".mpg", "").text, "video/mpeg");
    EXPECT_EQ(ReadRegValue(RegRoot::ClassesRoot, ".MPG", "").text, "video/mpeg");
    EXPECT_EQ(ReadRegValue(RegRoot::ClassesRoot, "video/mpeg\\shell\\open\\command", "").text,
              "myplayer --fs %f");
    // Only the default value is filled from the desktop entry.
    EXPECT_EQ(ReadRegValue(RegRoot::ClassesRoot, "video/mpeg\\shell\\open\\command", "other").text, "");
    EXPECT_EQ(ReadRegValue(RegRoot::ClassesRoot, "text/x-none\\shell\\open\\command", "").text, "");
    EXPECT_EQ(ReadRegValue(RegRoot::ClassesRoot, ".no-such-extension-here", "").text, "");
    // The fallback applies to ClassesRoot only.
    EXPECT_EQ(ReadRegValue(RegRoot::CurrentUser, ".mpg", "").text, "");

    platform::SetRegistryFolder(QString());
    for (int i = 0; i < 4; ++i) {
        // isNull tells an unset variable from an empty one, so a variable that was unset goes back
        // to unset.
        if (saved[size_t(i)].isNull())
            qunsetenv(names[i]);
        else
            qputenv(names[i], saved[size_t(i)]);
    }
}
