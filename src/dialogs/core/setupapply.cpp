// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/core/setupapply.h"

#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "foundation/helpers.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/safewrite.h"
#include "players/core/playerlist.h"

#include <QDir>

QString ApplySetup(const SetupChoice& choice, ClassPref3& pref, const QString& registryFolder)
{
    if (!choice.exportName.isEmpty()) {
        // mkpath also succeeds when the folder already exists. On failure, a message naming the
        // folder is returned before anything else is written.
        if (!QDir().mkpath(registryFolder))
            return QStringLiteral("フォルダ %1 を作れません。").arg(registryFolder);
        const QString path = registryFolder + u'/' + choice.exportName;
        const QString reason = platform::ReplaceFile(path, choice.exportBytes);
        // A non-empty reason from ReplaceFile means the write failed. It is returned together with
        // the path.
        if (!reason.isEmpty()) return QStringLiteral("%1 に書き込めません: %2").arg(path, reason);
        platform::ReloadRegistry();
    }

    const QString drives = QStringLiteral("Drives");
    // The section is rebuilt from the table alone, so a drive missing from choice.drives loses its
    // stored folder.
    pref.RemoveSection(drives);
    QList<QPair<QString, QString>> map;
    for (const auto& [drive, folder] : choice.drives) {
        // The data file and the drive map get the same normalised drive and cleaned, trimmed
        // folder, so both hold identical pairs.
        pref.SaveSetting(drives, SetupCheck::NormalDrive(drive), QDir::cleanPath(folder.trimmed()));
        map.append({SetupCheck::NormalDrive(drive), QDir::cleanPath(folder.trimmed())});
    }
    platform::SetDriveMap(map);

    if (!choice.recordingFolder.isEmpty()) {
        QString key = choice.recordingFolder;
        // Only host paths beginning with '/' are translated. A path already in Windows form is
        // used as it was given.
        if (key.startsWith(u'/')) {
            const QString windows = platform::ToWindows(QDir::cleanPath(key));
            // "Z:" is only the stand-in for "/", not a drive of the capture PC.
            if (!windows.isEmpty() && !windows.startsWith(QStringLiteral("Z:"), Qt::CaseInsensitive))
                key = windows;
        }
        const QString section = QStringLiteral("MTVFolders");
        // An existing key keeps its stored display name.
        if (!pref.SearchSetting(section, key)) {
            const QString name = FolderName(key);
            pref.SaveSetting(section, key, name.isEmpty() ? key : name);
        }
    }

    if (!choice.playerCommand.isEmpty()) {
        PlayerList players;
        players.LoadPlayers(pref);
        qint32 index = -1;
        // The first entry whose command line matches exactly is reused. Otherwise a new entry is
        // appended and its index becomes the default.
        for (qint32 i = 0; i < players.Count() && index < 0; ++i) {
            if (players.Entry(i).CommandLine == choice.playerCommand) index = i;
        }
        if (index < 0) index = players.Append({choice.playerCommand, choice.playerName});
        players.SetDefaultIndex(index);
        players.SavePlayers(pref);
    }
    return QString();
}
