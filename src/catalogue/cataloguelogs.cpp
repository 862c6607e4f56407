#include "catalogue/catalogue.h"

#include <utility>

#include <QFileInfo>

#include "catalogue/reclogreader.h"
#include "catalogue/recordindex.h"
#include "catalogue/reservationreader.h"
#include "foundation/capture.h"
#include "foundation/helpers.h"
#include "platform/paths.h"

// The recorder's reservations and logs, and the lengths and channels they give new files.

void Catalogue::ReadReservations()
{
    ReservationReader::Pacing pacing;
    pacing.afterFileCounted = [this] { Yield(); };
    pacing.afterProbe = [this] {
        Yield();
        if (LoadRate > 3) Sleep(LoadRate * 10);
    };
    if (m_reservations->Read(ReservationFolder(), pacing)) m_reserveDirty = true;
    m_stats.reservationFilesParsed = m_reservations->FilesParsed();
    RebuildReserveList();
}

void Catalogue::PrefetchLogs()
{
    // A parse on another thread has no pacing to keep: only a run without pauses gets one.
    if (LoadRate > 1) return;
    for (const char* name : {Capture::BackupLog, Capture::RecordLog})
        m_logs->Prefetch(JoinPath(LogFolder(), QString::fromLatin1(name)));
}

void Catalogue::ReadRecLog(const QString& logName)
{
    const QString path = JoinPath(LogFolder(), logName);
    platform::FileStat stated;
    bool haveStat = false;
    // A search without pauses has a log that changed parsed on another thread while the
    // folders are scanned.
    if (InSearch && LoadRate <= 1) {
        m_logs->Prefetch(path, &stated);
        haveStat = !m_logs->IsPrefetching(path);
    }
    // Within a search a log being read ahead is taken up when a file first needs it, or at
    // the search's end, so that the search does not wait for it.
    if (InSearch && m_logs->IsPrefetching(path)) {
        if (!m_deferredLogs.contains(logName)) m_deferredLogs.append(logName);
        return;
    }
    ReadRecLogNow(logName, haveStat ? &stated : nullptr);
}

void Catalogue::FinishDeferredLogs()
{
    const QStringList names = std::exchange(m_deferredLogs, QStringList());
    for (const QString& name : names)
        ReadRecLogNow(name, nullptr);
}

void Catalogue::ReadRecLogNow(const QString& logName, const platform::FileStat* stated)
{
    const QString path = JoinPath(LogFolder(), logName);
    const bool changed = m_logs->Read(
        path,
        [this] {
            Yield();
            if (LoadRate > 1) Sleep(LoadRate);
        },
        stated);
    m_stats.logsParsed = m_logs->LogsParsed();
    const QString backup = QString::fromLatin1(Capture::BackupLog);
    const int slot = logName == backup ? 0 : 1;
    while (m_logFiles.size() < 2)
        m_logFiles.append(QString());
    if (changed || m_logFiles.at(slot) != path) {
        m_logFiles[slot] = path;
        m_reserveDirty = true;
    }
    RebuildReserveList();
}

void Catalogue::RebuildReserveList()
{
    if (!m_reserveDirty) return;
    m_reserveDirty = false;
    ReserveList = RecList();
    ReserveList.Items = m_reservations->Records();
    ReserveList.TotalSize = m_reservations->TotalSize();
    m_reservationCount = ReserveList.Items.size();
    m_logPaths.clear();
    m_logNext.clear();
    m_logIndex.clear();
    QVector<QVector<RecLogReader::Entry>> contributions;
    qsizetype total = 0;
    for (const QString& path : std::as_const(m_logFiles)) {
        contributions.append(path.isEmpty() ? QVector<RecLogReader::Entry>() : m_logs->Contribution(path));
        total += contributions.back().size();
    }
    ReserveList.Items.reserve(ReserveList.Items.size() + total);
    m_logPaths.reserve(total);
    for (const QVector<RecLogReader::Entry>& entries : std::as_const(contributions)) {
        for (qsizetype i = entries.size() - 1; i >= 0; --i) {
            const RecLogReader::Entry& e = entries.at(i);
            ReserveList.Items.append(e.Rec);
            m_logPaths.append(e.Path);
        }
    }
    m_logIndexed = false;
}

// Made when a file first asks the logs: a search that finds no new file never needs it.
void Catalogue::IndexLogRecords()
{
    if (m_logIndexed) return;
    m_logIndexed = true;
    const qsizetype total = ReserveList.Items.size() - m_reservationCount;
    m_logNext.fill(-1, total);
    m_logIndex.reserve(total);
    for (qsizetype k = 0; k < total; ++k) {
        const int idx = int(m_reservationCount + k);
        const QString& name = ReserveList.Items.at(idx).FileName;
        if (name.isEmpty()) continue;
        LogChain& chain = m_logIndex[RecordIndex::Key(name)];
        if (chain.last >= 0)
            m_logNext[chain.last - m_reservationCount] = idx;
        else
            chain.first = idx;
        chain.last = idx;
    }
}

bool Catalogue::FindLogInfo(const QString& fileName, VbDate& duration, QString& channel)
{
    return FindLogInfoIn(fileName, QString(), duration, channel);
}

bool Catalogue::FindLogInfoIn(const QString& fileName, const QString& knownFolder, VbDate& duration,
                              QString& channel)
{
    FinishDeferredLogs();
    RebuildReserveList();
    IndexLogRecords();
    if (fileName.isEmpty()) return false;
    const auto it = m_logIndex.constFind(RecordIndex::Key(fileName));
    if (it == m_logIndex.cend()) return false;
    for (int idx = it->first; idx >= 0; idx = m_logNext.at(idx - m_reservationCount)) {
        const VideoRec& rec = ReserveList.Items.at(idx);
        const QString& path = m_logPaths.at(idx - m_reservationCount);
        // The entry names the file only if it exists now; a file just listed in knownFolder
        // under exactly this name does.
        QString name;
        const qsizetype cut = path.lastIndexOf(u'\\');
        if (!knownFolder.isEmpty() && rec.FileName == fileName && cut >= 0 &&
            IsSamePath(path.left(cut), knownFolder)) {
            name = rec.FileName;
        } else {
            const QString host = platform::ToHost(path);
            const QFileInfo info(host);
            if (!host.isEmpty() && info.isFile()) name = info.fileName();
        }
        if (name == fileName) {
            duration = rec.Duration;
            channel = rec.Channel;
            return true;
        }
    }
    return false;
}
