// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/closerequests.h"
#include "app/singleinstance.h"
#include "app/startup.h"
#include "catalogue/catalogue.h"
#include "app/systemdesktop.h"
#include "dialogs/appicon.h"
#include "dialogs/fmdde.h"
#include "mainwindow/datafilenotice.h"
#include "mainwindow/fmmain.h"
#include "media/lengthlearner.h"
#include "platform/ownedthread.h"
#include "session/appsession.h"

#include "programversion.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPixmap>
#include <QSessionManager>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

int main(int argc, char* argv[])
{
    SingleInstance::PrepareRuntimeFolder();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolmaris"));
    QApplication::setApplicationVersion(QString::fromLatin1(ProgramVersion));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(AppIcon::Icon());
    CloseRequests closeRequests;

    QStringList arguments = QApplication::arguments().mid(1);
    QString screenshot;
    const int at = arguments.indexOf(QStringLiteral("--screenshot"));
    if (at >= 0 && at + 1 < arguments.size()) screenshot = arguments.at(at + 1);
    DataFileNotice::SetUnattended(!screenshot.isEmpty());

    SystemDesktop desktop;
    platform::SetDesktop(&desktop);
    // The program's state and its workers; the window's thread hands every call that may reach
    // a stalling disk to the session's threads.
    AppSession session;

    // The windows go before the threads are waited for.
    auto startup = std::make_unique<Startup>(session);
    if (startup->Main(arguments) == Startup::Result::HandedOff) {
        const QString error = startup->HandOffError();
        if (error.isEmpty())
            std::fprintf(stderr, "Tolmaris: already running; handed over to the running copy\n");
        else
            std::fprintf(stderr, "Tolmaris: already running; could not hand over to it: %s\n",
                         qPrintable(error));
        return 0;
    }
    fmMain* window = startup->MainWindow();
    closeRequests.SetWindow(window);
    // The session is ending: the closing steps save, as at any other end.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &closeRequests, &CloseRequests::Request);

    // A start that finds nothing set up opens the set-up window; a screenshot and tests that
    // drive the program from outside (TOLMARIS_NO_SETUP_WINDOW=1) go without it.
    if (screenshot.isEmpty() && qEnvironmentVariableIsEmpty("TOLMARIS_NO_SETUP_WINDOW"))
        QTimer::singleShot(0, window, &fmMain::ShowSetupIfNeeded);
    if (!screenshot.isEmpty()) {
        QTimer::singleShot(0, window, [window, screenshot] {
            // Taken once the events that lay out and paint the rows are through.
            auto shoot = [window, screenshot, done = std::make_shared<bool>(false)] {
                if (std::exchange(*done, true)) return;
                QTimer::singleShot(100, window, [window, screenshot] {
                    const bool saved = window->grab().save(screenshot, "PNG");
                    if (!saved)
                        std::fprintf(stderr, "Tolmaris: could not write %s\n", qPrintable(screenshot));
                    window->close();
                });
            };
            // The first search's rows, and lengths still being learned from the files for a
            // while, so that the picture shows them.
            auto afterSearch = [window, shoot] {
                LengthLearner& learner = window->Session().Learner();
                if (!learner.Busy()) return shoot();
                QObject::connect(&learner, &LengthLearner::Progress, window, [shoot](int, int total) {
                    if (total == 0) shoot();
                });
                QTimer::singleShot(20000, window, shoot);
            };
            if (window->Engine().Idle()) return afterSearch();
            QObject::connect(
                &window->Engine(), &Catalogue::SearchEnded, window,
                [window, afterSearch] { QTimer::singleShot(0, window, afterSearch); },
                Qt::SingleShotConnection);
        });
    }
    const int code = app.exec();
    // The data file is saved by now (the closing steps). Nothing waits for a disk from here on,
    // the windows' teardown included.
    session.GiveUp();
    const QDeadlineTimer deadline(600);
    startup.reset();
    // A copy cancelled at the end removes its temporary file once its last write returns; a
    // thread held longer by a share that does not answer must not keep the process alive, nor
    // find the program's objects being destroyed: the process then ends without them.
    if (!session.Stop(std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())))) {
        std::fprintf(stderr, "Tolmaris: ended without waiting for a file system that does not answer\n");
        platform::EndProcessNow(code);
    }
    return code;
}
