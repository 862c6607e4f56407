// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/helpers.h"
#include "foundation/vbdate.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

TEST(PathHelpers, JoinCompareAndSplit)
{
    struct Join
    {
        const char16_t* base;
        const char16_t* part;
        const char16_t* expected;
    };
    // JoinPath adds a backslash only when the base lacks one, and an empty base returns the part
    // unchanged. A part that starts with a backslash is not collapsed, so the result holds two
    // backslashes.
    for (const Join& c :
         {Join{u"C:\\Rec", u"a.mpg", u"C:\\Rec\\a.mpg"}, Join{u"C:\\Rec\\", u"x.mpg", u"C:\\Rec\\x.mpg"},
          Join{u"C:\\", u"a.mpg", u"C:\\a.mpg"}, Join{u"", u"x.mpg", u"x.mpg"},
          Join{u"C:\\Rec", u"\\a", u"C:\\Rec\\\\a"}})
        EXPECT_EQ(JoinPath(QString::fromUtf16(c.base), QString::fromUtf16(c.part)),
                  QString::fromUtf16(c.expected));

    // The comparison ignores letter case and a trailing backslash, so "" equals "\".
    EXPECT_TRUE(IsSamePath("C:\\REC", "c:\\rec\\"));
    EXPECT_TRUE(IsSamePath("", "\\"));
    EXPECT_FALSE(IsSamePath("C:\\Rec", "C:\\Rec2"));

    struct Name
    {
        const char* path;
        const char* folder;
    };
    // FolderName gives the last component and is empty for drive roots, bare names with or without
    // a trailing backslash, "" and "\\".
    for (const Name& c : {Name{"C:\\Rec\\Movies\\", "Movies"}, Name{"C:\\Rec\\a.mpg", "a.mpg"},
                          Name{"D:\\", ""}, Name{"D:", ""}, Name{"D:\\Video\\", "Video"}, Name{"name", ""},
                          Name{"name\\", ""}, Name{"", ""}, Name{"\\\\", ""}})
        EXPECT_EQ(FolderName(c.path), c.folder) << c.path;

    struct Ext
    {
        const char* name;
        const char* expected;
    };
    // Everything from the last dot on is cut, so ".hidden" becomes "" and "a." becomes "a".
    for (const Ext& c :
         {Ext{"abc.def.mpg", "abc.def"}, Ext{"noext", ""}, Ext{".hidden", ""}, Ext{"a.", "a"}, Ext{"", ""}})
        EXPECT_EQ(WithoutExt(c.name), c.expected) << c.name;

    // InStrLast gives a 1-based position: the last dot of "a.b.c" is at 4. It returns 0 when there
    // is no match, and the match is case-sensitive. An empty search also gives 0.
    EXPECT_EQ(InStrLast("a.b.c", "."), 4);
    EXPECT_EQ(InStrLast("abc", "."), 0);
    EXPECT_EQ(InStrLast("aBc", "b"), 0);
    EXPECT_EQ(InStrLast("a.b", ""), 0);
    EXPECT_EQ(InStrLast("a.b", ".b"), 0);
}

namespace {

// One GetToken result, with the position GetToken left behind after that call.
struct Field
{
    QString text;
    qint32 position;
};

// Calls GetToken once with the text, then with "" until the position stops moving.
std::vector<Field> Tokens(const QString& text, int calls)
{
    // Any calls after the text ends show whether the position stays put and empty fields come
    // back.
    std::vector<Field> fields;
    qint32 position = 0;
    for (int i = 0; i < calls; ++i) {
        const QString field = GetToken(i == 0 ? text : QString(), position);
        fields.push_back({field, position});
    }
    return fields;
}

} // namespace

TEST(GetToken, SplitsFieldsAsTheDataFileNeeds)
{
    struct Case
    {
        QString text;
        std::vector<std::pair<QString, qint32>> expected;
    };
    // The position after a field is the 1-based index of the next character. "1140," ends at 5, so
    // position 6 follows. The last field leaves length + 1, and a trailing comma adds no empty
    // field. Leading blanks, including U+3000, are skipped, while trailing ones are kept. After a
    // closing quote one more character is skipped whatever it is: in "a""b",c the first field is
    // "a", and "b\"" follows because a quote inside a field is literal. CR LF counts as one
    // separator.
    const Case cases[] = {
        {"1140,1920,9015,3705", {{"1140", 6}, {"1920", 11}, {"9015", 16}, {"3705", 20}, {"", 20}}},
        {"1140,1920,9015,3705,", {{"1140", 6}, {"1920", 11}, {"9015", 16}, {"3705", 21}, {"", 21}}},
        {"a,,b", {{"a", 3}, {"", 4}, {"b", 5}, {"", 5}}},
        {"  ab ,c", {{"ab ", 7}, {"c", 8}}},
        {QString::fromUtf16(u"\u3000 x,y"), {{"x", 5}, {"y", 6}}},
        {"\"a,b\",c", {{"a,b", 7}, {"c", 8}}},
        {"x\"y,z", {{"x\"y", 5}, {"z", 6}}},
        {"\"a\"\"b\",c", {{"a", 5}, {"b\"", 8}, {"c", 9}}},
        {"ab\r\ncd", {{"ab", 5}, {"cd", 7}}},
        {"ab\rcd", {{"ab", 4}, {"cd", 6}}},
        {"\"C:\\Program Files\\p.exe\" /a %1", {{"C:\\Program Files\\p.exe", 26}, {"/a %1", 31}}},
        {"\"open", {{"open", 6}, {"", 6}}},
        {"   ", {{"", 4}, {"", 4}}},
    };
    for (const Case& c : cases) {
        const auto fields = Tokens(c.text, int(c.expected.size()));
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(fields[i].text, c.expected[i].first) << c.text.toStdString() << " field " << i;
            EXPECT_EQ(fields[i].position, c.expected[i].second) << c.text.toStdString() << " field " << i;
        }
    }
}

