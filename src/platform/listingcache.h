// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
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
// Safe to use from several threads.
class FolderListingCache
{
  public:
    FolderListingCache();
    ~FolderListingCache();
    FolderListingCache(const FolderListingCache&) = delete;
    FolderListingCache& operator=(const FolderListingCache&) = delete;

    // ScanFolder; with mayReuse, a listing taken before is given again when nothing in the
    // folder changed since.
    bool Scan(const QString& windowsFolder, const QStringList& exts, FolderFiles& files, bool mayReuse);
    // Lists the folders on other threads, as listings that later scans may reuse under the
    // same rules as their own. A scan waits for a folder's listing only so long (the patience,
    // shared by the scans that follow one another): a folder not listed by then is one that
    // cannot be listed this time, and stays so, without being listed here, until its
    // read-ahead answers. At destruction the threads begin no more folders; one still held by
    // its share is given up to the process's end.
    void Prefetch(const QStringList& windowsFolders, const QStringList& exts);
    // The folder's read-ahead (asked for under this name) was waited for in vain and its answer
    // has not been taken since.
    bool Awaiting(const QString& windowsFolder) const;
    // Every folder read ahead has its answer, taken or not.
    bool ReadAheadAnswered() const;
    // The program's start is over: from now on only listings whose changes the kernel reports
    // are reused (until then, every listing is, within the rules above).
    void EndStart();
    qint64 Reused() const { return m_reused; }

    // How a read-ahead lists a host folder (ScanHostFolder unless a test says otherwise).
    using Lister = std::function<bool(const QString& hostFolder, const QStringList& exts, FolderFiles& files,
                                      FolderIdentity* identity)>;
    void SetLister(Lister lister);
    void SetPatience(std::chrono::milliseconds patience);

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
    qint64 m_reused = 0;
};

} // namespace platform
