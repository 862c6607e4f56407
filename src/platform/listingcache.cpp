// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/listingcache.h"

#include "platform/ownedthread.h"
#include "platform/diskcalls.h"
#include "platform/readahead.h"

#include <condition_variable>
#include <mutex>
#include <optional>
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
    using Clock = std::chrono::steady_clock;

    struct Listing
    {
        QStringList exts;
        FolderFiles files;
        FolderIdentity identity;
        int watch = -1;
        qint64 takenMs = 0;
        bool valid = false;
    };

    struct Fetched
    {
        bool listed = false;
        FolderFiles files;
        FolderIdentity identity;
    };

    // One read-ahead's folders, shared with its threads: a thread held by a share that does
    // not answer may outlive the cache.
    struct Batch
    {
        enum class State
        {
            Queued,
            Running,
            Done,
            Withdrawn
        };
        struct Item
        {
            QString host;
            State state = State::Queued;
            Fetched fetched;
        };

        std::mutex mutex;
        std::condition_variable answered;
        std::vector<Item> items; // in the order the search needs them
        QStringList exts;
        Lister lister;
        bool stop = false; // the cache is gone: no folder is begun any more

        // Takes the next folder nobody began until none is left.
        static void Work(const std::shared_ptr<Batch>& batch)
        {
            std::unique_lock lock(batch->mutex);
            for (;;) {
                if (batch->stop) return;
                const auto next = std::find_if(batch->items.begin(), batch->items.end(),
                                               [](const Item& item) { return item.state == State::Queued; });
                if (next == batch->items.end()) return;
                next->state = State::Running;
                const size_t index = size_t(next - batch->items.begin());
                const QString host = next->host;
                lock.unlock();
                Fetched f;
                f.listed = batch->lister(host, batch->exts, f.files, &f.identity);
                lock.lock();
                batch->items[index].fetched = std::move(f);
                batch->items[index].state = State::Done;
                batch->answered.notify_all();
            }
        }
    };

    // A folder being listed on another thread; changed: the kernel reported a change in it
    // since its watch began; overdue: waited for in vain.
    struct Pending
    {
        QString folder; // as the read-ahead was asked for it
        QString host;
        int watch = -1;
        bool changed = false;
        bool overdue = false;
        std::shared_ptr<Batch> batch;
        size_t index = 0;
        qint64 startedMs = 0;
    };

    // Scans run on the disk threads; one held by its share keeps this while the others wait
    // their turn on their own threads.
    mutable std::mutex use;
    int fd = -1;
    QElapsedTimer clock;
    QHash<QString, Listing> listings; // by host folder
    std::vector<Pending> pending;
    // The read-ahead threads and their batches; a thread held by a share is given up at the end.
    std::vector<std::pair<OwnedThread, std::shared_ptr<Batch>>> threads;
    Lister lister = ScanHostFolder;
    std::chrono::milliseconds patience = ReadAheadPatience;
    // The end of the wait that the first scan to wait began; those after it wait no longer.
    std::optional<Clock::time_point> waitUntil;
    // Until EndStart, a listing of a file system that reports no changes serves the start's
    // searches too: on a share each listing asks the server once per file.
    bool starting = true;

    Impl()
    {
        fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        clock.start();
    }
    ~Impl()
    {
        for (auto& [thread, batch] : threads) {
            const std::lock_guard lock(batch->mutex);
            batch->stop = true;
        }
        threads.clear();
        if (fd >= 0) ::close(fd);
    }

    // Threads whose folders are all listed are joined.
    void JoinEnded()
    {
        threads.erase(std::remove_if(threads.begin(), threads.end(),
                                     [](auto& t) { return t.first.Join(std::chrono::milliseconds(0)); }),
                      threads.end());
    }

    void Store(Listing& listing, bool listed, int watch, const QStringList& exts, const FolderFiles& files,
               const FolderIdentity& identity, qint64 takenMs)
    {
        listing.valid =
            listed && identity.plainFiles && ((watch >= 0 && identity.localFiles) || starting);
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

    // The listings read ahead for host ("": all of them) join the others, unless a change was
    // reported meanwhile; one reported later ends it at the next Drain. With wait, a listing
    // not yet there is waited for until the patience runs out; one waited for in vain before
    // is not waited for again. Returns true when host's listing is still out: the folder cannot
    // be listed this time.
    bool TakeFetched(const QString& host, bool wait)
    {
        bool outstanding = false;
        for (auto it = pending.begin(); it != pending.end();) {
            if (!host.isEmpty() && it->host != host) {
                ++it;
                continue;
            }
            Batch& batch = *it->batch;
            Batch::Item& item = batch.items[it->index];
            std::unique_lock lock(batch.mutex);
            if (item.state != Batch::State::Done && wait) {
                if (it->overdue) {
                    // Still not begun at a later refresh: the scan lists it as if never read ahead.
                    if (item.state == Batch::State::Queued) {
                        item.state = Batch::State::Withdrawn;
                        lock.unlock();
                        it = pending.erase(it);
                        continue;
                    }
                } else {
                    if (!waitUntil) waitUntil = Clock::now() + patience;
                    // A wait on a disk thread is no sign of a hung call: the patience is this one's.
                    while (item.state != Batch::State::Done && Clock::now() < *waitUntil) {
                        batch.answered.wait_until(
                            lock, std::min(*waitUntil, Clock::now() + std::chrono::milliseconds(100)));
                        DiskAlive();
                    }
                    it->overdue = item.state != Batch::State::Done;
                }
            }
            if (item.state != Batch::State::Done) {
                outstanding = true;
                ++it;
                continue;
            }
            const Fetched f = std::move(item.fetched);
            lock.unlock();
            Store(listings[it->host], f.listed && !it->changed, it->watch, batch.exts, f.files, f.identity,
                  it->startedMs);
            it = pending.erase(it);
        }
        if (std::none_of(pending.cbegin(), pending.cend(), [](const Pending& p) { return !p.overdue; }))
            waitUntil.reset();
        return outstanding;
    }

    // The folder's read-ahead, waited for in vain, is still held by its share.
    bool Held(const QString& windowsFolder)
    {
        for (const Pending& p : pending) {
            if (!p.overdue || p.folder != windowsFolder) continue;
            const std::lock_guard lock(p.batch->mutex);
            return p.batch->items[p.index].state == Batch::State::Running;
        }
        return false;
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

void FolderListingCache::EndStart()
{
    const std::lock_guard use(d->use);
    d->starting = false;
    for (Impl::Listing& listing : d->listings)
        if (listing.valid && (listing.watch < 0 || !listing.identity.localFiles)) {
            listing.valid = false;
            listing.files.clear();
        }
}

bool FolderListingCache::Scan(const QString& windowsFolder, const QStringList& exts, FolderFiles& files,
                              bool mayReuse)
{
    const std::lock_guard use(d->use);
    files.clear();
    // Not even finding the folder's host path: that asks the share too.
    if (d->Held(windowsFolder)) return false;
    const QString host = ToHost(windowsFolder);
    if (host.isEmpty()) return false;
    // A share that did not answer its read-ahead is not asked again on this thread.
    if (d->TakeFetched(host, true)) return false;
    d->Drain();
    auto it = d->listings.find(host);
    if (mayReuse && it != d->listings.end() && it->valid && it->exts == exts &&
        d->clock.elapsed() - it->takenMs < MaxAgeMs) {
        FolderIdentity now;
        if (IdentifyFolder(host, now) && now.device == it->identity.device &&
            now.inode == it->identity.inode && now.lastWriteNs == it->identity.lastWriteNs) {
            files = it->files;
            ++m_reused;
            return true;
        }
    }

    // Watched before it is listed, so that a change during the listing is reported too.
    const int watch =
        d->fd >= 0 ? ::inotify_add_watch(d->fd, QFile::encodeName(host).constData(), WatchMask) : -1;
    FolderIdentity identity;
    const bool listed = ScanHostFolder(host, exts, files, &identity);
    if (it == d->listings.end()) it = d->listings.insert(host, Impl::Listing());
    d->Store(*it, listed, watch, exts, files, identity, d->clock.elapsed());
    return listed;
}

void FolderListingCache::Prefetch(const QStringList& windowsFolders, const QStringList& exts)
{
    const std::lock_guard use(d->use);
    if (d->fd < 0) return;
    d->JoinEnded();
    d->TakeFetched(QString(), false);
    // Every change reported before now belongs to listings already held.
    d->Drain();
    auto batch = std::make_shared<Impl::Batch>();
    batch->exts = exts;
    batch->lister = d->lister;
    const qint64 now = d->clock.elapsed();
    std::vector<Impl::Pending> added;
    for (const QString& folder : windowsFolders) {
        const QString host = ToHost(folder);
        auto same = [&](const Impl::Pending& p) { return p.host == host; };
        if (host.isEmpty() || std::any_of(d->pending.cbegin(), d->pending.cend(), same) ||
            std::any_of(added.cbegin(), added.cend(), same))
            continue;
        Impl::Pending p;
        p.folder = folder;
        p.host = host;
        p.watch = ::inotify_add_watch(d->fd, QFile::encodeName(host).constData(), WatchMask);
        if (p.watch < 0) continue;
        p.batch = batch;
        p.index = batch->items.size();
        p.startedMs = now;
        batch->items.emplace_back().host = host;
        added.push_back(std::move(p));
    }
    if (added.empty()) return;
    // Two threads at most, taking the folders in the order the search needs them.
    const size_t threads = std::min<size_t>(2, added.size());
    size_t started = 0;
    for (size_t t = 0; t < threads; ++t) {
        OwnedThread thread;
        if (!thread.Start("ReadAhead", [batch] { Impl::Batch::Work(batch); })) continue;
        d->threads.emplace_back(std::move(thread), batch);
        ++started;
    }
    // No thread to spare: these folders are listed by the scans themselves.
    if (started == 0) return;
    d->waitUntil.reset();
    for (Impl::Pending& p : added)
        d->pending.push_back(std::move(p));
}

bool FolderListingCache::Awaiting(const QString& windowsFolder) const
{
    // A scan held by its share has the cache: whatever it waits for is still out.
    const std::unique_lock use(d->use, std::try_to_lock);
    if (!use.owns_lock()) return true;
    return std::any_of(d->pending.cbegin(), d->pending.cend(),
                       [&](const Impl::Pending& p) { return p.overdue && p.folder == windowsFolder; });
}

bool FolderListingCache::ReadAheadAnswered() const
{
    const std::lock_guard use(d->use);
    return std::all_of(d->pending.cbegin(), d->pending.cend(), [](const Impl::Pending& p) {
        const std::lock_guard lock(p.batch->mutex);
        return p.batch->items[p.index].state == Impl::Batch::State::Done;
    });
}

void FolderListingCache::SetLister(Lister lister)
{
    const std::lock_guard use(d->use);
    d->lister = lister ? std::move(lister) : Lister(ScanHostFolder);
}

void FolderListingCache::SetPatience(std::chrono::milliseconds patience)
{
    const std::lock_guard use(d->use);
    d->patience = patience;
}

} // namespace platform
