// SPDX-License-Identifier: GPL-3.0-or-later
// Times ListView1 with the catalogue behind it at 100,000 records (or argv[1]): the list's fill
// after a node click of the recording tree (the records are in memory; no folder is searched),
// each drawn once, and a click on each column header, the sort drawn once. Prints one line of
// milliseconds of CPU time per step (a busy machine disturbs them less than wall-clock time),
// the best of three rounds.
//
//   QT_QPA_PLATFORM=offscreen filelist_timing [RECORDS]
#include "catalogue/catalogue.h"
#include "catalogue/videorec.h"
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "mainwindow/filelistview.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

void Attach(FileListView& list, Catalogue& catalogue)
{
    auto attach = [&](auto& view) {
        if constexpr (requires { view.SetCatalogue(&catalogue); })
            view.SetCatalogue(&catalogue);
        else
            view.SetRecords(&catalogue.ffList());
    };
    attach(list);
    catalogue.sink = &list;
}

qint64 CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void Draw(FileListView& list)
{
    list.Flush();
    list.viewport()->repaint();
    QApplication::processEvents();
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir home;
    qputenv("TOLMARIS_HOME", home.path().toUtf8());
    AppPref().ClearData();

    Catalogue catalogue;
    catalogue.sleep = [](int) {};
    static const QString channels[] = {QStringLiteral("[12] 中央放送"), QStringLiteral("[3] 東テレビ"),
                                       QStringLiteral("[C21] ケーブル"), QStringLiteral("[8] 北")};
    catalogue.ffList().Items.reserve(records);
    for (int i = 0; i < records; ++i) {
        VideoRec rec;
        rec.Folder = QStringLiteral("D:\\Rec%1").arg(i % 4);
        rec.FileName =
            QStringLiteral("Programme title number %1.mpg").arg((i * 7919) % records, 6, 10, QChar(u'0'));
        rec.FileDate = 45292.875 + (i % 997) * 0.37;
        rec.Status = i % 3 ? StatusPlayed : StatusUnplayed;
        rec.Duration = (30 + i % 150) / 1440.0;
        rec.Channel = channels[i % 4];
        rec.Size = qint64(1 + i % 5000) * 1048576;
        catalogue.ffList().Items.append(rec);
    }

    FileListView list;
    list.resize(1200, 800);
    list.show();
    list.SetupColumns();
    Attach(list, catalogue);
    QApplication::processEvents();

    const char* names[] = {"name", "date", "status", "length", "channel", "size", "path"};
    qint64 best[8];
    std::fill(std::begin(best), std::end(best), qint64(1) << 60);
    for (int round = 0; round < 3; ++round) {
        qint64 start = CpuMs();
        catalogue.NodeClick(QString());
        Draw(list);
        best[0] = std::min(best[0], CpuMs() - start);
        if (list.RowCount() != records) {
            std::fprintf(stderr, "%d rows listed, not %d\n", list.RowCount(), records);
            return 1;
        }
        for (int column = 0; column < 7; ++column) {
            start = CpuMs();
            list.ColumnClick(column);
            Draw(list);
            best[column + 1] = std::min(best[column + 1], CpuMs() - start);
        }
    }
    std::printf("%d rows, CPU ms: fill after a node click %lld; sort by", records, best[0]);
    for (int column = 0; column < 7; ++column)
        std::printf(" %s %lld", names[column], best[column + 1]);
    std::printf("\n");
    return 0;
}
