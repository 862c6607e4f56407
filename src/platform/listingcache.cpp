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
        bool listed = false;
        QVector<FolderFile> files;
        FolderIdentity identity;
    };

    // A folder being listed on another thread; changed: the kernel reported a change in it
    // since its watch began.
    struct Pending
    {
        QString host;
        int watch = -1;
        bool changed = false;
        std::future<Fetched> result;
    };

    int fd = -1;
    QElapsedTimer clock;
    QHash<QString, Listing> listings; // by host folder
    std::vector<Pending> pending;
    QStringList pendingExts;
    qint64 pendingStartedMs = 0;
    std::vector<std::future<void>> workers;

    Impl()
    {
        fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        clock.start();
    }
    ~Impl()
    {
        workers.clear(); // waits for them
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

    // The listing read ahead for host ("": all of them) joins the others, unless a change was
    // reported meanwhile; one reported later ends it at the next Drain.
    void TakeFetched(const QString& host)
    {
        for (auto it = pending.begin(); it != pending.end();) {
            if (!host.isEmpty() && it->host != host) {
                ++it;
                continue;
            }
            Fetched f;
            try {
                f = it->result.get();
            } catch (...) {
                f.listed = false;
            }
            Store(listings[it->host], f.listed && !it->changed, it->watch, pendingExts, f.files, f.identity,
                  pendingStartedMs);
            it = pending.erase(it);
        }
        if (pending.empty()) workers.clear();
    }

    void Forget(int watch)
    {
        for (Listing& listing : listings)
            if (watch < 0 || listing.watch == watch) listing.valid = false;
        for (Pending& p : pending)
            if (watch < 0 || p.watch == watch) p.changed = true;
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
    d->TakeFetched(host);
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
    d->TakeFetched(QString());
    // Every change reported before now belongs to listings already held.
    d->Drain();
    std::vector<std::promise<Impl::Fetched>> promises;
    for (const QString& folder : windowsFolders) {
        const QString host = ToHost(folder);
        if (host.isEmpty() ||
            std::any_of(d->pending.cbegin(), d->pending.cend(), [&](const auto& p) { return p.host == host; }))
            continue;
        Impl::Pending p;
        p.host = host;
        p.watch = ::inotify_add_watch(d->fd, QFile::encodeName(host).constData(), WatchMask);
        if (p.watch < 0) continue;
        promises.emplace_back();
        p.result = promises.back().get_future();
        d->pending.push_back(std::move(p));
    }
    if (promises.empty()) return;
    d->pendingExts = exts;
    d->pendingStartedMs = d->clock.elapsed();
    // Two threads at most, each taking every other folder in the order the search needs them.
    const size_t threads = std::min<size_t>(2, promises.size());
    for (size_t t = 0; t < threads; ++t) {
        std::vector<std::pair<QString, std::promise<Impl::Fetched>>> share;
        for (size_t i = t; i < promises.size(); i += threads)
            share.emplace_back(d->pending[i].host, std::move(promises[i]));
        try {
            d->workers.push_back(std::async(std::launch::async, [share = std::move(share), exts]() mutable {
                for (auto& [host, promise] : share) {
                    Impl::Fetched f;
                    f.host = host;
                    f.listed = ScanHostFolder(host, exts, f.files, &f.identity);
                    promise.set_value(std::move(f));
                }
            }));
        } catch (const std::system_error&) {
            // No thread to spare: these folders are listed by the scans themselves.
            for (auto& [host, promise] : share) {
                Impl::Fetched f;
                promise.set_value(std::move(f));
            }
        }
    }
}

} // namespace platform
