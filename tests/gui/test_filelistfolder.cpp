// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/catalogue.h"
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "mainwindow/fileiconcache.h"
#include "mainwindow/filelistview.h"
#include "mainwindow/folderlisting.h"
#include "platform/paths.h"
#include "testdir.h"
#include "windowtest.h"

#include <QTest>

// Listing a browsed folder: its section's records, then the files of each video extension.
class TestFileListFolder final : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void listsSectionAndFiles();
    void aLaterFolderTakesThePlaceOfTheFirst();
    void favouritesTabStoresItsOwnKey();

  private:
    TestDir m_dir;
    QString m_folder;
};

// Each test gets a reset window state and a temporary folder holding two video files (one with an
// upper-case extension), a text file and a dot-prefixed video file; the checks expect only the
// first two to be listed from disk.
void TestFileListFolder::init()
{
    WindowTest::Reset();
    m_dir.createFile(QStringLiteral("a.mpg"), QByteArray(1000, 'x'));
    m_dir.createFile(QStringLiteral("b.M2P"), QByteArray(20, 'x'));
    m_dir.createFile(QStringLiteral("c.txt"), QByteArray(5, 'x'));
    m_dir.createFile(QStringLiteral(".hidden.mpg"), QByteArray(5, 'x'));
    // The listings are handed the folder in its Windows form, and every later comparison uses that
    // same form, so it must not come out empty.
    m_folder = platform::ToWindows(m_dir.path());
    QVERIFY(!m_folder.isEmpty());
}

void TestFileListFolder::listsSectionAndFiles()
{
    ClassPref3& pref = AppPref();
    // The folder's section holds a record for a file no longer on disk and one for a.mpg; each
    // value's comma-separated fields feed the status, length and channel cells checked below.
    pref.SaveSetting(m_folder, QStringLiteral("gone.mpg"), QStringLiteral("再生済み,01:05,[3]CHU,12345"));
    pref.SaveSetting(m_folder, QStringLiteral("a.mpg"), QStringLiteral("再生済み,00:30,[12]TX,1000"));
    // Short display is switched on and channel 3 is given a short name, so the channel check below
    // shows that the folder listing keeps the stored text.
    pref.SaveSetting(QStringLiteral("Setting"), QStringLiteral("ShortDisp"), QStringLiteral("1"));
    pref.SaveSetting(QStringLiteral("チャンネル略称"), QStringLiteral("3"), QStringLiteral("N"));

    Catalogue catalogue;
    catalogue.ReadChannelKeys();
    catalogue.PutCatalogueAside(ListMode::DriveFolder);
    QString status;
    QObject::connect(&catalogue, &Catalogue::StatusChanged, [&](int panel, const QString& text) {
        if (panel == 2) status = text;
    });
    FileListView list;
    // This leftover row must be cleared by the listing: three rows remain afterwards, and none of
    // them is this one.
    list.AddRow({QStringLiteral("old.mpg")}, 0);
    catalogue.sink = &list; // as the window wires them
    FolderListing listing(catalogue, list);
    QString exprolerPath;
    // Tab 1 is the drive tab, so the path is reported through setExprolerPath and stored under
    // ExprolerPath, as the checks below confirm.
    listing.currentTab = [] { return 1; };
    listing.setExprolerPath = [&](const QString& path) { exprolerPath = path; };

    // The listing completes within this call: afterwards it is no longer filling, and panel 2
    // counts the three records gone.mpg, a.mpg and b.M2P.
    listing.clsDTree_Change(m_folder);
    QVERIFY(!listing.InListFill());
    QCOMPARE(exprolerPath, m_folder);
    QCOMPARE(pref.GetText(QStringLiteral("Setting"), QStringLiteral("ExprolerPath")), m_folder);
    QCOMPARE(status, QStringLiteral("3 Files"));
    QCOMPARE(list.RowCount(), 3);
    // A refill leaves no current row and no selection behind.
    QCOMPARE(list.CurrentRow(), -1);
    QVERIFY(list.SelectedRecords().isEmpty());
    QCOMPARE(catalogue.ffList().Mode, ListMode::DriveFolder);
    QCOMPARE(catalogue.ffList().Count(), 3);

    // The section's records come first, a file found again keeps its stored facts.
    const int gone = list.RowOfRecord(0);
    QCOMPARE(list.CellText(gone, 0), QStringLiteral("gone.mpg"));
    QCOMPARE(list.CellText(gone, 2), QStringLiteral("済み"));
    QCOMPARE(list.CellText(gone, 3), QStringLiteral("1H 05M"));
    QCOMPARE(list.CellText(gone, 4), QStringLiteral("[3]CHU")); // never abbreviated here
    QCOMPARE(list.CellText(gone, 6), m_folder);
    QCOMPARE(list.CellText(list.RowOfRecord(1), 0), QStringLiteral("a.mpg"));
    QCOMPARE(list.CellText(list.RowOfRecord(1), 4), QStringLiteral("[12]TX"));
    QCOMPARE(list.CellText(list.RowOfRecord(2), 0), QStringLiteral("b.M2P"));
    for (int k = 0; k < catalogue.ffList().Count(); ++k)
        QVERIFY(catalogue.ffList().Listed(k));

    // Icons come from the files themselves, looked up when asked for.
    QVERIFY(list.Icons().LoadFileIcon(m_folder + QStringLiteral("\\a.mpg")));
    // gone.mpg exists only as a stored record, so no icon can be loaded for it.
    QVERIFY(!list.Icons().LoadFileIcon(m_folder + QStringLiteral("\\gone.mpg")));
    // The same file named in other letter case is found and cached under its own key.
    QVERIFY(list.Icons().LoadFileIcon(m_folder.toUpper() + QStringLiteral("\\A.MPG")));
    // The two entries are the lower-case and upper-case keys for a.mpg; the failed lookup for
    // gone.mpg added none.
    QCOMPARE(list.Icons().Count(), 2);
}

