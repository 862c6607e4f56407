// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "foundation/filesize.h"
#include "platform/paths.h"
#include "testdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ostream>

// gtest prints QString values in failure messages as quoted UTF-8 text through this overload.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

TEST(FormatSize, UnitsRoundingAndShortestText)
{
    // Sizes are in bytes. 0 shows as "- ". Up to exactly 1024 KB the size stays in KB, and one
    // byte more switches to MB. At most two decimals are shown, and trailing zeros are dropped.
    constexpr qint64 KB = 1024, MB = KB * KB, GB = MB * KB;
    struct Case
    {
        qint64 size;
        const char* text;
    };
    // Ties round half to even: 1152 bytes is 1.125 KB, shown as "1.12", and 3.375 shows as "3.38".
    // The qint64 maximum is 2^63-1 bytes, which shows as 2^33 GB. Negative sizes stay in KB: the
    // qint64 minimum is -2^63 bytes, which is -2^53 KB.
    const Case cases[] = {
        {0, "- "},
        {1, "0 KB"},
        {512, "0.5 KB"},
        {1023, "1 KB"},
        {MB, "1024 KB"},
        {MB + 1, "1 MB"},
        {GB, "1024 MB"},
        {GB + 1, "1 GB"},
        {GB + GB / 2, "1.5 GB"},
        {2 * GB, "2 GB"},
        {GB * 5 / 4, "1.25 GB"},
        // Exact ties at the third decimal go to the even hundredth.
        {1152, "1.12 KB"},                      // 1.125
        {1177, "1.15 KB"},                      // 1.1494140625
        {KB * 3 + 128, "3.12 KB"},              // 3.125
        {KB * 3 + 384, "3.38 KB"},              // 3.375
        {GB * 1000 + GB / 8 * 3, "1000.38 GB"}, // 1000.375
        {std::numeric_limits<qint64>::max(), "8589934592 GB"},
        {-512, "-0.5 KB"},
        {std::numeric_limits<qint64>::min(), "-9007199254740992 KB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatSize(c.size), c.text) << c.size;
}

class FileSizeTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        platform::SetDriveMap({{"D:", m_dir.path()}});
        AppPref().SaveSetting("Setting", "UseCreateDateTime", "0");
    }
    void TearDown() override
    {
        platform::SetDriveMap({});
        AppPref().SaveSetting("Setting", "UseCreateDateTime", "0");
    }

    TestDir m_dir;
};

TEST_F(FileSizeTest, FileInfoDatesToTheSecondAndSizes)
{
    // The 600 ms part is there to show that GetFileInfo drops the fraction of a second.
    const QDateTime written(QDate(2004, 5, 6), QTime(7, 8, 9, 600));
    QFile file(m_dir.createFile("Rec/a.mpg", QByteArray(3000, 'x')));
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
    file.close();

    VbDate date = 1;
    qint64 size = 1;
    // An upper-case path still finds Rec/a.mpg, and the date comes out whole to the second.
    ASSERT_TRUE(GetFileInfo("D:\\REC\\A.MPG", date, size));
    EXPECT_EQ(size, 3000);
    EXPECT_DOUBLE_EQ(date, DateSerial(2004, 5, 6, 7, 8, 9));

    // With the setting at 1 the date is the creation time. GetFileTimes still reports the write
    // time to the millisecond.
    AppPref().SaveSetting("Setting", "UseCreateDateTime", "1");
    VbDate creation = 0, lastWrite = 0, lastAccess = 0;
    GetFileTimes("D:\\Rec\\a.mpg", creation, lastWrite, lastAccess);
    ASSERT_TRUE(GetFileInfo("D:\\Rec\\a.mpg", date, size));
    EXPECT_EQ(date, creation);
    EXPECT_DOUBLE_EQ(lastWrite, DateFromDateTime(written)); // to the millisecond

    // These are sentinels: a failed lookup, whether for a missing file or a UNC path, returns
    // false and leaves both outputs as they were.
    date = 5;
    size = 6;
    EXPECT_FALSE(GetFileInfo("D:\\Rec\\missing.mpg", date, size));
    EXPECT_FALSE(GetFileInfo("\\\\server\\share\\a.mpg", date, size));
    EXPECT_EQ(date, 5);
    EXPECT_EQ(size, 6);
}

