// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/capacityview.h"
#include "catalogue/celltexts.h"
#include "catalogue/videorec.h"
#include "foundation/vbdate.h"
#include "platform/paths.h"

#include <QBitArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class FileListSink;
namespace platform {
class OwnedThread;
struct FileStat;
class FolderFiles;
class FolderListingCache;
} // namespace platform
class LogRecords;
class QThread;
class RecLogReader;
class RecordIndex;
class ReservationReader;

// The recording catalogue: the lists behind the file list, the refresh that keeps them in
// line with the recording folders, the recorder's logs and reservations, and the capacity
// figures. It never touches a widget: rows go through FileListSink, everything else through
// its signals.
//
// The lists belong to the thread that made the catalogue (the window's). A search reads the
// disks as a job on a thread of its own, over a copy of the records, and reports back; the
// answers change the lists in one step each. Where no platform::DiskCalls is alive (the core's
// tests) the job runs on the caller's thread and its answers are applied before SearchFiles
// returns.
class Catalogue final : public QObject
{
    Q_OBJECT

  public:
    Catalogue();
    ~Catalogue() override;
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    // The LoadRate pauses, on the thread of the search: a pause that a stopped search cuts
    // short unless set (tests count the pauses instead of waiting them out).
    std::function<void(int ms)> sleep;
    FileListSink* sink = nullptr; // ListView1

    // --- lists and shared state ----------------------------------------------------------
    // The catalogue's records, whichever list the file list shows.
    RecList Records;
    // A browsed folder's records (Mode 1 drive tree, 2 favourites), while one is shown.
    RecList Browsed;
    // The list the file list shows and its commands act on: the catalogue's, or the browsed
    // folder's while one is shown. A tab change changes which one, never what either holds.
    RecList& ffList() { return m_browsing ? Browsed : Records; }
    const RecList& ffList() const { return m_browsing ? Browsed : Records; }
    bool CatalogueShown() const { return !m_browsing; }
    RecList ReserveList; // the reservation records; the log records are kept apart, shared
    QString DisplayPath;
    qint32 LoadRate = 0;
    bool InTimer = false;
    bool InUpdate = false;
    bool InSearch = false;
    qint32 AutoUpdateTime = 0;
    qint32 UpdateTick = 0;
    QStringList ChannelKeys;
    QVector<QPair<QString, VbDate>> FolderTimes;
    qint64 DiskTotal = 0;
    qint64 DiskFree = 0;

  signals:
    // A search (SearchFiles, UpdateAll) has ended, whether it ran to its end or was stopped.
    void SearchEnded();
    // The text of StatusBar1's panel 1 or 2.
    void StatusChanged(int panel, const QString& text);
    void CapacityChanged(const CapacityView& view);
    // The backup a refresh makes of the data file could not be written.
    void BackupFailed(const QString& path, const QString& reason);
    // Between the steps of a search that runs on the caller's thread (no disk threads).
    void SearchStep();

  public:
    // --- the data file -------------------------------------------------------------------
    // "DATA" into Records. Lines that cannot be read are kept aside and written back after the
    // good records by WriteDataSection.
    void ReadDataSection();
    // If the recording tab is not current, the catalogue is shown again first.
    void WriteDataSection(bool recordingTabCurrent);
    // "DATA" from the catalogue's records, leaving what the list shows as it is.
    void WriteCatalogue();
    QStringList UnreadableDataLines() const { return m_unreadableData; }
    // The keys of "チャンネル略称" into ChannelKeys.
    void ReadChannelKeys();
    // AutoUpdateTime and UpdateTick from "Setting"/"AutoUpdateTime" (the window's load).
    void LoadAutoUpdateTime();
    // Per-folder sections of browsed folders: the records of section folder appended to the
    // browsed list; and the one entry of a played file.
    void ReadFolderSection(const QString& folder);
    void WriteFolderEntry(const VideoRec& rec);

