// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/catalogue.h"

#include <algorithm>
#include <limits>

#include <QMap>
#include <QThread>

#include "catalogue/celltexts.h"
#include "catalogue/filelistsink.h"
#include "catalogue/reclogreader.h"
#include "catalogue/recordindex.h"
#include "foundation/apppref.h"
#include "foundation/capture.h"
#include "foundation/classpref3.h"
#include "foundation/filesize.h"
#include "foundation/helpers.h"
#include "platform/diskcalls.h"
#include "platform/listingcache.h"
#include "platform/ownedthread.h"
#include "platform/paths.h"
#include "foundation/settings.h"

// The refresh cycle: what is searched when, and how the list follows the records. The search
// reads the disks as a job; what it learned reaches the records in three answers, each applied
// in one step: the records changed and found, the rows (in slices, as its pacing lets them
// through), and its end with the capacity figures.

struct Catalogue::SearchAnswer
{
    bool rows = false; // the rows come with the end
    bool spaceAnswered = false;
    qint64 total = 0;
    qint64 free = 0;
};

namespace {

// The facts a search learns of a record; the rest belong to the user and the commands.
bool SameFacts(const VideoRec& a, const VideoRec& b)
{
    return a.Missing == b.Missing && a.Status == b.Status && a.FileDate == b.FileDate && a.Size == b.Size &&
           a.Excluded == b.Excluded;
}

} // namespace

bool Catalogue::IsVisible(const RecList& list, int k) const
{
    const VideoRec& rec = list.Items.at(k);
    if (rec.Forgotten || rec.Missing || rec.Excluded || list.Listed(k)) return false;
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
    for (int k = 0; k < m_work.Count(); ++k) {
        if (m_work.Items.at(k).Size != 0) continue;
        const QString path = JoinPath(m_work.Items.at(k).Folder, m_work.Items.at(k).FileName);
        const auto info =
            platform::OnDisk(path, [path, date = m_work.Items.at(k).FileDate, size = m_work.Items.at(k).Size,
                                    creation = m_in.creation]() mutable {
                const bool ok = GetFileInfo(path, date, size, creation);
                return std::tuple(ok, date, size);
            });
        // Nothing is known of a file on a drive that does not answer.
        if (!info || Cancelled()) return;
        const auto [found, date, size] = *info;
        VideoRec& rec = m_work.Items[k];
        if (found) {
            rec.FileDate = date;
            rec.Size = size;
        } else {
            rec.Excluded = true;
        }
        return;
    }
}

void Catalogue::ListRows(int upTo)
{
    if (!CatalogueShown()) return;
    const RowStyle style{ShortDispOn(), true};
    upTo = std::min(upTo, Records.Count());
    if (sink && m_rowsDone == 0) {
        int visible = 0;
        for (int k = 0; k < Records.Count(); ++k)
            if (IsVisible(Records, k)) ++visible;
        sink->ExpectRows(visible);
    }
    const QVector<VideoRec>& items = std::as_const(Records.Items);
    for (int k = m_rowsDone; k < upTo; ++k) {
        const VideoRec& rec = items[k];
        // Only files that are there: a deleted or vanished one no longer counts with every folder
        // shown either.
        if (!rec.Missing && !rec.Excluded && !rec.Forgotten &&
            (DisplayPath.isEmpty() || rec.Folder.compare(DisplayPath, Qt::CaseInsensitive) == 0))
            ++m_rowsCounted;
        if (rec.Missing && Records.Listed(k)) {
            Records.SetListed(k, false);
            if (sink) sink->RemoveRowOfRecord(k);
        }
        if (IsVisible(Records, k)) {
            Records.SetListed(k, true);
            if (sink) sink->AddRecordRow(k, style);
        }
    }
    m_rowsDone = std::max(m_rowsDone, upTo);
}

void Catalogue::Post(std::function<void()> answer)
{
    if (QThread::currentThread() == m_thread) {
        answer();
        return;
    }
    platform::MarkHandOver();
    const std::lock_guard lock(m_link->mutex);
    if (Catalogue* owner = m_link->owner)
        QMetaObject::invokeMethod(
            owner,
            [answer = std::move(answer)] {
                platform::MarkHandOver();
                answer();
            },
            Qt::QueuedConnection);
}

void Catalogue::SearchFiles(bool force)
{
    if (InSearch) {
        // Taken up when the search that was stopped has wound down; a search that goes on
        // answers for this one too.
        if (m_searchDropped) {
            m_pending = std::max(m_pending, 1);
            m_pendingForce = m_pendingForce || force;
        }
        return;
    }
    StartSearch(force, false);
}

