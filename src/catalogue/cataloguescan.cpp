// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/catalogue.h"

#include <algorithm>

#include <QDate>
#include <QThread>

#include <time.h>

#include "catalogue/recordindex.h"
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "foundation/filesize.h"
#include "foundation/helpers.h"
#include "foundation/vbdate.h"
#include "platform/diskcalls.h"
#include "platform/listingcache.h"
#include "platform/paths.h"
#include "foundation/settings.h"

// Listing a recording folder and merging its files into the list.

bool Catalogue::FolderChanged(const QString& folder)
{
    if (Pace() == 0) return true;
    auto it = m_folderTimeIndex.constFind(folder);
    int slot = 0;
    if (it == m_folderTimeIndex.cend()) {
        slot = int(FolderTimes.size());
        FolderTimes.append({folder, 0});
        m_folderTimeIndex.insert(folder, slot);
    } else {
        slot = it.value();
    }
    if (slot >= FolderTimes.size() || FolderTimes.at(slot).first != folder) {
        // FolderTimes was edited from outside: find the entry the slow way once.
        m_folderTimeIndex.clear();
        for (int i = 0; i < FolderTimes.size(); ++i)
            m_folderTimeIndex.insert(FolderTimes.at(i).first, i);
        return FolderChanged(folder);
    }
    // The time the search's first look took, where it took one.
    const auto looked = m_look && m_searching ? m_look->folderTimes.constFind(folder) : QHash<QString, VbDate>::const_iterator();
    const std::optional<VbDate> t = m_look && m_searching && looked != m_look->folderTimes.cend()
                                        ? std::optional(*looked)
                                        : platform::OnDisk(folder, [folder] { return GetFolderTime(folder); });
    // A drive that does not answer tells nothing of its folders until it does.
    if (!t) return false;
    // The table may have been edited while the drive was asked.
    slot = m_folderTimeIndex.value(folder, -1);
    if (slot < 0 || slot >= FolderTimes.size() || FolderTimes.at(slot).first != folder) return true;
    const bool changed = *t != FolderTimes.at(slot).second;
    FolderTimes[slot].second = *t;
    return changed;
}

int Catalogue::FindMatch(const QString& folder, QStringView fileName, VbDate date, qint64 size)
{
    m_workIndex->Sync(m_work);
    for (int idx : m_workIndex->Candidates(fileName)) {
        if (idx >= m_work.Count()) break;
        const VideoRec& rec = m_work.Items.at(idx);
        // The name compared as Windows compares names.
        if (rec.Size != size || !RecordIndex::SameKey(rec.FileName, fileName)) continue;
        // The titles agree too: a record's is the one its name gives, and names that differ in
        // letter case only give titles that differ so.
        if (!rec.Forgotten && RecordIndex::SameFolder(rec.Folder, folder) && IsSameMinute(rec.FileDate, date))
            return idx;
    }
    return -1;
}