    // Tab changes: the catalogue's records shown again, or a browsed folder's list (mode 1 drive
    // tree, 2 favourites) shown in their place. The rows shown leave the list either way.
    void ShowCatalogue();
    void PutCatalogueAside(ListMode mode);
    // A new, empty browsed list for the folder about to be listed (the catalogue is put aside
    // first if it is shown): the rows of the old one leave the list.
    void NewBrowsedList();
    // Changes whenever the list shown changes: work that waited (for a disk, or in a yield)
    // checks that the list it was filling is still the one there.
    quint64 ListGeneration() const { return m_listGeneration; }
    // The record of the list shown whose full path is path: tag itself when it still is, else the listed
    // record with that path; -1 when none is.
    int RecordOfPath(int tag, const QString& path) const;
    QString PathOfRecord(int tag) const;

    void SetStatus(int panel, const QString& text) { emit StatusChanged(panel, text); }

    // --- refresh -------------------------------------------------------------------------
    void UpdateAll(bool force);
    void SearchFiles(bool force);
    // ticks: the timer's seconds since its last tick.
    void TimerTick(bool recordingTabCurrent, int ticks = 1);
    // The seconds the timer may sleep before its next tick does more than count.
    int TicksToRefresh() const;
    // 情報検査 on the selected rows, then UpdateAll(true).
    void ReSearch();
    // A node of the recording tree chosen: the window hides ListView1 around this call.
    void NodeClick(const QString& displayPath);
    // Ends a running search at its next step; nothing more of it is applied. The records keep
    // what its answers applied so far, each of which was a whole step.
    void StopSearch();
    // No search or update is under way.
    bool Idle() const { return !InSearch && !InUpdate; }

    // --- scanning pieces -----------------------------------------------------------------
    // The browsed list takes the files of folder with one of exts (one listing, on a disk
    // thread); then done(true), or done(false) when the browsed list was replaced meanwhile.
    void BrowseFolder(const QString& folder, const QStringList& exts, std::function<void(bool)> done = {});
    void ListupFiles(const QString& folder, const QString& ext) { BrowseFolder(folder, {ext}); }
    bool FolderChanged(const QString& folder);
    QString ChannelAbbrev(const QString& channel) const;
    // "M2P", "MPG", then "Setting"/"Exts(i)" for i = 2 .. "ExtCount" - 1.
    QStringList Extensions() const;
    bool FindLogInfo(const QString& fileName, VbDate& duration, QString& channel);
    void ReadReservations();
    void ReadRecLog(const QString& logName);
    // Has the next search begin by reading both logs on other threads.
    void PrefetchLogs();
    // Starts listing the recording folders on another thread. Until DropPrefetched, even a
    // forced search takes those listings where the kernel reported no change since.
    void PrefetchFolders();
    // The load's searches, the one under way and one it has waiting included, still take them.
    void DropPrefetched();
    // The folders and logs read ahead all have their answers, taken or not.
    bool ReadAheadAnswered() const;
    // Call after editing FileName or Folder of ffList records outside this class (rename).
    void InvalidateIndex();
    // A file (Windows path) that a command has a call under way for, under its old and new
    // name: what a refresh or another command learns of it meanwhile is left to that call's
    // answer.
    void HoldFile(const QString& path);
    void ReleaseFile(const QString& path);
    bool IsHeld(const QString& folder, const QString& fileName) const;

    // The slow copier moved OldPath\OldFileName to NewPath.
    void UpdateffListData(const QString& OldFileName, const QString& OldPath, const QString& NewPath,
                          bool CopyFlag = false);

    // The seven visible cell texts of a record (catalogue rows abbreviate the channel in the
    // compact display; browsed-folder rows do not).
    QStringList RowTexts(const VideoRec& rec, bool abbreviateChannel) const;
    // One of them, column 0..6 (name, date, status, length, channel, size, path).
    QString CellText(const VideoRec& rec, int column, RowStyle style) const;

