// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/fileiconcache.h"

#include <QFileIconProvider>
#include <QMimeDatabase>

#include "platform/paths.h"

FileIconCache::FileIconCache() : m_provider(std::make_unique<QFileIconProvider>()) {}

FileIconCache::~FileIconCache() = default;

bool FileIconCache::LoadFileIcon(const QString& path)
{
    if (m_icons.contains(path)) return true;
    if (m_misses.contains(path)) return false;
    QIcon icon;
    if (platform::FileExists(path)) {
        const qsizetype cut = path.lastIndexOf(u'\\');
        icon = IconOfExtension(cut < 0 ? path : path.mid(cut + 1));
    }
    if (icon.isNull()) {
        // A file the shell cannot give an icon for gets a row without one.
        m_misses.insert(path);
        return false;
    }
    m_icons.insert(path, icon);
    return true;
}

// A row being drawn is a file its listing found: its icon comes from its name alone, as the
// window's thread never waits on a disk.
QIcon FileIconCache::Icon(const QString& path)
{
    const auto known = m_icons.constFind(path);
    if (known != m_icons.cend()) return known.value();
    const qsizetype cut = path.lastIndexOf(u'\\');
    return IconOfExtension(cut < 0 ? path : path.mid(cut + 1));
}

QIcon FileIconCache::IconOfExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    const auto it = m_byExtension.constFind(ext);
    if (it != m_byExtension.cend()) return it.value();
    static const QMimeDatabase mimes;
    const QMimeType type = mimes.mimeTypeForFile(QStringLiteral("x.") + ext, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull()) icon = m_provider->icon(QAbstractFileIconProvider::File);
    m_byExtension.insert(ext, icon);
    return icon;
}
