// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/catalogue.h"

#include "catalogue/celltexts.h"
#include "catalogue/filelistsink.h"
#include "foundation/apppref.h"
#include "foundation/capture.h"
#include "foundation/classpref3.h"
#include "foundation/filesize.h"
#include "foundation/helpers.h"
#include "platform/diskcalls.h"
#include "platform/listingcache.h"
#include "platform/paths.h"
#include "foundation/settings.h"

// The refresh cycle: what is searched when, and how the list follows the records.

bool Catalogue::IsVisible(const VideoRec& rec) const
{
    if (rec.Forgotten || rec.Missing || rec.Excluded || rec.Listed) return false;
    return DisplayPath.isEmpty() || rec.Folder.compare(DisplayPath, Qt::CaseInsensitive) == 0;
}

QStringList Catalogue::RowTexts(const VideoRec& rec, bool abbreviateChannel) const
{
    const RowStyle style{ShortDispOn(), abbreviateChannel};
    QStringList texts;
    for (int column = 0; column < 7; ++column)
        texts << CellText(rec, column, style);
    return texts;
}

QString Catalogue::CellText(const VideoRec& rec, int column, RowStyle style) const
{
    switch (column) {
    case 0:
        return rec.FileName;
    case 1:
        return DateWithWeekday(rec.FileDate);
    case 2:
        return StatusText(rec.Status, style.compact);
    case 3:
        return LengthText(rec.Duration, style.compact);
    case 4:
        return style.abbreviateChannel && style.compact ? ChannelAbbrev(rec.Channel) : rec.Channel;
    case 5:
        return FormatSize(rec.Size);
    case 6:
        return rec.Folder;
    default:
        return {};
    }
}

void Catalogue::SizeCheck()
{
    for (int k = 0; k < ffList().Count(); ++k) {
        if (ffList().Items.at(k).Size != 0) continue;
        const QString path = JoinPath(ffList().Items.at(k).Folder, ffList().Items.at(k).FileName);
        const auto info = platform::OnDisk(path, [path, date = ffList().Items.at(k).FileDate,
                                                  size = ffList().Items.at(k).Size,
                                                  creation = Settings::UseCreateDateTime()]() mutable {
            const bool ok = GetFileInfo(path, date, size, creation);
            return std::tuple(ok, date, size);
        });
        // Nothing is known of a file on a drive that does not answer; nor of one whose list
        // changed hands meanwhile.
        if (!info || ffList().Mode != 0 || k >= ffList().Count()) return;
        const auto [found, date, size] = *info;
        VideoRec& rec = ffList().Items[k];
        if (found) {
            rec.FileDate = date;
            rec.Size = size;
            if (size != 0 && sink) sink->SetCellOfTag(k, 5, FormatSize(size));
        } else {
            rec.Excluded = true;
        }
        return;
    }
}

void Catalogue::ListUpdate()
{
    const RowStyle style{ShortDispOn(), true};
    qint64 count = 0;
    if (sink) {
        int visible = 0;
        for (const VideoRec& rec : std::as_const(ffList().Items))
            if (IsVisible(rec)) ++visible;
        sink->ExpectRows(visible);
    }
    for (int k = 0; k < ffList().Count(); ++k) {
        VideoRec& rec = ffList().Items[k];
        if (DisplayPath.isEmpty() ||
            (!rec.Missing && rec.Folder.compare(DisplayPath, Qt::CaseInsensitive) == 0))
            ++count;
        if (rec.Missing && rec.Listed) {
            rec.Listed = false;
            if (sink) sink->RemoveRowOfTag(k);
        }
        if (IsVisible(rec)) {
            rec.Listed = true;
            if (sink) sink->AddRecordRow(k, style);
        }
        Yield();
        if (LoadRate > 5) Sleep(LoadRate * 10);
        // A browsed folder was shown, or the search stopped, during the yield.
        if (ffList().Mode != 0 || m_stopSearch) return;
    }
    SetStatus(2, QString::number(count) + QStringLiteral(" Files"));
}

void Catalogue::SearchFiles(bool force)
{
    if (InSearch) return;
    InSearch = true;
    m_stopSearch = false;

    const bool reservationsChanged = FolderChanged(ReservationFolder());
    if (reservationsChanged || force) ReadReservations();
    ReadRecLog(QString::fromLatin1(Capture::BackupLog));
    ReadRecLog(QString::fromLatin1(Capture::RecordLog));
    RebuildReserveList();

    // A browsed folder's list is not the catalogue: merging the recording folders into it
    // would show them as files of that folder.
    if (ffList().Mode == 0) {
        const QString r = RecordingFolder();
        // A forced search reads every folder again whatever the kernel reported, unless it
        // follows a read-ahead; the others may take a listing that provably did not change.
        const bool mayReuse = !force || m_takePrefetched;
        // A folder whose read-ahead has not answered is asked for that answer, not for its time,
        // which its share may be holding too.
        auto due = [&](const QString& folder) {
            return m_listings->Awaiting(folder) || FolderChanged(folder) || force;
        };
        if (due(r)) ScanFolder(r, mayReuse);
        for (const QString& k : AppPref().Keys(QStringLiteral("MTVFolders"))) {
            if (ffList().Mode != 0 || m_stopSearch) break;
            if (!k.isEmpty() && k != r) {
                if (due(k)) ScanFolder(k, mayReuse);
            }
            if (LoadRate > 4) Sleep(LoadRate * 10);
        }
        if (ffList().Mode == 0 && !m_stopSearch) {
            SizeCheck();
            ListUpdate();
        }
    }

    if (!m_stopSearch) FinishDeferredLogs();
    m_stopSearch = false;
    InSearch = false;
    if (sink) sink->Settle();
    if (searched) searched();
}