    // --- capacity ------------------------------------------------------------------------
    const CapacityView& Capacity() const { return m_capacity; }
    // For a browsed folder: its drive's space, no reserved amount and no estimates. The figures
    // come when the drive answers, if the list shown is still the one of that moment.
    void ShowDriveSpace(const QString& folder);
    // False, the figures unchanged: the drive did not answer.
    static bool GetDiskSpace(const QString& root, qint64& total, qint64& free);
    // T(r): the recording time left on free bytes at bytesPerMinute.
    static QString TimeLeft(qint64 freeBytes, double bytesPerMinute);
    // b bits per second as bytes per minute, kept to four decimals.
    static double BytesPerMinute(double bitsPerSecond);

    // Title derived from a file name: without extension and two trailing numeric characters.
    static QString TitleOf(const QString& fileName);
    // The same as a part of fileName (a null view where TitleOf gives a null text).
    static QStringView TitleIn(QStringView fileName);
    // A "DATA" value of a record, and the reverse (false: the text is not a record).
    static QString DataLine(const VideoRec& rec);
    static bool ParseDataLine(const QString& text, VideoRec& rec);

    // "D: 応答なし" for each drive whose call did not answer in time and has not returned.
    static QString NotAnsweringText();

    // Counters for tests and the benchmark.
    struct Stats
    {
        qint64 logsParsed = 0;
        qint64 reservationFilesParsed = 0;
        qint64 foldersListed = 0;
        qint64 listingsReused = 0; // of foldersListed
    };
    const Stats& Counters() const { return m_stats; }
    // The readers behind the load's read-ahead, for tests to tune.
    platform::FolderListingCache& Listings() { return *m_listings; }
    RecLogReader& Logs() { return *m_logs; }
    // The log records after the last search, in the order names are looked up in.
    const LogRecords& LogList() const;

  private:
    // What a search reads from the settings and the registry, taken when it starts: its job
    // never reads them itself.
    struct SearchInputs
    {
        quint64 id = 0;
        bool force = false;
        bool update = false;    // UpdateAll: the capacity figures too
        bool catalogue = false; // the catalogue's records are shown: its folders are searched
        bool prefetchLogs = false;
        bool takePrefetched = false;
        qint32 pace = 0;
        bool creation = false;
        QString recordingFolder;
        QString reservationFolder;
        QString logFolder;
        QStringList folders; // "MTVFolders"
        QStringList exts;
    };
    struct SearchAnswer;
    // What a search learns of each drive in one call at its start.
    struct FirstLook
    {
        QHash<QString, VbDate> folderTimes;
        QHash<QString, platform::FileStat> stats;
        bool spaceAnswered = false;
        qint64 total = 0;
        qint64 free = 0;
    };
    // A record the search changed: the facts it learned, and which of them.
    struct Change
    {
        int index = 0;
        VideoRec rec;
    };

    void StartSearch(bool force, bool update);
    // One call per drive for the capacity, the folders' last-write times and the logs' stats,
    // so that a refresh that finds nothing changed wakes the disk threads once per drive.
    void LookFirst();
    // The folders due for a listing, each drive's listed in one call where the pace allows.
    void ScanFolders(const QStringList& folders, bool mayReuse);
    void MergeListing(const QString& folder, const platform::FolderFiles& files);
    // The search itself, on its job's thread (or the caller's).
    void RunSearch();
    bool Cancelled() const { return m_cancel.load(std::memory_order_relaxed); }
    // Answers of the job: run on this object's thread, in order, unless the catalogue is gone.
    void Post(std::function<void()> answer);
    void PostMerged();
    void PaceRows();
    // Takes the records of added.
    void ApplyMerged(quint64 id, int baseCount, const QVector<Change>& changes, QVector<VideoRec>& added);
    void ApplyRows(quint64 id, int upTo);
    void FinishSearch(quint64 id, const std::shared_ptr<SearchAnswer>& answer);
    void CancelSearch();
    void Yield();
    void Sleep(int ms);
    // LoadRate, as the search under way took it.
    qint32 Pace() const { return m_searching ? m_in.pace : LoadRate; }
    bool IsVisible(const RecList& list, int k) const;
    // The folder's records in the search's copy that its listing did not find are gone.
    void MarkMissing(const QString& folder);
    // The list loses every row and the records their Listed marks.
    void ClearRows();
    void ReadRecLogNow(const QString& logName, const platform::FileStat* stated);
    void FinishDeferredLogs();
    // mayReuse: a listing that provably did not change since it was taken may be used again.
    void ScanFolder(const QString& folder, bool mayReuse);
    void MergeFiles(const QString& folder, const QString& ext, const platform::FolderFiles& files);
    void SizeCheck();
    // ListUpdate over the records [m_rowsDone, upTo): rows of records gone leave, rows of those
    // to be shown come.
    void ListRows(int upTo);
    void ReadRecorderSettings();
    void ShowCapacity();
    void RebuildReserveList();
    bool FindLogInfoIn(const QString& fileName, const QString& knownFolder, VbDate& duration,
                       QString& channel);
    int FindMatch(const QString& folder, QStringView fileName, VbDate date, qint64 size);
    QString RecordingFolder() const;
    QString ReservationFolder() const;
    QString LogFolder() const;