void Catalogue::StartSearch(bool force, bool update)
{
    InSearch = true;
    m_searchDropped = false;
    m_cancel = false;
    m_in = SearchInputs();
    m_in.id = ++m_searchId;
    m_in.force = force;
    m_in.update = update;
    m_in.catalogue = CatalogueShown();
    m_in.prefetchLogs = std::exchange(m_prefetchLogs, false);
    m_in.takePrefetched = m_takePrefetched;
    m_in.pace = LoadRate;
    m_in.creation = Settings::UseCreateDateTime();
    m_in.recordingFolder = RecordingFolder();
    m_in.reservationFolder = ReservationFolder();
    m_in.logFolder = LogFolder();
    m_in.folders = AppPref().Keys(QStringLiteral("MTVFolders"));
    m_in.exts = Extensions();
    // Copies that share the records until one side changes them.
    m_base = Records;
    m_work = Records;
    m_rowsDone = 0;
    m_rowsCounted = 0;
    if (!platform::DiskCalls::Current()) {
        RunSearch();
        return;
    }
    // One thread for every search, waiting between them: a refresh every few seconds makes no
    // thread of its own.
    if (!m_job) {
        m_job = std::make_unique<platform::OwnedThread>();
        const bool started = m_job->Start("Search", [this] {
            for (;;) {
                {
                    std::unique_lock lock(m_paceMutex);
                    m_paceWake.wait(lock, [this] { return m_jobAsked || m_jobEnd; });
                    if (m_jobEnd) return;
                    m_jobAsked = false;
                }
                RunSearch();
            }
        });
        if (!started) {
            m_job.reset();
            RunSearch();
            return;
        }
    }
    {
        const std::lock_guard lock(m_paceMutex);
        m_jobAsked = true;
    }
    m_paceWake.notify_all();
}

void Catalogue::RunSearch()
{
    m_searching = true;
    const quint64 id = m_in.id;
    auto answer = std::make_shared<SearchAnswer>();
    if (m_in.prefetchLogs)
        for (const char* name : {Capture::BackupLog, Capture::RecordLog})
            m_logs->Prefetch(JoinPath(m_in.logFolder, QString::fromLatin1(name)));
    // After the load's searches a listing is reused only where the kernel reports its changes.
    if (!m_in.takePrefetched) m_listings->EndStart();
    LookFirst();
    if (m_in.update) {
        answer->spaceAnswered = m_look->spaceAnswered;
        answer->total = m_look->total;
        answer->free = m_look->free;
    }

    const bool reservationsChanged = FolderChanged(m_in.reservationFolder);
    if (reservationsChanged || m_in.force) ReadReservations();
    ReadRecLog(QString::fromLatin1(Capture::BackupLog));
    ReadRecLog(QString::fromLatin1(Capture::RecordLog));
    RebuildReserveList();

    // A browsed folder's list is not the catalogue: merging the recording folders into it
    // would show them as files of that folder.
    if (m_in.catalogue && !Cancelled()) {
        m_workIndex->Invalidate();
        const QString r = m_in.recordingFolder;
        // A forced search reads every folder again whatever the kernel reported, unless it
        // follows a read-ahead; the others may take a listing that provably did not change.
        const bool mayReuse = !m_in.force || m_in.takePrefetched;
        // A folder whose read-ahead has not answered is asked for that answer, not for its time,
        // which its share may be holding too.
        auto due = [&](const QString& folder) {
            return m_listings->Awaiting(folder) || FolderChanged(folder) || m_in.force;
        };
        if (m_in.pace > 4) {
            if (due(r)) ScanFolder(r, mayReuse);
            for (const QString& k : std::as_const(m_in.folders)) {
                if (Cancelled()) break;
                if (!k.isEmpty() && k != r) {
                    if (due(k)) ScanFolder(k, mayReuse);
                }
                Sleep(m_in.pace * 10);
            }
        } else {
            QStringList folders;
            if (due(r)) folders << r;
            for (const QString& k : std::as_const(m_in.folders))
                if (!k.isEmpty() && k != r && due(k)) folders << k;
            ScanFolders(folders, mayReuse);
        }
        if (!Cancelled()) {
            SizeCheck();
            PostMerged();
            // Rows that need no pacing come with the end when nothing is left to wait for: a
            // refresh that finds nothing new wakes the window once.
            if (m_in.pace <= 5 && m_deferredLogs.isEmpty())
                answer->rows = true;
            else
                PaceRows();
        }
    }

    if (!Cancelled()) FinishDeferredLogs();
    m_work = RecList();
    // Made again by the next search, over its own copy.
    m_workIndex = std::make_unique<RecordIndex>();
    m_look.reset();
    m_searching = false;
    Post([this, id, answer] { FinishSearch(id, answer); });
}

