// SPDX-License-Identifier: GPL-3.0-or-later
#include "trees/foldernode.h"

#include <QCoreApplication>

#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "foundation/helpers.h"
#include "platform/desktop.h"
#include "platform/diskcalls.h"
#include "platform/paths.h"

#include <QFileInfo>
#include <QMimeData>
#include <QTreeWidget>
#include <QUrl>

namespace FolderNode {

QString DroppedFolder(const QMimeData* data, bool firstOnly)
{
    if (!data || !data->hasUrls()) return QString();
    for (const QUrl& url : data->urls()) {
        // A URL that is not a local file gives an empty host and is skipped, or with firstOnly it
        // ends the search.
        const QString host = url.isLocalFile() ? url.toLocalFile() : QString();
        if (!host.isEmpty() && QFileInfo(host).isDir()) return platform::ToWindows(host);
        if (firstOnly) break;
    }
    return QString();
}

bool StorableKey(const QString& path)
{
    if (path.isEmpty() || path.contains(u'=')) return false;
    // Example: "d:\Video" gives "D:\", which must be among LogicalDrives for the path to be kept.
    const QString drive = path.left(2).toUpper() + u'\\';
    return platform::LogicalDrives().contains(drive);
}

QString NameOf(const QString& path)
{
    const QString name = FolderName(path);
    return name.isEmpty() ? path : name;
}

QString SamePathKey(const QString& path)
{
    // The same folders as IsSamePath finds equal.
    const QString upper = path.toCaseFolded();
    return upper.endsWith(u'\\') ? upper : upper + u'\\';
}

void DeleteSpellingsOf(const QString& section, const QString& folder)
{
    QStringList keys;
    // The key list is read once before any deletion, so deleting while looping does not disturb
    // the loop.
    AppPref().GetSectionKeys(section, keys);
    for (const QString& key : std::as_const(keys)) {
        if (IsSamePath(key, folder)) AppPref().DeleteSetting(section, key);
    }
}

QPoint MenuPoint(QTreeWidget* tree)
{
    // visualItemRect is in viewport coordinates, which is why the point is mapped from the
    // viewport and not from the tree.
    const QRect rect = tree->visualItemRect(tree->currentItem());
    return tree->viewport()->mapToGlobal(rect.center());
}

void ShowInFileManager(const QString& windowsPath)
{
    // Shown when its drive answers; nothing of a folder on a drive that does not answer.
    platform::OnDiskThen(
        windowsPath, QCoreApplication::instance(), [windowsPath] { return platform::ToHost(windowsPath); },
        [](std::optional<QString> host) {
            // The path is converted through OnDiskThen. An empty optional or an empty host path
            // shows nothing.
            if (host && !host->isEmpty()) platform::TheDesktop().ShowItems({*host});
        });
}

} // namespace FolderNode
