#pragma once

#include <memory>

#include <QString>
#include <QStringList>
#include <QVector>

#include "platform/paths.h"

namespace platform {

// Folder listings kept while the kernel reports no change in their folders, so that a search
// that follows another can take a listing again without a stat of every file. A listing is
// reused only on a local file system, for ordinary files, while the folder is the same folder
// with the same last-write time, and for a limited time.
class FolderListingCache
{
  public:
    FolderListingCache();
    ~FolderListingCache();
    FolderListingCache(const FolderListingCache&) = delete;
    FolderListingCache& operator=(const FolderListingCache&) = delete;

    // ScanFolder; with mayReuse, a listing taken before is given again when nothing in the
    // folder changed since.
    bool Scan(const QString& windowsFolder, const QStringList& exts, QVector<FolderFile>& files,
              bool mayReuse);
    // Lists the folders on another thread, as listings that later scans may reuse under the
    // same rules as their own.
    void Prefetch(const QStringList& windowsFolders, const QStringList& exts);
    qint64 Reused() const { return m_reused; }

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
    qint64 m_reused = 0;
};

} // namespace platform