    std::unique_ptr<RecordIndex> m_index;
    std::unique_ptr<ReservationReader> m_reservations;
    std::unique_ptr<RecLogReader> m_logs;
    // Shared with the disk threads' calls, which may outlive the catalogue.
    std::shared_ptr<platform::FolderListingCache> m_listings;
    QStringList m_unreadableData;
    // The log records, looked up after the reservation records of ReserveList, which have no
    // file name.
    std::unique_ptr<LogRecords> m_logRecords;
    QStringList m_logFiles;
    QStringList m_deferredLogs; // names whose reading a search put off
    QHash<QString, int> m_folderTimeIndex;
    CapacityView m_capacity;
    double m_rate = 0;
    qint32 m_quality = 0;
    qint32 m_videoCdMode = 0;
    QElapsedTimer m_sinceYield;
    // Records of the search's copy that the folder being listed has found.
    QBitArray m_seen;
    QThread* m_thread; // the one whose events Yield lets through
    quint64 m_listGeneration = 0;

    // The search's job. Its thread owns what the search reads with (the readers, FolderTimes,
    // ReserveList, m_work) while InSearch; the window's thread touches them only between searches.
    SearchInputs m_in;
    RecList m_base;                           // the records as the search found them
    RecList m_work;                           // the search's copy of the records
    int m_workCount = 0;                      // its records, once the new ones are handed over
    std::unique_ptr<RecordIndex> m_workIndex; // by name, over m_work
    std::atomic<bool> m_cancel{false};
    std::mutex m_paceMutex;
    std::condition_variable m_paceWake;
    std::unique_ptr<platform::OwnedThread> m_job;
    // The job's thread waits for the next search under m_paceMutex.
    bool m_jobAsked = false;
    bool m_dropPrefetched = false; // DropPrefetched, once the searches under way have ended
    bool m_jobEnd = false;
    std::unique_ptr<FirstLook> m_look; // the search's, while it runs
    // What the job's thread reaches the catalogue through: the catalogue may be gone by the
    // time it answers.
    struct Link
    {
        std::mutex mutex;
        Catalogue* owner = nullptr;
    };
    std::shared_ptr<Link> m_link;
    quint64 m_searchId = 0;
    bool m_searchDropped = false; // the search under way applies nothing more
    bool m_searching = false;     // inside RunSearch (its thread)
    bool m_prefetchLogs = false;
    int m_rowsDone = 0; // ListUpdate's progress over the records
    qint64 m_rowsCounted = 0;
    QHash<QString, int> m_heldFiles; // lower-case path -> commands under way
    // Asked for while a stopped search winds down: 0 none, 1 a search, 2 an update.
    int m_pending = 0;
    bool m_pendingForce = false;
    bool m_browsing = false;
    bool m_reserveDirty = true;
    bool m_takePrefetched = false;
    Stats m_stats;
};
