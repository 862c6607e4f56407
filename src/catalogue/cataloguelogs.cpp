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
    QVector<RecLogReader::Parsed> logs;
    for (const QString& path : std::as_const(m_logFiles))
        if (!path.isEmpty()) logs.append(m_logs->Contribution(path));
    m_logRecords->Set(std::move(logs));
}

const LogRecords& Catalogue::LogList() const
{
    return *m_logRecords;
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
    return m_logRecords->FindNamed(fileName, [&](const RecLogReader::Entry& e) {
        // The entry names the file only if it exists now; a file just listed in knownFolder
        // under exactly this name does.
        const QStringView path = e.Path;
        QString name;
        const qsizetype cut = path.lastIndexOf(u'\\');
        if (!knownFolder.isEmpty() && e.FileName() == fileName && cut >= 0 &&
            IsSamePath(path.left(cut).toString(), knownFolder)) {
            name = fileName;
        } else {
            const QString host = platform::ToHost(path.toString());
            const QFileInfo info(host);
            if (!host.isEmpty() && info.isFile()) name = info.fileName();
        }
        if (name != fileName) return false;
        duration = e.Duration;
        channel = e.Channel;
        return true;
    });
}
