#include "players/playback.h"

#include "catalogue/celltexts.h"
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "foundation/helpers.h"
#include "foundation/module1.h"
#include "mainwindow/filelistview.h"
#include "mainwindow/fmmain.h"
#include "mainwindow/listmenu.h"
#include "players/playermenus.h"

#include <QMessageBox>
#include <QThread>

namespace {

bool NonZero(const QString& section, const QString& key)
{
    return LeadingNumber(AppPref().GetText(section, key, QStringLiteral("0"))) != 0;
}

} // namespace

Playback::Playback(fmMain* window, PlayerMenus* players)
    : QObject(window), m_window(window), m_players(players)
{
    m_launcher.message = [window](const QString& text) {
        QMessageBox::information(window, QStringLiteral("Tolmaris"), text, QMessageBox::Ok);
    };
    m_launcher.sleep = [](int ms) { QThread::msleep(ulong(ms)); };
    connect(window, &fmMain::PlayFileCalled, this, &Playback::PlayFile);
    if (auto* menu = window->ListView1()->Menu())
        connect(menu, &ListMenu::PlayerClicked, this, &Playback::PlayWith);
}

QString Playback::MarkCurrentPlayed(int* tag)
{
    FileListView* list = m_window->ListView1();
    RecList& ffList = m_window->Engine().ffList;
    *tag = list->CurrentTag();
    if (*tag < 0 || *tag >= ffList.Count()) return QString();
    VideoRec& r = ffList.Items[*tag];
    r.Status = StatusPlayed;
    list->SetCellOfTag(*tag, 2, StatusText(StatusPlayed));
    return JoinPath(r.Folder, r.FileName);
}

void Playback::PlayFile(qint32 quitInvert)
{
    int tag = -1;
    const QString path = MarkCurrentPlayed(&tag);
    if (path.isEmpty()) return;
    Catalogue& engine = m_window->Engine();
    if (engine.ffList.Mode != 0) engine.WriteFolderEntry(engine.ffList.Items[tag]);

    if (NonZero(PlayerList::Section, QStringLiteral("DefExecute"))) {
        PlayerLauncher::ShellOpen(path);
        // The extension is taken as the last four characters, as it always has been.
        RequestSwitchIfWanted(QString(), path.right(4));
    } else {
        const QString command = m_players->List().Default().CommandLine;
        m_launcher.LaunchPlayer(command, path);
        RequestSwitchIfWanted(command, QString());
    }
    if (Module1::PlayAndQuitValue != quitInvert) CloseWindowLater();
}

void Playback::PlayWith(int index)
{
    if (index < 0 || index >= m_players->List().Count()) return;
    int tag = -1;
    const QString path = MarkCurrentPlayed(&tag);
    if (path.isEmpty()) return;
    const QString command = m_players->List().Entry(index).CommandLine;
    m_launcher.LaunchPlayer(command, path);
    RequestSwitchIfWanted(command, QString());
    if (Module1::PlayAndQuitValue != 0) CloseWindowLater();
}

void Playback::RequestSwitchIfWanted(const QString& playerCommand, const QString& extension)
{
    if (NonZero(QStringLiteral("Setting"), QStringLiteral("RemoteSwitchRequest")))
        PlayerLauncher::RequestRemoteSwitch(playerCommand, extension);
}

void Playback::CloseWindowLater()
{
    // Closing runs the window's whole closing sequence; it must not run inside the handler
    // that is still using the window and its list.
    QMetaObject::invokeMethod(
        m_window, [w = m_window] { w->close(); }, Qt::QueuedConnection);
}