void Catalogue::StopSearch()
{
    if (!InSearch) return;
    m_stopSearch = true;
    // Undone now, not when the search unwinds: the caller may save before that.
    UnmarkUnconfirmed();
}

void Catalogue::UpdateAll(bool force)
{
    if (InUpdate) return;
    InUpdate = true;
    SetStatus(1, QStringLiteral("."));
    ClassPref3& pref = AppPref();
    pref.SaveSetting(QStringLiteral("Debug"), QStringLiteral("Update1"), QStringLiteral("1"));
    if (!pref.SaveTmp(JoinPath(platform::ProgramFolder(), QStringLiteral("TolmarisBak.ini"))) &&
        backupFailed && !pref.SaveError().isEmpty())
        backupFailed(pref.SavePath(), pref.SaveError());
    ReadRecorderSettings();
    // The heading and the current quality's name are shown before the search, which may take
    // long; the amounts, estimates and bar wait for it.
    m_capacity.DrawBar = false;
    if (capacityChanged) capacityChanged(m_capacity);
    GetDiskSpace(RecordingFolder().left(3), DiskTotal, DiskFree);
    SearchFiles(force);
    ShowCapacity();
    SetStatus(1, NotAnsweringText());
    InUpdate = false;
}

QString Catalogue::NotAnsweringText()
{
    const platform::DiskCalls* calls = platform::DiskCalls::Current();
    if (!calls) return {};
    QStringList texts;
    for (const QString& drive : calls->NotAnswering())
        texts << drive + QStringLiteral(" 応答なし");
    return texts.join(u' ');
}

void Catalogue::TimerTick(bool recordingTabCurrent)
{
    if (!recordingTabCurrent || InTimer) return;
    InTimer = true;
    AutoUpdateTime = Settings::AutoUpdateTime();
    if (AutoUpdateTime > 0) {
        ++UpdateTick;
        if (UpdateTick >= AutoUpdateTime) {
            UpdateTick = 0;
            LoadRate = Settings::LoadRate();
            UpdateAll(false);
        }
    }
    InTimer = false;
}

void Catalogue::ReSearch()
{
    if (sink) {
        for (int tag : sink->SelectedTags()) {
            if (tag < 0 || tag >= ffList().Count()) continue;
            VideoRec& rec = ffList().Items[tag];
            rec.Forgotten = true;
            rec.Listed = false;
            sink->RemoveRowOfTag(tag);
        }
    }
    UpdateAll(true);
}

void Catalogue::NodeClick(const QString& displayPath)
{
    DisplayPath = displayPath;
    ClearRows();
    SearchFiles(true);
    if (sink) sink->DeselectAll();
}

void Catalogue::UpdateffListData(const QString& OldFileName, const QString& OldPath, const QString& NewPath,
                                 bool CopyFlag)
{
    Q_UNUSED(CopyFlag);
    bool recordingFolder = false;
    const QString target = JoinPath(NewPath, QString());
    for (const QString& key : AppPref().Keys(QStringLiteral("MTVFolders")))
        if (JoinPath(key, QString()).compare(target, Qt::CaseInsensitive) == 0) recordingFolder = true;

    QList<int> tags = sink ? sink->AllTags() : QList<int>();
    if (tags.isEmpty())
        for (int i = 0; i < ffList().Count(); ++i)
            if (ffList().Items.at(i).Listed) tags.append(i);
    const QString old = JoinPath(OldPath, OldFileName);
    for (int tag : std::as_const(tags)) {
        if (tag < 0 || tag >= ffList().Count()) continue;
        VideoRec& rec = ffList().Items[tag];
        if (JoinPath(rec.Folder, rec.FileName) != old) continue;
        rec.Moving = false;
        if (recordingFolder) {
            rec.Folder = NewPath;
            if (sink) sink->SetCellOfTag(tag, 6, NewPath);
        } else {
            rec.Excluded = true;
            rec.Listed = false;
            if (sink) sink->RemoveRowOfTag(tag);
        }
        if (sink) sink->Settle();
        return;
    }
}