void Catalogue::LookFirst()
{
    m_look = std::make_unique<FirstLook>();
    struct Ask
    {
        QString root; // the capacity's, when asked for
        QStringList folders;
        QStringList files;
    };
    QMap<QString, Ask> asks; // by drive
    if (m_in.update) {
        const QString root = m_in.recordingFolder.left(3);
        asks[platform::DiskCalls::DriveOf(root)].root = root;
    }
    // Without pauses every folder is listed whatever its time says.
    if (m_in.pace != 0) {
        QStringList folders{m_in.reservationFolder};
        if (m_in.catalogue) {
            folders << m_in.recordingFolder;
            for (const QString& k : std::as_const(m_in.folders))
                if (!k.isEmpty() && k != m_in.recordingFolder) folders << k;
        }
        for (const QString& folder : std::as_const(folders))
            if (!folder.isEmpty()) asks[platform::DiskCalls::DriveOf(folder)].folders << folder;
    }
    for (const char* name : {Capture::BackupLog, Capture::RecordLog}) {
        const QString path = JoinPath(m_in.logFolder, QString::fromLatin1(name));
        asks[platform::DiskCalls::DriveOf(path)].files << path;
    }
    struct Seen
    {
        bool spaceAnswered = false;
        qint64 total = 0;
        qint64 free = 0;
        QVector<VbDate> times;
        QVector<platform::FileStat> stats;
    };
    for (auto it = asks.cbegin(); it != asks.cend() && !Cancelled(); ++it) {
        const Ask& ask = it.value();
        const QString& any = !ask.root.isEmpty()      ? ask.root
                             : !ask.folders.isEmpty() ? ask.folders.first()
                                                      : ask.files.first();
        // A drive that does not answer is asked again by each step, which gives up at once.
        const std::optional<Seen> seen = platform::OnDisk(any, [ask] {
            Seen seen;
            if (!ask.root.isEmpty())
                seen.spaceAnswered = platform::DiskSpace(ask.root, seen.total, seen.free);
            for (const QString& folder : ask.folders) {
                seen.times << GetFolderTime(folder);
                platform::DiskAlive();
            }
            for (const QString& file : ask.files)
                seen.stats << platform::Stat(file);
            return seen;
        });
        if (!seen) continue;
        if (!ask.root.isEmpty()) {
            m_look->spaceAnswered = true;
            m_look->total = seen->spaceAnswered ? seen->total : 0;
            m_look->free = seen->spaceAnswered ? seen->free : 0;
        }
        for (qsizetype i = 0; i < ask.folders.size(); ++i)
            m_look->folderTimes.insert(ask.folders.at(i), seen->times.at(i));
        for (qsizetype i = 0; i < ask.files.size(); ++i)
            m_look->stats.insert(ask.files.at(i), seen->stats.at(i));
    }
}

void Catalogue::PostMerged()
{
    QVector<Change> changes;
    QVector<VideoRec> added;
    const QVector<VideoRec>& work = std::as_const(m_work.Items);
    const QVector<VideoRec>& base = std::as_const(m_base.Items);
    const int baseCount = m_base.Count();
    // A list the search never wrote to still shares its records with the base.
    if (work.constData() != base.constData())
        for (int k = 0; k < baseCount && k < work.size(); ++k)
            if (!SameFacts(work[k], base[k])) changes.append({k, work[k]});
    // The new records are handed over, not copied: the job needs only their number from here.
    m_workCount = m_work.Count();
    if (baseCount == 0) {
        added = std::move(m_work.Items);
        m_work.Items = QVector<VideoRec>();
    } else {
        added.reserve(work.size() - std::min<qsizetype>(baseCount, work.size()));
        for (qsizetype k = baseCount; k < m_work.Items.size(); ++k)
            added.append(std::move(m_work.Items[k]));
    }
    const quint64 id = m_in.id;
    if (changes.isEmpty() && added.isEmpty()) return;
    Post([this, id, baseCount, changes = std::move(changes), added = std::move(added)]() mutable {
        ApplyMerged(id, baseCount, changes, added);
    });
}

