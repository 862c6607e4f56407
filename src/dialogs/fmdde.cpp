// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/fmdde.h"

#include "dialogs/appicon.h"

#include "platform/desktop.h"

#include "programversion.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

fmDDE::fmDDE(QWidget* parent, const QString& programFolder)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("fmDDE"));
    setWindowTitle(QStringLiteral("Tolmaris"));

    m_image1 = new QLabel(this);
    m_image1->setObjectName(QStringLiteral("Image1"));
    // The application icon, drawn at 32 x 32 pixels in the first column.
    m_image1->setPixmap(AppIcon::Icon().pixmap(32, 32));

    m_label1 =
        new QLabel(VersionLine() + QStringLiteral("\n\n") + QStringLiteral("Tolmaris developers"), this);
    m_label1->setObjectName(QStringLiteral("Label1"));

    // The second line is the README's file URL, or empty. An empty text hides the label.
    m_label2 = new QLabel(
        AuthorPage(programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder), this);
    // Plain text, so the URL is shown exactly as written.
    m_label2->setTextFormat(Qt::PlainText);
    m_label2->setVisible(!m_label2->text().isEmpty());
    m_label2->setObjectName(QStringLiteral("Label2"));
    // Underline, a dark blue colour and a pointing hand make the label look like a link. Clicks
    // reach it through eventFilter below.
    QFont underlined = m_label2->font();
    underlined.setUnderline(true);
    m_label2->setFont(underlined);
    QPalette pal = m_label2->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 128));
    m_label2->setPalette(pal);
    m_label2->setCursor(Qt::PointingHandCursor);
    m_label2->installEventFilter(this);

    m_licence = new QLabel(LicenceLine(), this);
    m_licence->setObjectName(QStringLiteral("Licence"));

    m_btClose = new QPushButton(QStringLiteral("閉じる"), this);
    m_btClose->setObjectName(QStringLiteral("BtClose"));
    connect(m_btClose, &QPushButton::clicked, this, &fmDDE::BtClose_Click);

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_image1, 0, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(m_label1, 0, 1);
    grid->addWidget(m_label2, 1, 1);
    grid->addWidget(m_licence, 2, 1);
    grid->addWidget(m_btClose, 3, 1, Qt::AlignRight);
    // A fixed size constraint makes the window exactly as big as its contents need, so it cannot
    // be resized.
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

QString fmDDE::VersionLine()
{
    return QStringLiteral("Tolmaris.Exe  %1.%2.%3")
        .arg(ProgramVersionMajor)
        .arg(ProgramVersionMinor)
        .arg(ProgramVersionPatch);
}

QString fmDDE::LicenceLine()
{
    return QStringLiteral("GNU General Public License, version 3 or later (GPL-3.0-or-later).\n"
                          "This program comes with ABSOLUTELY NO WARRANTY.");
}

QString fmDDE::ReadmeFile(const QString& programFolder)
{
    const QDir folder(programFolder);
    // Installed: the program in bin, its documents in share/doc/tolmaris.
    const QString installed = folder.absoluteFilePath(QStringLiteral("../share/doc/tolmaris/README.md"));
    if (QFileInfo(installed).isFile()) return QDir::cleanPath(installed);
    // Run from its build folder: the source tree that the build's cache names.
    QFile cache(folder.absoluteFilePath(QStringLiteral("CMakeCache.txt")));
    if (cache.open(QIODevice::ReadOnly)) {
        // Cache lines read "NAME:TYPE=value", so the text after this prefix is the source folder.
        const QByteArray key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
        while (!cache.atEnd()) {
            const QByteArray line = cache.readLine().trimmed();
            if (!line.startsWith(key)) continue;
            const QString readme = QFile::decodeName(line.mid(key.size())) + QStringLiteral("/README.md");
            if (QFileInfo(readme).isFile()) return QDir::cleanPath(readme);
            // Only the first matching line is used. If its README is missing, the search ends with
            // "".
            break;
        }
    }
    return QString();
}

QString fmDDE::AuthorPage(const QString& programFolder)
{
    const QString readme = ReadmeFile(programFolder);
    // The file path is turned into a file URL, which eventFilter turns back into a local path.
    return readme.isEmpty() ? QString() : QUrl::fromLocalFile(readme).toString();
}

void fmDDE::closeEvent(QCloseEvent* event)
{
    // The close box hides; the program's end destroys the window without asking.
    event->ignore();
    hide();
}

void fmDDE::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The window goes to the horizontal centre and one third down the primary screen. On a 1920 x
    // 1080 screen, a 400 x 200 window goes to (760, 260).
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        move(s.width() / 2 - width() / 2, s.height() / 3 - height() / 2);
    }
}

bool fmDDE::eventFilter(QObject* watched, QEvent* event)
{
    // A mouse release over the link label opens the README with the default application. The event
    // is consumed even when the text is not a local file URL.
    if (watched == m_label2 && event->type() == QEvent::MouseButtonRelease) {
        const QUrl page(m_label2->text());
        if (page.isLocalFile()) platform::TheDesktop().OpenWithDefault(page.toLocalFile());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void fmDDE::BtClose_Click()
{
    hide();
}
