// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/foldercaseindex.h"

#include <sys/stat.h>
#include <time.h>

#include <QDirIterator>
#include <QFile>

namespace platform {
namespace {

constexpr qsizetype MaxFolders = 512;
constexpr qint64 NsPerSecond = 1000000000;

bool ModifiedNs(const QString& folder, qint64& ns)
{
    struct stat st;
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0) return false;
    ns = qint64(st.st_mtim.tv_sec) * NsPerSecond + st.st_mtim.tv_nsec;
    return true;
}

qint64 NowNs()
{
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * NsPerSecond + now.tv_nsec;
}

} // namespace

QString FolderCaseIndex::Find(const QString& folder, const QString& name)
{
    qint64 modified = 0;
    if (!ModifiedNs(folder, modified)) {
        m_folders.remove(folder);
        return QString();
    }
    auto it = m_folders.find(folder);
    if (it == m_folders.end() || !it->trusted || it->modified != modified) {
        if (m_folders.size() >= MaxFolders) m_folders.clear();
        // File systems with coarse time stamps could change a folder twice within one tick;
        // a listing made that close to the last change is used once and then made again.
        Listing listing;
        listing.modified = modified;
        listing.trusted = NowNs() - modified > 2 * NsPerSecond;
        QDirIterator dir(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        while (dir.hasNext()) {
            dir.next();
            const QString entry = dir.fileName();
            QString& known = listing.names[entry.toCaseFolded()];
            if (known.isEmpty() || entry < known) known = entry;
        }
        it = m_folders.insert(folder, listing);
    }
    return it->names.value(name.toCaseFolded());
}

} // namespace platform
