// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "players/core/playerlauncher.h"

#include <QObject>

#include <functional>

class Catalogue;
class FileRows;
class PlayerMenus;
class QWidget;

// Playing the list's current file: the played mark, the player or the association, RCMan's
// switch, and closing the program afterwards when the user wants that.
class Playback final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Playback)

  public:
    // The window is the parent of the notices and what closes after a play.
    Playback(QWidget* window, Catalogue& catalogue, FileRows& list, PlayerMenus* players);

    // Double click, Enter and "再生"; quitInvert is 1 for Shift+Enter.
    void PlayFile(qint32 quitInvert);
    // Item index of "プレーヤを指定して再生".
    void PlayWith(int index);

    // Its message and pause hooks are for tests.
    PlayerLauncher& Launcher() { return m_launcher; }

  private:
    // The current row's file; "" when there is no current row.
    QString CurrentPath(int* tag) const;
    // The record of tag, while it still names path, marked played in the catalogue and its
    // row; a browsed folder's file also in its folder's section when folderEntry is set.
    void MarkPlayed(int tag, const QString& path, bool folderEntry);
    // then gets the host paths of path and of command's program once their drive answered; the
    // row is shown busy meanwhile.
    void Resolved(const QString& command, const QString& path, int tag,
                  std::function<void(const PlayerLauncher::Resolved&)> then);
    void RequestSwitchIfWanted(const QString& playerCommand, const QString& extension);
    void CloseWindowLater();

    QWidget* m_window = nullptr;
    Catalogue& m_catalogue;
    FileRows& m_list;
    PlayerMenus* m_players = nullptr;
    PlayerLauncher m_launcher;
};
