// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Starting players and asking the remote-control manager to follow them. Everything goes
// through platform::Desktop, so nothing here runs a shell or waits on a player.
class PlayerLauncher final
{
  public:
    static const QString NoProgramMessage; // "実行ファイルが指定されていない？"
    // "プレーヤを起動できませんでした。" and the program, on a line of its own.
    static QString NotStartedMessage(const QString& program);

    enum class Launch
    {
        Started,
        NoProgram,  // the template names no program; the notice was shown
        NotStarted, // the program is missing or cannot be run; the notice was shown
    };

    // The pause after a start through the shell (1000 ms); tests make it instant.
    std::function<void(int ms)> sleep;
    // Shows a notice with an OK button.
    std::function<void(const QString& text)> message;

    // The host paths a start needs, found by reading folders: for a disk thread.
    struct Resolved
    {
        QString file;
        QString program;
    };
    static Resolved Resolve(const QString& commandTemplate, const QString& windowsFile);
    // Starts the template's program on windowsFile (handed over as its host path); with
    // resolved, the paths found beforehand are used and no folder is read here.
    Launch LaunchPlayer(const QString& commandTemplate, const QString& windowsFile,
                        const Resolved* resolved = nullptr) const;
    // The file opened with the desktop's default application.
    static bool ShellOpen(const QString& windowsFile);
    static bool ShellOpenHost(const QString& hostFile);
    static bool ShellRun(const QString& program, const QStringList& arguments);
    static bool RunProgram(const QString& program, const QStringList& arguments);

    // RCMan's slot (0 to 5) whose program matches the player command, or the program of the
    // association of extension when the command is empty; -1 when none.
    static int RemoteSlot(const QString& playerCommand, const QString& extension);
    // Posts the switch to RCMan's window if one listens; nothing is waited for.
    static void RequestRemoteSwitch(const QString& playerCommand, const QString& extension);

    static QString HostFile(const QString& windowsFile);
};
