// SPDX-License-Identifier: GPL-3.0-or-later
// The filter bar at 100,000 rows (or argv[1]): each key of a typed text, each drawn once,
// against a sort of the same rows by name, drawn once, in the same run. CPU time (a busy
// machine disturbs it less than wall-clock time), the best of five rounds per step. Fails when
// a key typed once the bar has read the rows costs more than half the sort.
//
//   QT_QPA_PLATFORM=offscreen bench_listfilter [RECORDS]
#include "catalogue/catalogue.h"
#include "catalogue/videorec.h"
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "mainwindow/filelistfilter.h"
#include "mainwindow/filelistview.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <vector>

namespace {

constexpr int Rounds = 5;
constexpr double Limit = 0.5;

qint64 CpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void Draw(FileListView& list)
{
    list.Flush();
    list.viewport()->repaint();
    QApplication::processEvents();
}

void Fill(Catalogue& catalogue, int records)
{
    static const QString channels[] = {QStringLiteral("[12] 中央放送"), QStringLiteral("[3] 東テレビ"),
                                       QStringLiteral("[C21] ケーブル"), QStringLiteral("[8] 北")};
    static const QString series[] = {QStringLiteral("Programme title number"),
                                     QStringLiteral("連続ドラマ 第"), QStringLiteral("ﾆｭｰｽ ｳｨｰｸﾘｰ"),
                                     QStringLiteral("映画 ＳＰＥＣＩＡＬ")};
    catalogue.ffList().Items.reserve(records);
    for (int i = 0; i < records; ++i) {
        VideoRec rec;
        rec.Folder = QStringLiteral("D:\\Rec%1").arg(i % 4);
        rec.FileName =
            series[(i / 3) % 4] + QStringLiteral(" %1.mpg").arg((i * 7919) % records, 6, 10, QChar(u'0'));
        rec.FileDate = 45292.875 + (i % 997) * 0.37;
        rec.Status = i % 3 ? StatusPlayed : StatusUnplayed;
        rec.Duration = (30 + i % 150) / 1440.0;
        rec.Channel = channels[i % 4];
        rec.Size = qint64(1 + i % 5000) * 1048576;
        catalogue.ffList().Items.append(rec);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir home;
    qputenv("TOLMARIS_HOME", home.path().toUtf8());
    AppPref().ClearData();

    Catalogue catalogue;
    catalogue.sleep = [](int) {};
    Fill(catalogue, records);

    FileListView list;
    list.resize(1200, 800);
    list.show();
    list.SetupColumns();
    list.SetCatalogue(&catalogue);
    catalogue.sink = &list;
    catalogue.NodeClick(QString());
    Draw(list);
    if (list.RowCount() != records) {
        std::fprintf(stderr, "%d rows listed, not %d\n", list.RowCount(), records);
        return 1;
    }

    // What a user types, one key at a time (a kana word arrives whole from the input method),
    // then Backspace, which widens the filter again.
    const QStringList keys{"p",        "pr",        "pro",      "prog",   "prog ",  "prog 1",
                           "prog 12",  "prog 123",  "prog 12",  "prog 1", "prog",   "どらま",
                           "どらま 0", "どらま 00", "どらま 0", "どらま", "未再生", "未再生 ﾆｭｰｽ"};
    std::vector<qint64> keyBest(size_t(keys.size()), std::numeric_limits<qint64>::max());
    std::vector<int> shown(size_t(keys.size()));
    qint64 sortBest = std::numeric_limits<qint64>::max();
    qint64 coldBest = sortBest, escBest = sortBest;
    for (int round = 0; round < Rounds; ++round) {
        qint64 start = CpuNs();
        list.ColumnClick(0);
        Draw(list);
        sortBest = std::min(sortBest, CpuNs() - start);

        // The first key before the rows were read for the filter, as if typed at once.
        list.Filter()->ForgetRows();
        start = CpuNs();
        list.SetFilterText(keys[0]);
        Draw(list);
        coldBest = std::min(coldBest, CpuNs() - start);
        list.SetFilterText(QString());

        for (qsizetype k = 0; k < keys.size(); ++k) {
            start = CpuNs();
            list.SetFilterText(keys[k]);
            Draw(list);
            keyBest[size_t(k)] = std::min(keyBest[size_t(k)], CpuNs() - start);
            shown[size_t(k)] = list.RowCount();
        }
        start = CpuNs();
        list.SetFilterText(QString());
        Draw(list);
        escBest = std::min(escBest, CpuNs() - start);
    }

    qint64 worst = 0;
    std::printf("%d rows, CPU ms, best of %d rounds:\n", records, Rounds);
    std::printf("  sort by name               %8.1f\n", sortBest / 1e6);
    for (qsizetype k = 0; k < keys.size(); ++k) {
        std::printf("  key -> \"%s\"%*s %8.1f  (%d rows shown)\n", qPrintable(keys[k]),
                    int(std::max<qsizetype>(0, 16 - keys[k].toUtf8().size())), "", keyBest[size_t(k)] / 1e6,
                    shown[size_t(k)]);
        worst = std::max(worst, keyBest[size_t(k)]);
    }
    // The bar reads the rows while it opens, before a key can follow; this one is for the record.
    std::printf("  first key, rows not read   %8.1f  (%.2f of the sort)\n", coldBest / 1e6,
                double(coldBest) / double(sortBest));
    std::printf("  Esc, every row again       %8.1f\n", escBest / 1e6);
    const double ratio = double(worst) / double(sortBest);
    std::printf("dearest key %.1f ms = %.2f of the sort (limit %.2f)\n", worst / 1e6, ratio, Limit);
    return ratio <= Limit ? 0 : 1;
}