void Catalogue::ApplyMerged(quint64 id, int baseCount, const QVector<Change>& changes,
                            QVector<VideoRec>& added)
{
    if (id != m_searchId || m_searchDropped) return;
    // The records were read again meanwhile: what the search learned was of others.
    if (Records.Count() != baseCount || m_base.Count() != baseCount) {
        m_searchDropped = true;
        return;
    }
    const bool shown = CatalogueShown();
    for (const Change& c : changes) {
        const VideoRec& before = m_base.Items.at(c.index);
        const VideoRec& now = std::as_const(Records.Items)[c.index];
        // Renamed or moved meanwhile: the search saw another file. One whose rename is under
        // way may have been listed under either name.
        if (now.Folder != before.Folder || now.FileName != before.FileName) continue;
        if (IsHeld(now.Folder, now.FileName)) continue;
        // Each fact the search changed, unless a command changed it since.
        VideoRec& rec = Records.Items[c.index];
        if (c.rec.Missing != before.Missing && rec.Missing == before.Missing) rec.Missing = c.rec.Missing;
        if (c.rec.Status != before.Status && rec.Status == before.Status) rec.Status = c.rec.Status;
        if (c.rec.FileDate != before.FileDate && rec.FileDate == before.FileDate)
            rec.FileDate = c.rec.FileDate;
        if (c.rec.Excluded != before.Excluded && rec.Excluded == before.Excluded)
            rec.Excluded = c.rec.Excluded;
        if (c.rec.Size != before.Size && rec.Size == before.Size) {
            rec.Size = c.rec.Size;
            if (rec.Size != 0 && Records.Listed(c.index) && shown && sink)
                sink->SetCellOfRecord(c.index, 5, FormatSize(rec.Size));
        }
    }
    // A catalogue without records takes the new ones as they come.
    if (Records.Items.isEmpty()) {
        Records.Items = std::move(added);
        Records.ClearListed();
        added = QVector<VideoRec>();
    }
    Records.Items.reserve(Records.Items.size() + added.size());
    for (VideoRec& rec : added) {
        // A record a command gave this name meanwhile (a rename) is this file already, and so
        // is a file listed under the name a rename under way is giving it.
        bool known = IsHeld(rec.Folder, rec.FileName);
        m_index->Sync(Records);
        for (int k : known ? QVarLengthArray<int, 4>() : m_index->Candidates(rec.FileName)) {
            const VideoRec& other = Records.Items.at(k);
            if (!other.Missing && !other.Forgotten && RecordIndex::SameKey(other.FileName, rec.FileName) &&
                RecordIndex::SameFolder(other.Folder, rec.Folder)) {
                known = true;
                break;
            }
        }
        if (!known) Records.Items.append(std::move(rec));
    }
    added = QVector<VideoRec>();
    if (!shown) m_index->Invalidate();
}

void Catalogue::PaceRows()
{
    const quint64 id = m_in.id;
    const int count = m_workCount;
    if (m_in.pace <= 5) {
        Post([this, id] { ApplyRows(id, std::numeric_limits<int>::max()); });
        return;
    }
    QElapsedTimer since;
    since.start();
    for (int k = 0; k < count; ++k) {
        Sleep(m_in.pace * 10);
        if (Cancelled()) return;
        if (since.elapsed() >= 50 || k + 1 == count) {
            const int upTo = k + 1 == count ? std::numeric_limits<int>::max() : k + 1;
            Post([this, id, upTo] { ApplyRows(id, upTo); });
            since.restart();
        }
    }
    if (count == 0) Post([this, id] { ApplyRows(id, std::numeric_limits<int>::max()); });
}

void Catalogue::ApplyRows(quint64 id, int upTo)
{
    if (id != m_searchId || m_searchDropped) return;
    ListRows(upTo);
    if (upTo == std::numeric_limits<int>::max() && CatalogueShown())
        SetStatus(2, QString::number(m_rowsCounted) + QStringLiteral(" Files"));
}

