// SPDX-License-Identifier: GPL-3.0-or-later
// Not a Google Benchmark: the main window's first search and F5 over a program folder, with the
// longest time its event loop went unanswered meanwhile, run by slowshare.sh over a share that
// answers slowly.   slowshare_refresh PROGRAM-FOLDER
#include "catalogue/catalogue.h"
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "mainwindow/filelistview.h"
#include "mainwindow/fmmain.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "session/appsession.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

class Heartbeat
{
  public:
    Heartbeat()
    {
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longest = std::max(m_longest, m_since.restart()); });
        m_timer.start(10);
        m_since.start();
    }
    qint64 Longest() const { return m_longest; }

  private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: slowshare_refresh PROGRAM-FOLDER\n");
        return 2;
    }
    qputenv("TOLMARIS_HOME", argv[1]);
    platform::ReloadRegistry();
    AppPref().FileName = platform::ProgramFolder() + QStringLiteral("\\Tolmaris.ini");
    AppPref().Load();
    ApplyDriveMap();
    // The program's own disk threads, as the real start has them.
    AppSession session;
    fmMain w(session);
    // A search runs as a job: its end is waited for here, with the window's events going on.
    const auto untilSearched = [&w] {
        if (w.Engine().Idle()) return;
        QEventLoop wait;
        QObject::connect(&w.Engine(), &Catalogue::SearchEnded, &wait, [&] {
            if (w.Engine().Idle()) wait.quit();
        });
        wait.exec();
    };
    QElapsedTimer clock;
    clock.start();
    qint64 firstGap = 0;
    {
        Heartbeat beat;
        w.Form_Load();
        w.show();
        untilSearched();
        firstGap = beat.Longest();
    }
    const qint64 firstMs = clock.elapsed();
    // The start's read-ahead of a slow share outlasts its patience: F5 is timed once it answered.
    while (!w.Engine().ReadAheadAnswered())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const int firstRows = w.ListView1()->RowCount();

    Heartbeat beat;
    clock.restart();
    w.mnuView_Update_Click();
    untilSearched();
    const qint64 refreshMs = clock.elapsed();
    const int rows = w.ListView1()->RowCount();
    std::printf("first_search_ms %lld first_gap_ms %lld first_rows %d f5_ms %lld f5_gap_ms %lld rows %d\n",
                static_cast<long long>(firstMs), static_cast<long long>(firstGap), firstRows,
                static_cast<long long>(refreshMs), static_cast<long long>(beat.Longest()), rows);
    w.SetEndProgram({});
    w.close();
    return rows > 0 ? 0 : 1;
}