void TestFileListFolder::aLaterFolderTakesThePlaceOfTheFirst()
{
    Catalogue catalogue;
    catalogue.PutCatalogueAside(ListMode::DriveFolder);
    FileListView list;
    FolderListing listing(catalogue, list);
    listing.currentTab = [] { return 1; };
    QStringList paths;
    listing.setExprolerPath = [&](const QString& path) { paths << path; };
    // Another folder chosen before the first one's answers are all in.
    const QString other = m_folder + QStringLiteral("\\none");
    catalogue.sink = &list; // as the window wires them
    bool asked = false;
    QObject::connect(&catalogue, &Catalogue::CapacityChanged, [&](const CapacityView&) {
        // std::exchange returns the old flag, so only the first capacity report starts the second
        // folder; later reports during either listing do nothing.
        if (!std::exchange(asked, true)) listing.clsDTree_Change(other);
    });
    // The first listing is still running when the handler switches to the other folder, which does
    // not exist on disk.
    listing.clsDTree_Change(m_folder);
    QCOMPARE(paths, (QStringList{m_folder, other}));
    // Nothing from the first folder survives: there are no rows, and any record left names the
    // second folder.
    QCOMPARE(list.RowCount(), 0);
    for (const VideoRec& rec : std::as_const(catalogue.ffList().Items))
        QCOMPARE(rec.Folder, other);
    QVERIFY(!listing.InListFill());
}

void TestFileListFolder::favouritesTabStoresItsOwnKey()
{
    Catalogue catalogue;
    catalogue.PutCatalogueAside(ListMode::Favourite);
    FileListView list;
    FolderListing listing(catalogue, list);
    // Tab 2 is the favourites tab, so the path goes to MemFolderPath instead, and the drive tab's
    // callback and key stay untouched.
    listing.currentTab = [] { return 2; };
    bool changed = false;
    listing.setExprolerPath = [&](const QString&) { changed = true; };
    listing.clsDTree_Change(m_folder);
    QVERIFY(!changed);
    QCOMPARE(AppPref().GetText(QStringLiteral("Setting"), QStringLiteral("MemFolderPath")), m_folder);
    // The default of "-" tells a missing ExprolerPath apart from an empty one.
    QCOMPARE(
        AppPref().GetText(QStringLiteral("Setting"), QStringLiteral("ExprolerPath"), QStringLiteral("-")),
        QStringLiteral("-"));
    // With no stored records, only the two video files on disk are listed.
    QCOMPARE(list.RowCount(), 2);
}

QTEST_MAIN(TestFileListFolder)
#include "test_filelistfolder.moc"
