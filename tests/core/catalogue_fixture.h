// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/catalogue.h"
#include "catalogue/filelistsink.h"
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "testdir.h"
#include "textfiles.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QMap>

#include <ostream>

// Lets gtest print a QString in failure messages as quoted text.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// ListView1 as the catalogue sees it.
class FakeSink final : public FileListSink
{
  public:
    // Tags in the order their rows were added; rows holds each tag's cell texts, and selected
    // holds the tags a test marks selected.
    QList<int> order;
    QMap<int, QStringList> rows;
    QList<int> selected;
    // Record rows are kept as the texts they read when added.
    const Catalogue* catalogue = nullptr;

    void AddRecordRow(int tag, RowStyle style) override
    {
        // catalogue must be set first, which SetUp does; each of the 7 columns is read from the
        // record at tag in ffList.
        QStringList cells;
        for (int column = 0; column < 7; ++column)
            cells << catalogue->CellText(catalogue->ffList().Items.at(tag), column, style);
        AddRow(cells, tag);
    }
    void AddRow(const QStringList& cells, int tag) override
    {
        // A second row for the same tag fails the test but is still stored: its cells replace the
        // first, and order lists the tag twice.
        EXPECT_FALSE(rows.contains(tag)) << "second row for tag " << tag;
        rows.insert(tag, cells);
        order.append(tag);
    }
    void RemoveRowOfRecord(int tag) override
    {
        // A removed row also leaves order and the selection, so Names and SelectedRecords stop
        // listing it.
        rows.remove(tag);
        order.removeAll(tag);
        selected.removeAll(tag);
    }
    void SetCellOfRecord(int tag, int column, const QString& text) override
    {
        // A tag with no row is ignored.
        if (rows.contains(tag)) rows[tag][column] = text;
    }
    void Clear() override
    {
        rows.clear();
        order.clear();
        selected.clear();
    }
    QList<int> SelectedRecords() const override { return selected; }
    void DeselectAll() override { selected.clear(); }
    QList<int> AllRecords() const override { return order; }

    QStringList Names() const
    {
        QStringList names;
        // The first cell of each row in display order; value(0) gives an empty text for a row
        // without cells.
        for (int tag : order)
            names.append(rows.value(tag).value(0));
        return names;
    }
};

inline QDateTime At(int y, int mo, int d, int h, int mi, int s = 0)
{
    // A local-time QDateTime; seconds default to 0.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// A drive D: in a temporary folder with the recorder's folders: D:\Rec (recordings),
// D:\MTV\Schedule (reservations), D:\Log (logs), all named by a registry export.
class CatalogueTest : public ::testing::Test
{
  protected:
    TestDir dir;
    Catalogue cat;
    FakeSink sink;
    // Filled by cat.sleep instead of waiting, so a test can count the pauses the catalogue asked
    // for without spending them.
    QMap<int, int> sleeps; // ms -> how many times

    void SetUp() override
    {
        dir.mkdir("d/Rec");
        dir.mkdir("d/MTV/Schedule");
        dir.mkdir("d/Log");
        // The program's folder (where every refresh writes the backup copy) is C:\ here.
        qputenv("TOLMARIS_HOME", dir.path().toLocal8Bit());
        // C: and D: are mapped onto the temporary folder, so the Windows paths the catalogue reads
        // land inside it.
        platform::SetDriveMap(
            {{QStringLiteral("C:"), dir.path()}, {QStringLiteral("D:"), dir.filePath("d")}});
        AppPref().ClearData();
        // The base registry with no extra keys; a test calls WriteRegistry again to change it.
        WriteRegistry(QString());
        cat.sink = &sink;
        sink.catalogue = &cat;
        cat.sleep = [this](int ms) { ++sleeps[ms]; };
    }

    void TearDown() override
    {
        AppPref().ClearData();
        // Points the registry at no folder and reloads it, so no test sees another test's keys.
        platform::SetRegistryFolder(QString());
        platform::ReloadRegistry();
    }

    void WriteRegistry(const QString& extra)
    {
        const QString text =
            QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                           "[HKEY_CURRENT_USER\\Software\\Canopus\\MTV1000\\TVRUTIL\\Scheduler]\r\n"
                           "\"directory\"=\"D:\\\\Rec\"\r\n\r\n"
                           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Canopus\\MTV1000]\r\n"
                           "\"Path\"=\"D:\\\\MTV\"\r\n"
                           "\"savePath\"=\"D:\\\\Log\"\r\n\r\n") +
            extra;
        // extra comes after the base keys; the tests repeat the Scheduler section there, and
        // expect the recording folder to move to its value, such as Q:.
        dir.createFile("Registry/capture.reg", text.toUtf8());
        platform::SetRegistryFolder(dir.filePath("Registry"));
        platform::ReloadRegistry();
    }

    QString Recording(const QString& name, int size, const QDateTime& time, const QString& folder = "d/Rec")
    {
        // The file holds size bytes of 'x'; its modification time is then set through a read-only
        // handle, and a failure to set it fails the test.
        const QString path = dir.createFile(folder + "/" + name, QByteArray(size, 'x'));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly) &&
                    file.setFileTime(time, QFileDevice::FileModificationTime));
        return path;
    }

    // One log entry, its second line laid out as the recorder does: hour 6, minute 10 and
    // length 18 characters after "録画開始".
    static QString Entry(const QString& ymd, const QString& hh, const QString& mm, const QString& length,
                         const QString& channel, const QString& outputPath)
    {
        QString text = ymd + " 21:00:00 [ 予約処理を実行します ]\r\n";
        // length is right-justified to 4 characters, so "90" becomes "  90".
        text += ymd + " 録画開始時刻" + hh + "時 " + mm + "分 録画時間" + length.rightJustified(4) + "分間 " +
                channel + " を録画します\r\n";
        text += "  録画ファイル -- " + outputPath + "\r\n";
        text += "  出力ファイル  -- " + outputPath + "\r\n";
        return text;
    }

    // The log text is written encoded by Cp932.
    void WriteLog(const QString& name, const QString& text) { dir.createFile("d/Log/" + name, Cp932(text)); }

    int TotalSleeps() const
    {
        // Pauses of every length are counted together: {100: 2, 500: 1} gives 3.
        int n = 0;
        for (int c : sleeps)
            n += c;
        return n;
    }
};
