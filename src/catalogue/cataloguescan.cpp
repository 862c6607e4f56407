#include "catalogue/catalogue.h"

#include <algorithm>

#include "catalogue/recordindex.h"
#include "foundation/filesize.h"
#include "foundation/helpers.h"
#include "platform/paths.h"

// Listing a recording folder and merging its files into the list.

bool Catalogue::FolderChanged(const QString& folder)
{
    if (LoadRate == 0) return true;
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
    const VbDate t = GetFolderTime(folder);
    const bool changed = t != FolderTimes.at(slot).second;
    FolderTimes[slot].second = t;
    return changed;
}

int Catalogue::FindMatch(const QString& folder, const QString& fileName, const QString& base, VbDate date,
                         qint64 size)
{
    m_index->Sync(ffList);
    const bool catalogue = ffList.Mode == 0;
    for (int idx : m_index->Candidates(fileName)) {
        if (idx >= ffList.Count()) break;
        const VideoRec& rec = ffList.Items.at(idx);
        if (rec.Size != size || rec.FileName.compare(fileName, Qt::CaseInsensitive) != 0) continue;
        if (!catalogue) return idx;
        if (!rec.Forgotten && IsSamePath(rec.Folder, folder) &&
            rec.Title.compare(base, Qt::CaseInsensitive) == 0 && IsSameMinute(rec.FileDate, date))
            return idx;
    }
    return -1;
}

void Catalogue::ListupFiles(const QString& folder, const QString& ext)
{
    if (std::all_of(folder.cbegin(), folder.cend(), [](QChar c) { return c == u' '; })) return;
    const QStringList names = platform::ListFiles(folder, ext);
    ++m_stats.foldersListed;
    const qint32 mode = ffList.Mode;
    VbDate date = 0;
    qint64 size = 0;
    for (const QString& f : names) {
        const QString base = TitleOf(f);
        const QString path = JoinPath(folder, f);
        const bool ok = GetFileInfo(path, date, size);
        const int match = FindMatch(folder, f, base, date, size);
        if (match >= 0) {
            VideoRec& rec = ffList.Items[match];
            rec.Missing = false;
            if (ffList.Mode == 0) {
                if (ok && rec.Status == StatusRecording) rec.Status = StatusUnplayed;
            } else {
                GetFileInfo(path, rec.FileDate, rec.Size);
            }
        } else {
            VideoRec rec;
            rec.Folder = folder;
            rec.FileName = f;
            rec.Title = base;
            rec.Status = ok ? StatusUnplayed : StatusRecording;
            if (ok) {
                rec.FileDate = date;
                rec.Size = size;
            } else {
                GetFileInfo(path, rec.FileDate, rec.Size);
            }
            if (ffList.Mode == 0) {
                VbDate duration = 0;
                QString channel;
                if (FindLogInfoIn(f, folder, duration, channel)) {
                    rec.Duration = duration;
                    rec.Channel = channel;
                }
            }
            ffList.Items.append(rec);
        }
        Yield();
        if (LoadRate > 2) Sleep(LoadRate * 10);
        // The list was handed to another tab meanwhile: these files do not belong to it.
        if (ffList.Mode != mode) return;
    }
}

void Catalogue::MarkMissing(const QString& folder)
{
    for (VideoRec& rec : ffList.Items)
        if (rec.Folder == folder) rec.Missing = true;
}

void Catalogue::ScanFolder(const QString& folder)
{
    MarkMissing(folder);
    for (const QString& ext : Extensions())
        ListupFiles(folder, ext);
}