TEST_F(FileSizeTest, CreationDateOnlyWhenTheSettingIsOne)
{
    QFile file(m_dir.createFile("c.mpg", "data"));
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_TRUE(
        file.setFileTime(QDateTime(QDate(2004, 5, 6), QTime(7, 8, 9)), QFileDevice::FileModificationTime));
    file.close();
    VbDate creation = 0, lastWrite = 0, lastAccess = 0;
    GetFileTimes("D:\\c.mpg", creation, lastWrite, lastAccess);
    // If the creation time has the modification year, the file system reports no separate birth
    // time, and the test cannot tell the two apart.
    if (SplitDate(creation).year == 2004) GTEST_SKIP() << "no birth times on this file system";

    // The setting is read as a number, and only a value equal to 1 selects the creation time. "01"
    // and " 1.0" count, while 0.6 and 1.4 are not rounded and so do not.
    const struct
    {
        const char* setting;
        bool creation;
    } cases[] = {{"1", true},    {"01", true},   {" 1.0", true}, {"0", false},
                 {"0.6", false}, {"1.4", false}, {"x", false}};
    for (const auto& c : cases) {
        AppPref().SaveSetting("Setting", "UseCreateDateTime", c.setting);
        VbDate date = 0;
        qint64 size = 0;
        ASSERT_TRUE(GetFileInfo("D:\\c.mpg", date, size));
        EXPECT_EQ(SplitDate(date).year == 2004, !c.creation) << c.setting;
    }
}

TEST_F(FileSizeTest, UnreadableFileHasDateAndNoSize)
{
    // A pipe stands for a file that cannot be read as usual; reading it must not wait.
    const QString fifo = m_dir.filePath("pipe.mpg");
    // A named pipe blocks an ordinary open. GetFileInfo must still return true with a real date
    // and report size 0 without waiting.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    VbDate date = 0;
    qint64 size = 1;
    EXPECT_TRUE(GetFileInfo("D:\\pipe.mpg", date, size));
    EXPECT_EQ(size, 0);
    EXPECT_GT(date, DateSerial(2000, 1, 1));
}

TEST_F(FileSizeTest, SetTimesAndFolderTime)
{
    m_dir.createFile("Rec/b.mpg", "data");
    // The quarter second checks that SetFileTimes keeps fractions of a second.
    const VbDate write = DateSerial(2003, 2, 1, 12, 30, 45) + 0.25 / 86400;
    const VbDate access = DateSerial(2003, 2, 2, 1, 2, 3);
    ASSERT_TRUE(SetFileTimes("D:\\Rec\\b.mpg", DateSerial(2000, 1, 1), write, access));
    VbDate creation = 0, lastWrite = 0, lastAccess = 0;
    GetFileTimes("D:\\Rec\\b.mpg", creation, lastWrite, lastAccess);
    EXPECT_DOUBLE_EQ(lastWrite, write);
    EXPECT_DOUBLE_EQ(lastAccess, access);

    // A creation time of 0 is passed for the folder. The later read of the folder time uses a
    // lower-case path.
    ASSERT_TRUE(SetFileTimes("D:\\Rec", 0, write, access)); // folders too
    EXPECT_DOUBLE_EQ(GetFolderTime("D:\\rec"), write);
    EXPECT_FALSE(SetFileTimes("D:\\Rec\\none.mpg", 0, write, access));

    // Both a missing folder and an unmapped drive give the same fallback date, 1601-01-01.
    EXPECT_EQ(GetFolderTime("D:\\NoSuchFolder"), DateSerial(1601, 1, 1));
    EXPECT_EQ(GetFolderTime("D:\\NoSuchFolder"), GetFolderTime("Q:\\"));
}