// Besides the default comma, a separator string can be given.
TEST(GetToken, KeptTextExtraSeparatorsAndOddPositions)
{
    qint32 position = 0;
    EXPECT_EQ(GetToken("abc,d", position), "abc");
    qint32 other = 0;
    EXPECT_EQ(GetToken("p;q,r,s", other, ";"), "p");
    // An empty text continues on the latest text passed to GetToken by any caller, here "p;q,r,s".
    // Only the position belongs to the caller.
    EXPECT_EQ(GetToken("", other, ";"), "q");
    // An empty text continues on the text of the latest call, at the caller's position.
    EXPECT_EQ(position, 5);
    // Position 5 in "p;q,r,s" with the comma separator reads "r".
    EXPECT_EQ(GetToken("", position), "r");

    position = -5; // treated like 0
    EXPECT_EQ(GetToken("a,b", position), "a");
    EXPECT_EQ(position, 3);
    position = std::numeric_limits<qint32>::max();
    EXPECT_EQ(GetToken("", position), "");
    EXPECT_EQ(position, std::numeric_limits<qint32>::max());
}

TEST(Dates, CalendarFieldsAndTexts)
{
    // Day 0 is 1899-12-30, so 1900-01-01 is day 2.
    EXPECT_EQ(DateSerial(1899, 12, 30), 0.0);
    EXPECT_EQ(DateSerial(1900, 1, 1), 2.0);
    EXPECT_EQ(DateSerial(1601, 1, 1), -109205.0);
    // 1899-12-29 is day -1. Its 06:00 adds a quarter day counted forward from that day, which is
    // stored as -1.25.
    EXPECT_DOUBLE_EQ(DateSerial(1899, 12, 29, 6), -1.25); // time stays positive before the epoch
    // Month 13 and hour 24 roll over, and two-digit years map to 2005 and 1999.
    EXPECT_EQ(DateSerial(2001, 13, 1), DateSerial(2002, 1, 1));
    EXPECT_EQ(DateSerial(2002, 1, 1, 24), DateSerial(2002, 1, 2));
    EXPECT_EQ(DateSerial(5, 1, 1), DateSerial(2005, 1, 1));
    EXPECT_EQ(DateSerial(99, 1, 1), DateSerial(1999, 1, 1));

    // The weekday is given in Japanese between the date and the time. A year under 1000 is not
    // padded.
    EXPECT_EQ(DateWithWeekday(DateSerial(2001, 12, 29, 21, 5)), QString::fromUtf8("2001/12/29(土) 21:05"));
    EXPECT_EQ(DateWithWeekday(DateSerial(2002, 1, 1)), QString::fromUtf8("2002/01/01(火) 00:00"));
    EXPECT_EQ(DateWithWeekday(DateSerial(812, 3, 4, 5, 6)), QString::fromUtf8("812/03/04(日) 05:06"));

    const DateFields f = SplitDate(DateSerial(1899, 12, 29, 6, 30, 15));
    EXPECT_EQ(f.year, 1899);
    EXPECT_EQ(f.day, 29);
    EXPECT_EQ(f.hour, 6);
    EXPECT_EQ(f.minute, 30);
    EXPECT_EQ(f.second, 15);

    // Seconds are ignored, but the date must match as well as the hour and minute.
    EXPECT_TRUE(IsSameMinute(DateSerial(2005, 5, 5, 10, 15, 1), DateSerial(2005, 5, 5, 10, 15, 59)));
    EXPECT_FALSE(IsSameMinute(DateSerial(2005, 5, 5, 10, 15, 59), DateSerial(2005, 5, 5, 10, 16, 0)));
    EXPECT_FALSE(IsSameMinute(DateSerial(2005, 5, 5, 10, 15), DateSerial(2005, 5, 6, 10, 15)));

    // Garbage dates give fields, not a crash.
    SplitDate(std::numeric_limits<double>::quiet_NaN());
    SplitDate(1e300);
    EXPECT_FALSE(DateTimeFromDate(-1e300).isValid());
}

