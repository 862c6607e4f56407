// SPDX-License-Identifier: GPL-3.0-or-later
#include "players/playback.h"

#include "catalogue/catalogue.h"
#include "catalogue/celltexts.h"
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "foundation/helpers.h"
#include "foundation/module1.h"
#include "players/playermenus.h"
#include "platform/diskcalls.h"
#include "players/core/playerlist.h"
#include "ui/busyrows.h"
#include "ui/filerows.h"
#include "foundation/settings.h"

#include <QMessageBox>
#include <QThread>
#include <QWidget>

namespace {

bool NonZero(const QString& section, const QString& key)
{
    return LeadingNumber(AppPref().GetText(section, key, QStringLiteral("0"))) != 0;
}

} // namespace

Playback::Playback(QWidget* window, Catalogue& catalogue, FileRows& list, PlayerMenus* players)
    : QObject(window), m_window(window), m_catalogue(catalogue), m_list(list), m_players(players)
{
    m_launcher.message = [window](const QString& text) {
        QMessageBox::information(window, QStringLiteral("Tolmaris"), text, QMessageBox::Ok);
    };
    m_launcher.sleep = [](int ms) { QThread::msleep(ulong(ms)); };
}

QString Playback::CurrentPath(int* tag) const
{
    const RecList& list = m_catalogue.ffList();
    *tag = m_list.CurrentRecord();
    if (*tag < 0 || *tag >= list.Count()) return QString();
    const VideoRec& r = list.Items[*tag];
    return JoinPath(r.Folder, r.FileName);
}

void Playback::MarkPlayed(int tag, const QString& path, bool folderEntry)
{
    Catalogue& engine = m_catalogue;
    // A notice of the launch runs the event loop, and a refresh may have changed the list.
    if (tag < 0 || tag >= engine.ffList().Count()) return;
    VideoRec& r = engine.ffList().Items[tag];
    if (JoinPath(r.Folder, r.FileName) != path) return;
    r.Status = StatusPlayed;
    m_list.SetCellOfRecord(tag, 2, StatusText(StatusPlayed));
    m_list.Settle();
    if (folderEntry && engine.ffList().Mode != ListMode::Catalogue) engine.WriteFolderEntry(r);
}

void Playback::Resolved(const QString& command, const QString& path, int tag,
                        std::function<void(const PlayerLauncher::Resolved&)> then)
{
    // The file's and the player's host paths are found on a disk thread; the start follows
    // their answer, for the row chosen then, if it still names that file.
    const int mark = BeginBusyRows(m_list, {tag}, this);
    platform::OnDiskThen(
        path, this, [command, path] { return PlayerLauncher::Resolve(command, path); },
        [this, mark, then = std::move(then)](std::optional<PlayerLauncher::Resolved> resolved) {
            EndBusyRows(m_list, mark);
            if (resolved) then(*resolved);
        });
}

void Playback::PlayFile(qint32 quitInvert)
{
    int tag = -1;
    const QString path = CurrentPath(&tag);
    if (path.isEmpty()) return;

    if (NonZero(PlayerList::Section, QStringLiteral("DefExecute"))) {
        MarkPlayed(tag, path, true);
        Resolved(QString(), path, tag, [this, path, quitInvert](const PlayerLauncher::Resolved& r) {
            PlayerLauncher::ShellOpenHost(r.file.isEmpty() ? path : r.file);
            // The extension is taken as the last four characters, as it always has been.
            RequestSwitchIfWanted(QString(), path.right(4));
            if (Module1::PlayAndQuitValue != quitInvert) CloseWindowLater();
        });
    } else {
        const QString command = m_players->List().Default().CommandLine;
        Resolved(command, path, tag,
                 [this, command, path, tag, quitInvert](const PlayerLauncher::Resolved& r) {
                     // A player that could not be started has played nothing: the mark stays as it was
                     // and the program stays open, after the notice.
                     if (m_launcher.LaunchPlayer(command, path, &r) == PlayerLauncher::Launch::NotStarted)
                         return;
                     MarkPlayed(tag, path, true);
                     RequestSwitchIfWanted(command, QString());
                     if (Module1::PlayAndQuitValue != quitInvert) CloseWindowLater();
                 });
    }
}

void Playback::PlayWith(int index)
{
    if (index < 0 || index >= m_players->List().Count()) return;
    int tag = -1;
    const QString path = CurrentPath(&tag);
    if (path.isEmpty()) return;
    const QString command = m_players->List().Entry(index).CommandLine;
    Resolved(command, path, tag, [this, command, path, tag](const PlayerLauncher::Resolved& r) {
        if (m_launcher.LaunchPlayer(command, path, &r) == PlayerLauncher::Launch::NotStarted) return;
        MarkPlayed(tag, path, false);
        RequestSwitchIfWanted(command, QString());
        if (Module1::PlayAndQuitValue != 0) CloseWindowLater();
    });
}

void Playback::RequestSwitchIfWanted(const QString& playerCommand, const QString& extension)
{
    if (Settings::RemoteSwitchRequest()) PlayerLauncher::RequestRemoteSwitch(playerCommand, extension);
}

void Playback::CloseWindowLater()
{
    // Closing runs the window's whole closing sequence; it must not run inside the handler
    // that is still using the window and its list.
    QMetaObject::invokeMethod(
        m_window, [w = m_window] { w->close(); }, Qt::QueuedConnection);
}
