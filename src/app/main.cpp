#include "dialogs/fmdde.h"
#include "app/startup.h"
#include "app/systemdesktop.h"
#include "mainwindow/fmmain.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolmaris"));
    QApplication::setApplicationVersion(QString::fromLatin1(ProgramVersion));
    QApplication::setQuitOnLastWindowClosed(false);

    QStringList arguments = QApplication::arguments().mid(1);
    QString screenshot;
    const int at = arguments.indexOf(QStringLiteral("--screenshot"));
    if (at >= 0 && at + 1 < arguments.size()) screenshot = arguments.at(at + 1);

    SystemDesktop desktop;
    platform::SetDesktop(&desktop);

    Startup startup;
    if (startup.Main(arguments) == Startup::Result::HandedOff) return 0;

    if (!screenshot.isEmpty()) {
        fmMain* window = startup.MainWindow();
        QTimer::singleShot(0, window, [window, screenshot] {
            QCoreApplication::processEvents();
            const bool saved = window->grab().save(screenshot, "PNG");
            if (!saved) std::fprintf(stderr, "Tolmaris: could not write %s\n", qPrintable(screenshot));
            window->close();
        });
    }
    return app.exec();
}