TEST(Dates, LocalDateTimeToTheMillisecond)
{
    const QDateTime t(QDate(2006, 7, 8), QTime(9, 10, 11, 123));
    const VbDate d = DateFromDateTime(t);
    // The round trip keeps milliseconds, also for a date before the epoch.
    EXPECT_EQ(DateTimeFromDate(d), t);
    EXPECT_DOUBLE_EQ(d, DateSerial(2006, 7, 8, 9, 10, 11) + 0.123 / 86400);
    const QDateTime before(QDate(1800, 2, 3), QTime(23, 59, 59, 999));
    EXPECT_EQ(DateTimeFromDate(DateFromDateTime(before)), before);
    // The same instant in UTC form gives the same local serial.
    EXPECT_EQ(DateFromDateTime(t.toUTC()), d);
}

TEST(Numbers, LeadingNumberWholeNumberAndSingleText)
{
    struct Leading
    {
        const char* text;
        double value;
    };
    // The longest numeric prefix is read after leading spaces; a tab is not skipped. An exponent
    // without digits is ignored ("2e" gives 2). An overflow such as "1e999" gives 0.
    for (const Leading& c :
         {Leading{"1140", 1140}, Leading{"  -12.5xyz", -12.5}, Leading{"+3", 3}, Leading{".5", 0.5},
          Leading{"1e3", 1000}, Leading{"1E-2x", 0.01}, Leading{"2e", 2}, Leading{"2e+", 2},
          Leading{"abc", 0}, Leading{"", 0}, Leading{"-", 0}, Leading{".", 0}, Leading{"1e999", 0},
          Leading{"\t5", 0}, Leading{"12 34", 12}})
        EXPECT_DOUBLE_EQ(LeadingNumber(c.text), c.value) << c.text;

    struct Whole
    {
        QVariant value;
        qint32 expected;
    };
    // Halves round to even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Values beyond qint32 are
    // clamped. Strings go through their leading number, so "1.5x" gives 2. true gives -1, and null
    // and NaN give 0.
    const Whole wholes[] = {{QVariant(0), 0},
                            {QVariant(2.5), 2},
                            {QVariant(3.5), 4},
                            {QVariant(-2.5), -2},
                            {QVariant(1e12), std::numeric_limits<qint32>::max()},
                            {QVariant(-1e12), std::numeric_limits<qint32>::min()},
                            {QVariant(QString("1")), 1},
                            {QVariant(QString(" 0.5")), 0},
                            {QVariant(QString("1.5x")), 2},
                            {QVariant(QString("x1")), 0},
                            {QVariant(), 0},
                            {QVariant(true), -1},
                            {QVariant(std::numeric_limits<double>::quiet_NaN()), 0},
                            {QVariant(qint64(1) << 40), std::numeric_limits<qint32>::max()}};
    for (const Whole& c : wholes)
        EXPECT_EQ(WholeNumber(c.value), c.expected) << c.value.toString().toStdString();

    struct Single
    {
        double value;
        const char* text;
    };
    // About seven significant digits are kept: 1234567.8 shows as "1234568". Large values use
    // exponent form such as "1E+10".
    for (const Single& c :
         {Single{1140, "1140"}, Single{1.5, "1.5"}, Single{0, "0"}, Single{-60, "-60"}, Single{0.1, "0.1"},
          Single{1234567.8, "1234568"}, Single{9015.25, "9015.25"}, Single{1e10, "1E+10"}})
        EXPECT_EQ(SingleText(c.value), c.text) << c.value;
}

TEST(WindowPlace, ParsedLikeRestoreWindowPos)
{
    WindowPos pos;
    // Empty text is rejected. Missing trailing fields become 0.
    EXPECT_FALSE(ParseWindowPos("", pos));
    ASSERT_TRUE(ParseWindowPos("1140,1920,9015,3705", pos));
    EXPECT_EQ(pos.left, 1140);
    EXPECT_EQ(pos.top, 1920);
    EXPECT_EQ(pos.width, 9015);
    EXPECT_EQ(pos.height, 3705);
    ASSERT_TRUE(ParseWindowPos("100,200", pos));
    EXPECT_EQ(pos.left, 100);
    EXPECT_EQ(pos.top, 200);
    EXPECT_EQ(pos.width, 0);
    EXPECT_EQ(pos.height, 0);
    // Each field takes its leading number, so "x" gives 0 and "12abc" gives 12. -7.5 is kept as a
    // float, while 1e99 cannot fit one and reads as 0.
    ASSERT_TRUE(ParseWindowPos("x, -7.5,1e99,12abc", pos));
    EXPECT_EQ(pos.left, 0);
    EXPECT_EQ(pos.top, -7.5f);
    EXPECT_EQ(pos.width, 0); // beyond a single: unreadable
    EXPECT_EQ(pos.height, 12);
}