namespace {

bool Blank(const QString& folder)
{
    return std::all_of(folder.cbegin(), folder.cend(), [](QChar c) { return c == u' '; });
}

// The local date of a file time, to the millisecond. A QDateTime in local time would have the C
// library read the zone again for every file; localtime_r uses what tzset read for the pass.
VbDate LocalDate(qint64 ms)
{
    static const QDate Epoch(1899, 12, 30);
    const qint64 part = ((ms % 1000) + 1000) % 1000;
    const time_t seconds = time_t((ms - part) / 1000);
    struct tm local;
    if (!::localtime_r(&seconds, &local)) return 0;
    const QDate day(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    if (!day.isValid()) return 0;
    const qint64 days = Epoch.daysTo(day);
    const qint64 msOfDay = (qint64(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) * 1000 + part;
    const double fraction = double(msOfDay) / 86400000.0;
    return days < 0 ? double(days) - fraction : double(days) + fraction;
}

qint64 WholeSeconds(qint64 ms)
{
    return ms - ((ms % 1000) + 1000) % 1000;
}

} // namespace

namespace {

// What a listing says of a file: its date and size as a record keeps them. A file that went
// away between the listing and its stat keeps the facts of the file before it, as the
// original did.
void FactsOf(const platform::FolderFile& file, bool creation, VbDate& date, qint64& size)
{
    if (!file.stated) return;
    date = creation ? LocalDate(file.creationMs) : LocalDate(WholeSeconds(file.lastWriteMs));
    // As when sizes came from opening the file: one that cannot be read has none.
    size = file.readable ? file.size : 0;
}

// A browsed folder's files merged into its list: a record of the folder's section with the
// same name and size takes the file's facts.
void MergeBrowsed(RecList& list, RecordIndex& index, const QString& folder, const QString& ext,
                  const platform::FolderFiles& files, bool creation, const std::function<void()>& pace)
{
    VbDate date = 0;
    qint64 size = 0;
    for (const platform::FolderFile& file : files) {
        if (!platform::HasExtension(file.name, ext)) continue;
        FactsOf(file, creation, date, size);
        index.Sync(list);
        int match = -1;
        for (int idx : index.Candidates(file.name)) {
            if (idx >= list.Count()) break;
            const VideoRec& rec = list.Items.at(idx);
            if (rec.Size == size && RecordIndex::SameKey(rec.FileName, file.name)) {
                match = idx;
                break;
            }
        }
        if (match >= 0) {
            VideoRec& rec = list.Items[match];
            rec.Missing = false;
            if (file.stated) {
                rec.FileDate = date;
                rec.Size = size;
            }
        } else {
            VideoRec rec;
            rec.Folder = folder;
            rec.FileName = file.name.toString();
            rec.Status = file.stated ? StatusUnplayed : StatusRecording;
            if (file.stated) {
                rec.FileDate = date;
                rec.Size = size;
            }
            list.Items.append(rec);
        }
        pace();
    }
}

} // namespace

void Catalogue::BrowseFolder(const QString& folder, const QStringList& exts, std::function<void(bool)> done)
{
    if (Blank(folder)) {
        if (done) done(true);
        return;
    }
    const quint64 generation = m_listGeneration;
    const bool creation = Settings::UseCreateDateTime();
    const qint32 rate = LoadRate;
    std::function<void(int)> pause = sleep;
    // Merged on the disk thread into a copy of the list, pauses included: the window takes the
    // whole folder in one step.
    platform::OnDiskThen(
        folder, this,
        [folder, exts, list = Browsed, creation, rate, pause]() mutable {
            platform::FolderFiles files;
            platform::ScanFolder(folder, exts, files);
            RecordIndex index;
            const std::function<void()> pace = [rate, &pause] {
                if (rate > 2) {
                    if (pause)
                        pause(rate * 10);
                    else
                        QThread::msleep(ulong(rate * 10));
                }
                platform::DiskAlive();
            };
            ::tzset();
            for (const QString& ext : exts)
                MergeBrowsed(list, index, folder, ext, files, creation, pace);
            return list;
        },
        [this, generation, done](std::optional<RecList> merged) {
            // Another folder, or the catalogue, took the list's place meanwhile.
            const bool current = generation == m_listGeneration && m_browsing;
            // A drive that does not answer leaves the folder's section records alone.
            if (current && merged) {
                Browsed.Items = std::move(merged->Items);
                m_index->Invalidate();
            }
            if (done) done(current);
        });
}

void Catalogue::MergeFiles(const QString& folder, const QString& ext, const platform::FolderFiles& files)
{
    // A file that went away between the listing and its stat is compared with the facts of
    // the file before it, and a new record of it keeps no date and no size.
    VbDate date = 0;
    qint64 size = 0;
    ::tzset();
    for (const platform::FolderFile& file : files) {
        if (!platform::HasExtension(file.name, ext)) continue;
        const QStringView f = file.name;
        const bool ok = file.stated;
        FactsOf(file, m_in.creation, date, size);
        const int match = FindMatch(folder, f, date, size);
        if (match >= 0) {
            if (match < m_seen.size()) m_seen.setBit(match);
            const VideoRec& found = m_work.Items.at(match);
            if (found.Missing) m_work.Items[match].Missing = false;
            if (ok && found.Status == StatusRecording) m_work.Items[match].Status = StatusUnplayed;
        } else {
            VideoRec rec;
            rec.Folder = folder;
            rec.FileName = f.toString();
            rec.Status = ok ? StatusUnplayed : StatusRecording;
            if (ok) {
                rec.FileDate = date;
                rec.Size = size;
            }
            VbDate duration = 0;
            QString channel;
            if (FindLogInfoIn(rec.FileName, folder, duration, channel)) {
                rec.Duration = duration;
                rec.Channel = channel;
            }
            m_work.Items.append(rec);
        }
        if (m_in.pace > 2) Sleep(m_in.pace * 10);
        if (Cancelled()) return;
    }
}

void Catalogue::MarkMissing(const QString& folder)
{
    // Written only where something changes: a list that the search leaves as it was is never
    // copied.
    const qsizetype known = std::min<qsizetype>(m_seen.size(), m_work.Items.size());
    for (qsizetype k = 0; k < known; ++k) {
        if (m_seen.testBit(k)) continue;
        const VideoRec& rec = m_work.Items.at(k);
        if (rec.Folder != folder || rec.Missing) continue;
        m_work.Items[k].Missing = true;
    }
}

void Catalogue::PrefetchFolders()
{
    if (!CatalogueShown() || InSearch) return;
    const QString r = RecordingFolder();
    QStringList folders;
    if (!Blank(r)) folders.append(r);
    for (const QString& k : AppPref().Keys(QStringLiteral("MTVFolders")))
        if (!k.isEmpty() && k != r && !Blank(k)) folders.append(k);
    // Finding the folders' host paths and watching them asks their drives already; the search
    // that follows waits for the listings themselves, each within its patience.
    platform::OnDiskThen(
        folders.value(0), this,
        [listings = m_listings, folders, exts = Extensions()] {
            listings->Prefetch(folders, exts);
            return true;
        },
        [](std::optional<bool>) {});
    m_takePrefetched = true;
}

void Catalogue::ScanFolder(const QString& folder, bool mayReuse)
{
    if (Blank(folder)) return;
    const QStringList exts = m_in.exts;
    struct Listed
    {
        bool listed = false;
        platform::FolderFiles files;
        qint64 reused = 0;
    };
    const std::optional<Listed> scan =
        platform::OnDisk(folder, [listings = m_listings, folder, exts, mayReuse] {
            Listed l;
            const qint64 reusedBefore = listings->Reused();
            l.listed = listings->Scan(folder, exts, l.files, mayReuse);
            l.reused = listings->Reused() - reusedBefore;
            return l;
        });
    ++m_stats.foldersListed;
    if (scan) m_stats.listingsReused += scan->reused;
    // A folder that cannot be listed (a drive not plugged in, a share not mounted, one that does
    // not answer) says nothing about its files: their records stay as they are until it can be
    // listed again. Nor does a listing that was waited for while the list changed hands.
    if (!scan || !scan->listed || Cancelled()) return;
    MergeListing(folder, scan->files);
}

void Catalogue::ScanFolders(const QStringList& folders, bool mayReuse)
{
    struct Listed
    {
        bool listed = false;
        platform::FolderFiles files;
    };
    QMap<QString, QStringList> byDrive;
    for (const QString& folder : folders)
        if (!Blank(folder)) byDrive[platform::DiskCalls::DriveOf(folder)] << folder;
    // Merged in the order asked for, whichever drive answers first.
    QHash<QString, Listed> listed;
    for (auto it = byDrive.cbegin(); it != byDrive.cend() && !Cancelled(); ++it) {
        const QStringList& asked = it.value();
        const auto scans = platform::OnDisk(asked.first(), [listings = m_listings, asked, exts = m_in.exts, mayReuse] {
            QVector<Listed> scans;
            const qint64 reusedBefore = listings->Reused();
            for (const QString& folder : asked) {
                Listed l;
                l.listed = listings->Scan(folder, exts, l.files, mayReuse);
                scans << std::move(l);
                platform::DiskAlive();
            }
            return std::pair(std::move(scans), listings->Reused() - reusedBefore);
        });
        m_stats.foldersListed += asked.size();
        if (!scans) continue;
        m_stats.listingsReused += scans->second;
        for (qsizetype i = 0; i < asked.size(); ++i)
            listed.insert(asked.at(i), std::move(scans->first[i]));
    }
    for (const QString& folder : folders) {
        if (Cancelled()) return;
        const auto it = listed.find(folder);
        // A folder that cannot be listed says nothing about its files (see ScanFolder).
        if (it == listed.end() || !it->listed) continue;
        MergeListing(folder, it->files);
        listed.erase(it);
    }
}

void Catalogue::MergeListing(const QString& folder, const platform::FolderFiles& files)
{
    const QStringList exts = m_in.exts;
    // The records the listing finds; those of the folder it does not find are gone.
    m_seen = QBitArray(m_work.Count());
    // Room for the new files at once, where the copy is the search's own already (a list still
    // shared with the catalogue may well take no new record at all).
    if (m_work.Items.isEmpty() || m_work.Items.isDetached())
        m_work.Items.reserve(m_work.Items.size() + files.size());
    for (const QString& ext : exts) {
        MergeFiles(folder, ext, files);
        // Cut short, the listing proves nothing about the files it did not reach.
        if (Cancelled()) return;
    }
    MarkMissing(folder);
}
