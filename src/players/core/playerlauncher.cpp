// SPDX-License-Identifier: GPL-3.0-or-later
#include "players/core/playerlauncher.h"

#include "foundation/capture.h"
#include "foundation/helpers.h"
#include "foundation/regaccess.h"
#include "platform/diskcalls.h"
#include "platform/desktop.h"
#include "platform/paths.h"
#include "players/core/commandtemplate.h"
#include "players/core/playerlist.h"

#include <QThread>

const QString PlayerLauncher::NoProgramMessage = QStringLiteral("実行ファイルが指定されていない？");

QString PlayerLauncher::HostFile(const QString& windowsFile)
{
    // A file that cannot be converted comes back as given. When OnDisk yields no value or ToHost
    // gives an empty path, the Windows path itself is returned, so a non-empty input never turns
    // into an empty path.
    const QString host = platform::OnDisk(windowsFile, [windowsFile] {
                             return platform::ToHost(windowsFile);
                         }).value_or(QString());
    return host.isEmpty() ? windowsFile : host;
}

QString PlayerLauncher::NotStartedMessage(const QString& program)
{
    return QStringLiteral("プレーヤを起動できませんでした。\n") + program;
}

PlayerLauncher::Resolved PlayerLauncher::Resolve(const QString& commandTemplate, const QString& windowsFile)
{
    const CommandTemplate t = CommandTemplate::Parse(commandTemplate);
    // Both host paths are found here, so LaunchPlayer, given this result, reads no folder. For a
    // NoProgram template the program stays empty; LaunchPlayer never reads it, because it returns
    // NoProgram first.
    return Resolved{HostFile(windowsFile),
                    t.kind == CommandTemplate::Kind::NoProgram ? QString() : t.HostProgram()};
}

PlayerLauncher::Launch PlayerLauncher::LaunchPlayer(const QString& commandTemplate,
                                                    const QString& windowsFile,
                                                    const Resolved* resolved) const
{
    // The template is parsed again even when resolved is given, because its kind and its arguments
    // come only from the parse.
    const CommandTemplate t = CommandTemplate::Parse(commandTemplate);
    if (t.kind == CommandTemplate::Kind::NoProgram) {
        if (message) message(NoProgramMessage);
        return Launch::NoProgram;
    }
    // The arguments get the host path of the file, either found beforehand or converted here.
    const QStringList arguments = t.Arguments(resolved ? resolved->file : HostFile(windowsFile));
    const QString program = resolved ? resolved->program : t.HostProgram();
    bool started = false;
    // Only a Shell template pauses, and only after a successful start. The pause blocks the
    // calling thread for 1000 ms, through the sleep hook when one is set.
    if (t.kind == CommandTemplate::Kind::Shell) {
        started = ShellRun(program, arguments);
        if (started) {
            if (sleep)
                sleep(1000);
            else
                QThread::msleep(1000);
        }
    } else {
        started = RunProgram(program, arguments);
    }
    if (started) return Launch::Started;
    // The notice names the program that failed, as resolved or as HostProgram gave it.
    if (message) message(NotStartedMessage(program));
    return Launch::NotStarted;
}

bool PlayerLauncher::ShellOpen(const QString& windowsFile)
{
    return ShellOpenHost(HostFile(windowsFile));
}

bool PlayerLauncher::ShellOpenHost(const QString& hostFile)
{
    return platform::TheDesktop().OpenWithDefault(hostFile);
}

bool PlayerLauncher::ShellRun(const QString& program, const QStringList& arguments)
{
    // The program is trimmed here, while RunProgram passes it unchanged.
    return platform::TheDesktop().StartDetached(program.trimmed(), arguments);
}

bool PlayerLauncher::RunProgram(const QString& program, const QStringList& arguments)
{
    return platform::TheDesktop().StartDetached(program, arguments);
}

int PlayerLauncher::RemoteSlot(const QString& playerCommand, const QString& extension)
{
    QString s = playerCommand;
    // An empty player command falls back to the association of extension. Only a command that
    // begins with a quote is used; any other leaves s empty.
    if (s.isEmpty()) {
        const QString command = PlayerList::AssociatedCommand(extension);
        if (command.startsWith(u'"')) {
            qint32 position = 0;
            s = GetToken(command, position);
        }
    }
    // For a quoted command, GetToken starts past the opening quote.
    if (s.startsWith(u'"')) {
        qint32 position = 1;
        s = GetToken(s, position);
    }
    // The program is lowered and each slot value is lowered too, so the match ignores case.
    const QString program = s.toLower();
    // Slots are tried in order 0 to 5, and the first match wins.
    for (int slot = 0; slot < 6; ++slot) {
        const QString name = QString::fromLatin1(Capture::RCManSlotPrefix) + QString::number(slot) +
                             QString::fromLatin1(Capture::RCManSlotSuffix);
        // The value name is the prefix, the slot number and the suffix, read under the RCMan key
        // in the local machine hive. Example: program "c:\play\x.exe" and a slot value "C:\Play"
        // match, because the program's first 7 characters equal the lowered value.
        const QString v =
            ReadRegValue(RegRoot::LocalMachine, QString::fromLatin1(Capture::RCManKey), name).toText();
        // A prefix test: an empty slot matches any player.
        if (program.left(v.size()) == v.toLower()) return slot;
    }
    return -1;
}

void PlayerLauncher::RequestRemoteSwitch(const QString& playerCommand, const QString& extension)
{
    const int slot = RemoteSlot(playerCommand, extension);
    // With no matching slot nothing is posted.
    if (slot < 0) return;
    // The command id is RCManCommandBase plus the slot, so slot 2 sends base+2 followed by " 0".
    const QByteArray line = "WM_COMMAND " + QByteArray::number(Capture::RCManCommandBase + slot) + " 0";
    platform::TheDesktop().PostLocalLine(QString::fromLatin1(Capture::RCManWindowClass), line);
}
