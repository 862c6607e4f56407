// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/foldertree.h"
#include "platform/paths.h"
#include "testdir.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

class FolderTreeTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_drive = m_dir.mkdir("d");
        platform::SetDriveMap({{"D:", m_drive}});
    }
    void TearDown() override { platform::SetDriveMap({}); }

    // Returns the subfolder names sorted. When withPlus is given, it also fills it with the sorted
    // names whose hasSubfolders flag is set, so the checks do not depend on listing order. `probe`
    // is passed straight to ListSubfolders.
    QStringList Names(const QString& folder, bool probe, QStringList* withPlus = nullptr)
    {
        QStringList names;
        for (const platform::Subfolder& f : platform::ListSubfolders(folder, probe)) {
            names << f.name;
            if (withPlus && f.hasSubfolders) *withPlus << f.name;
        }
        names.sort();
        if (withPlus) withPlus->sort();
        return names;
    }

    TestDir m_dir;
    QString m_drive;
};

TEST_F(FolderTreeTest, NormalizePathGivesTheDiskSpelling)
{
    m_dir.mkdir("d/Video/Long Folder Name");
    m_dir.mkdir("d/.hidden/Inner");
    struct Case
    {
        QString in, out;
    };
    // The expected output always uses the disk's letter case, an upper-case drive letter and a
    // trailing backslash. Surrounding spaces are trimmed and ".." steps are resolved.
    const Case cases[] = {
        {"d:\\video", "D:\\Video\\"},
        {"  D:\\VIDEO\\long folder name  ", "D:\\Video\\Long Folder Name\\"},
        {"D:", "D:\\"},
        {"d:", "D:\\"},
        {"D:\\", "D:\\"},
        // Gone components are dropped: the deepest existing folder remains.
        {"D:\\Video\\Gone\\Deeper", "D:\\Video\\"},
        {"D:\\Nothing", "D:\\"},
        // Hidden folders are kept, though no tree lists them.
        {"D:\\.HIDDEN\\inner", "D:\\.hidden\\Inner\\"},
        // A drive that is not mapped keeps only its letter.
        {"Q:\\Video", "Q:\\"},
        {"D:\\Video\\..\\Video", "D:\\Video\\"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::NormalizePath(c.in).toStdString(), c.out.toStdString()) << c.in.toStdString();
}

TEST_F(FolderTreeTest, SubfoldersAndTheProbe)
{
    m_dir.mkdir("d/Plain");
    m_dir.mkdir("d/Parent/Child");
    m_dir.mkdir("d/OnlyHidden/.secret");
    m_dir.mkdir("d/.Hidden/Child");
    // The folder name contains a backslash, and the listing below leaves it out.
    m_dir.mkdir("d/Back\\slash");
    m_dir.createFile("d/FilesOnly/a.mpg");
    m_dir.createFile("d/file.mpg");
    // Link is a symlink to Parent. It is listed, and it gets the plus sign because Parent has a
    // child.
    ASSERT_EQ(::symlink(QFile::encodeName(m_dir.filePath("d/Parent")).constData(),
                        QFile::encodeName(m_dir.filePath("d/Link")).constData()),
              0);

    QStringList withPlus;
    // Hidden folders, plain files and the backslash name are left out.
    EXPECT_EQ(Names("D:\\", true, &withPlus),
              (QStringList{"FilesOnly", "Link", "OnlyHidden", "Parent", "Plain"}));
    // Only hidden subfolders give no plus sign.
    EXPECT_EQ(withPlus, (QStringList{"Link", "Parent"}));

    EXPECT_TRUE(platform::HasSubfolders("D:\\Parent"));
    EXPECT_FALSE(platform::HasSubfolders("D:\\OnlyHidden\\"));
    EXPECT_FALSE(platform::HasSubfolders("D:\\FilesOnly"));
    // A missing folder and an unmapped drive both list nothing.
    EXPECT_TRUE(Names("D:\\Gone", true).isEmpty());
    EXPECT_TRUE(Names("Q:\\", false).isEmpty());
}

TEST_F(FolderTreeTest, UnlistableFoldersReportAnError)
{
    // CanListFolder sets error.number when it fails. The numbers expected below differ for a
    // missing folder, an unmapped drive and a folder without permission.
    platform::FolderError error;
    EXPECT_TRUE(platform::CanListFolder("D:\\", &error));
    EXPECT_FALSE(platform::CanListFolder("D:\\Gone", &error));
    EXPECT_EQ(error.number, 76);
    EXPECT_FALSE(platform::CanListFolder("Q:\\", &error));
    EXPECT_EQ(error.number, 68);
    // The locked case runs only when not root, because root reads a mode-0 folder anyway. The mode
    // is restored afterwards so the test folder can be removed.
    if (::geteuid() != 0) {
        const QString locked = m_dir.mkdir("d/Locked");
        ::chmod(QFile::encodeName(locked).constData(), 0);
        EXPECT_FALSE(platform::CanListFolder("D:\\Locked", &error));
        EXPECT_EQ(error.number, 70);
        ::chmod(QFile::encodeName(locked).constData(), 0755);
    }
}