void Catalogue::FinishSearch(quint64 id, const std::shared_ptr<SearchAnswer>& answer)
{
    if (id != m_searchId) return;
    if (answer->rows) ApplyRows(id, std::numeric_limits<int>::max());
    InSearch = false;
    m_base = RecList();
    if (sink) sink->Settle();
    const bool update = m_in.update;
    if (update) {
        // A drive that does not answer keeps the figures it had.
        if (answer->spaceAnswered) {
            DiskTotal = answer->total;
            DiskFree = answer->free;
        }
        ShowCapacity();
        SetStatus(1, NotAnsweringText());
        InUpdate = false;
    }
    emit SearchEnded();
    const int pending = std::exchange(m_pending, 0);
    const bool force = std::exchange(m_pendingForce, false);
    if (pending == 2)
        UpdateAll(force);
    else if (pending == 1)
        SearchFiles(force);
    if (!InSearch && std::exchange(m_dropPrefetched, false)) m_takePrefetched = false;
}

void Catalogue::DropPrefetched()
{
    if (InSearch)
        m_dropPrefetched = true;
    else
        m_takePrefetched = false;
}

void Catalogue::CancelSearch()
{
    if (!InSearch) return;
    m_searchDropped = true;
    {
        const std::lock_guard lock(m_paceMutex);
        m_cancel = true;
    }
    m_paceWake.notify_all();
}

void Catalogue::StopSearch()
{
    CancelSearch();
}

void Catalogue::UpdateAll(bool force)
{
    if (InUpdate || InSearch) {
        if (InSearch && m_searchDropped) {
            m_pending = 2;
            m_pendingForce = m_pendingForce || force;
        }
        return;
    }
    InUpdate = true;
    SetStatus(1, QStringLiteral("."));
    ClassPref3& pref = AppPref();
    pref.SaveSetting(QStringLiteral("Debug"), QStringLiteral("Update1"), QStringLiteral("1"));
    if (!pref.SaveTmp(JoinPath(platform::ProgramFolder(), QStringLiteral("TolmarisBak.ini"))) &&
        !pref.SaveError().isEmpty())
        emit BackupFailed(pref.SavePath(), pref.SaveError());
    ReadRecorderSettings();
    // The heading and the current quality's name are shown before the search, which may take
    // long; the amounts, estimates and bar wait for it.
    m_capacity.DrawBar = false;
    emit CapacityChanged(m_capacity);
    StartSearch(force, true);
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

void Catalogue::TimerTick(bool recordingTabCurrent, int ticks)
{
    if (!recordingTabCurrent || InTimer) return;
    InTimer = true;
    AutoUpdateTime = Settings::AutoUpdateTime();
    if (AutoUpdateTime > 0) {
        UpdateTick += std::max(ticks, 1);
        if (UpdateTick >= AutoUpdateTime) {
            UpdateTick = 0;
            LoadRate = Settings::LoadRate();
            UpdateAll(false);
        }
    }
    InTimer = false;
}

int Catalogue::TicksToRefresh() const
{
    if (AutoUpdateTime <= 0) return 1;
    // A few at most, so that a shorter time chosen meanwhile is taken up soon.
    return std::clamp(AutoUpdateTime - UpdateTick, 1, 5);
}

void Catalogue::ReSearch()
{
    if (sink) {
        for (int tag : sink->SelectedRecords()) {
            if (tag < 0 || tag >= ffList().Count()) continue;
            VideoRec& rec = ffList().Items[tag];
            rec.Forgotten = true;
            ffList().SetListed(tag, false);
            sink->RemoveRowOfRecord(tag);
        }
    }
    UpdateAll(true);
}

void Catalogue::NodeClick(const QString& displayPath)
{
    DisplayPath = displayPath;
    ClearRows();
    // The search under way lists the rows for the new path; one that is past its rows, or
    // stopped, is followed by another.
    if (InSearch) {
        m_pending = std::max(m_pending, 1);
        m_pendingForce = true;
        if (sink) sink->DeselectAll();
        return;
    }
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

    QList<int> tags = sink ? sink->AllRecords() : QList<int>();
    if (tags.isEmpty())
        for (int i = 0; i < ffList().Count(); ++i)
            if (ffList().Listed(i)) tags.append(i);
    const QString old = JoinPath(OldPath, OldFileName);
    for (int tag : std::as_const(tags)) {
        if (tag < 0 || tag >= ffList().Count()) continue;
        VideoRec& rec = ffList().Items[tag];
        if (JoinPath(rec.Folder, rec.FileName) != old) continue;
        rec.Moving = false;
        if (recordingFolder) {
            rec.Folder = NewPath;
            if (sink) sink->SetCellOfRecord(tag, 6, NewPath);
        } else {
            rec.Excluded = true;
            ffList().SetListed(tag, false);
            if (sink) sink->RemoveRowOfRecord(tag);
        }
        if (sink) sink->Settle();
        return;
    }
}
