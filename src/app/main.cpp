#include "app/closerequests.h"
#include "app/singleinstance.h"
#include "app/startup.h"
#include "app/systemdesktop.h"
#include "dialogs/appicon.h"
#include "dialogs/fmdde.h"
#include "mainwindow/datafilenotice.h"
#include "mainwindow/fmmain.h"

#include <QApplication>
#include <QPixmap>
#include <QSessionManager>
#include <QTimer>

#include <cstdio>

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

    Startup startup;
    if (startup.Main(arguments) == Startup::Result::HandedOff) {
        const QString error = startup.HandOffError();
        if (error.isEmpty())
            std::fprintf(stderr, "Tolmaris: already running; handed over to the running copy\n");
        else
            std::fprintf(stderr, "Tolmaris: already running; could not hand over to it: %s\n",
                         qPrintable(error));
        return 0;
    }
    fmMain* window = startup.MainWindow();
    closeRequests.SetWindow(window);
    // The session is ending: the closing steps save, as at any other end.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &closeRequests, &CloseRequests::Request);

    if (!screenshot.isEmpty()) {
        QTimer::singleShot(0, window, [window, screenshot] {
            QCoreApplication::processEvents();
            const bool saved = window->grab().save(screenshot, "PNG");
            if (!saved) std::fprintf(stderr, "Tolmaris: could not write %s\n", qPrintable(screenshot));
            window->close();
        });
    }
    return app.exec();
}
