#include "platform/listingcache.h"

#include <future>
#include <system_error>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QHash>

#include <algorithm>

namespace platform {

namespace {

// Beyond this, a listing is read again even without a reported change: a bound for what the
// kernel might not report (a change through a memory mapping, say).
constexpr qint64 MaxAgeMs = 60000;

constexpr uint32_t WatchMask = IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                               IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

} // namespace

struct FolderListingCache::Impl
{
    struct Listing
    {
        QStringList exts;
        QVector<FolderFile> files;
        FolderIdentity identity;
        int watch = -1;
        qint64 takenMs = 0;
        bool valid = false;
    };

    struct Fetched
    {
        QString host;
        int watch = -1;
        bool listed = false;
        QVector<FolderFile> files;
        FolderIdentity identity;
    };

    int fd = -1;
    QElapsedTimer clock;
    QHash<QString, Listing> listings; // by host folder
    // Listings being read on another thread, with when they began and for which extensions.
    std::future<std::vector<Fetched>> fetching;
    QStringList fetchingExts;
    qint64 fetchStartedMs = 0;

    Impl()
    {
        fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        clock.start();
    }
    ~Impl()
    {
        if (fetching.valid()) fetching.wait();
        if (fd >= 0) ::close(fd);
    }

    void Store(Listing& listing, bool listed, int watch, const QStringList& exts, const QVector<FolderFile>& files,
               const FolderIdentity& identity, qint64 takenMs)
    {
        listing.valid = listed && watch >= 0 && identity.plainFiles && identity.localFiles;
        if (listing.valid) {
            listing.exts = exts;
            listing.files = files;
            listing.identity = identity;
            listing.watch = watch;
            listing.takenMs = takenMs;
        } else {
            listing.files.clear();
        }
    }

    // Listings read ahead join the others; a change reported since their watch began ends them
    // at the next Drain.
    void TakeFetched()
    {
        if (!fetching.valid()) return;
        for (const Fetched& f : fetching.get())
            Store(listings[f.host], f.listed, f.watch, fetchingExts, f.files, f.identity, fetchStartedMs);
    }

    void Forget(int watch)
    {
        for (Listing& listing : listings)
            if (watch < 0 || listing.watch == watch) listing.valid = false;
    }

    // Every change reported so far ends the listings of its folder.
    void Drain()
    {
        if (fd < 0) return;
        alignas(struct inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) return;
            for (ssize_t at = 0; at + ssize_t(sizeof(struct inotify_event)) <= n;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
                Forget((event->mask & IN_Q_OVERFLOW) ? -1 : event->wd);
                at += ssize_t(sizeof(struct inotify_event)) + event->len;
            }
        }
    }
};

FolderListingCache::FolderListingCache() : d(std::make_unique<Impl>()) {}

FolderListingCache::~FolderListingCache() = default;

bool FolderListingCache::Scan(const QString& windowsFolder, const QStringList& exts,
                              QVector<FolderFile>& files, bool mayReuse)
{
    files.clear();
    const QString host = ToHost(windowsFolder);
    if (host.isEmpty()) return false;
    d->TakeFetched();
    d->Drain();
    auto it = d->listings.find(host);
    if (mayReuse && it != d->listings.end() && it->valid && it->exts == exts &&
        d->clock.elapsed() - it->takenMs < MaxAgeMs) {
        FolderIdentity now;
        if (IdentifyFolder(host, now) && now.device == it->identity.device && now.inode == it->identity.inode &&
            now.lastWriteNs == it->identity.lastWriteNs) {
            files = it->files;
            ++m_reused;
            return true;
        }
    }

    // Watched before it is listed, so that a change during the listing is reported too.
    const int watch = d->fd >= 0 ? ::inotify_add_watch(d->fd, QFile::encodeName(host).constData(), WatchMask) : -1;
    FolderIdentity identity;
    const bool listed = ScanHostFolder(host, exts, files, &identity);
    if (it == d->listings.end()) it = d->listings.insert(host, Impl::Listing());
    d->Store(*it, listed, watch, exts, files, identity, d->clock.elapsed());
    return listed;
}

void FolderListingCache::Prefetch(const QStringList& windowsFolders, const QStringList& exts)
{
    if (d->fd < 0) return;
    d->TakeFetched();
    // Every change reported before now belongs to listings already held.
    d->Drain();
    std::vector<Impl::Fetched> jobs;
    for (const QString& folder : windowsFolders) {
        const QString host = ToHost(folder);
        if (host.isEmpty() || std::any_of(jobs.cbegin(), jobs.cend(), [&](const auto& j) { return j.host == host; }))
            continue;
        Impl::Fetched job;
        job.host = host;
        job.watch = ::inotify_add_watch(d->fd, QFile::encodeName(host).constData(), WatchMask);
        if (job.watch >= 0) jobs.push_back(std::move(job));
    }
    if (jobs.empty()) return;
    d->fetchingExts = exts;
    d->fetchStartedMs = d->clock.elapsed();
    try {
        d->fetching = std::async(std::launch::async, [jobs = std::move(jobs), exts]() mutable {
            for (Impl::Fetched& job : jobs)
                job.listed = ScanHostFolder(job.host, exts, job.files, &job.identity);
            return std::move(jobs);
        });
    } catch (const std::system_error&) {
        // No thread to spare: the scans list the folders themselves.
    }
}

} // namespace platform
