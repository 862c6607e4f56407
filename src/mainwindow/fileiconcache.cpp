#include "mainwindow/fileiconcache.h"

#include <QFileIconProvider>
#include <QFileInfo>

#include "platform/paths.h"

FileIconCache::FileIconCache() : m_provider(std::make_unique<QFileIconProvider>()) {}

FileIconCache::~FileIconCache() = default;

bool FileIconCache::LoadFileIcon(const QString& path)
{
    if (m_icons.contains(path)) return true;
    if (m_misses.contains(path)) return false;
    const QString host = platform::ToHost(path);
    const QFileInfo info(host);
    QIcon icon;
    if (!host.isEmpty() && info.isFile()) icon = m_provider->icon(info);
    if (icon.isNull()) {
        // A file the shell cannot give an icon for gets a row without one.
        m_misses.insert(path);
        return false;
    }
    m_icons.insert(path, icon);
    return true;
}

QIcon FileIconCache::Icon(const QString& path)
{
    if (!LoadFileIcon(path)) return {};
    return m_icons.value(path);
}
