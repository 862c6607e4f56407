// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/catalogue.h"

#include <utility>

#include <QFileInfo>
#include <QThread>

#include "catalogue/reclogreader.h"
#include "catalogue/recordindex.h"
#include "catalogue/reservationreader.h"
#include "foundation/capture.h"
#include "foundation/helpers.h"
#include "platform/diskcalls.h"
#include "platform/paths.h"

// The recorder's reservations and logs, and the lengths and channels they give new files.

void Catalogue::ReadReservations()
{
    // Read on a disk thread into a copy of the reader, which takes the place of this one when
    // the drive answers; the pauses stay with the reading.
    const QString folder = ReservationFolder();
    auto read =
        platform::OnDisk(folder, [reader = *m_reservations, folder, rate = Pace(), sleep = sleep]() mutable {
            ReservationReader::Pacing pacing;
            pacing.afterProbe = [&] {
                if (rate > 3) {
                    if (sleep)
                        sleep(rate * 10);
                    else
                        QThread::msleep(ulong(rate * 10));
                }
                platform::DiskAlive();
            };
            const bool changed = reader.Read(folder, pacing);
            return std::pair(changed, std::move(reader));
        });
    if (!read) return;
    *m_reservations = std::move(read->second);
    if (read->first) m_reserveDirty = true;
    m_stats.reservationFilesParsed = m_reservations->FilesParsed();
    RebuildReserveList();
}

void Catalogue::PrefetchLogs()
{
    // A parse on another thread has no pacing to keep: only a run without pauses gets one.
    if (LoadRate > 1) return;
    m_prefetchLogs = true;
}

void Catalogue::ReadRecLog(const QString& logName)
{
    const QString path = JoinPath(LogFolder(), logName);
    // The stat the search's first look took, where it took one.
    const platform::FileStat* looked = nullptr;
    if (m_searching && m_look) {
        const auto it = m_look->stats.constFind(path);
        if (it != m_look->stats.cend()) looked = &*it;
    }
    platform::FileStat stated;
    bool haveStat = false;
    // A search without pauses has a log that changed parsed on another thread while the
    // folders are scanned.
    if (m_searching && Pace() <= 1) {
        haveStat = m_logs->Prefetch(path, &stated, looked) && !m_logs->IsPrefetching(path);
    } else if (looked) {
        stated = *looked;
        haveStat = true;
    }
    // Within a search a log being read ahead is taken up when a file first needs it, or at
    // the search's end, so that the search does not wait for it.
    if (m_searching && m_logs->IsPrefetching(path)) {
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
        [this, rate = Pace()] {
            Yield();
            if (rate > 1) Sleep(rate);
            platform::DiskAlive();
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
    // The entries up to the first that names the file for certain, in order. Those whose file
    // has to be looked for are looked for after the walk: the wait for a drive lets events in,
    // which may read the logs again.
    struct Candidate
    {
        VbDate duration;
        QString channel;
        QString path; // empty: the entry names the file for certain
    };
    QVector<Candidate> candidates;
    m_logRecords->FindNamed(fileName, [&](const RecLogReader::Entry& e) {
        // The entry names the file only if it exists now; a file just listed in knownFolder
        // under exactly this name does.
        const QStringView path = e.Path;
        const qsizetype cut = path.lastIndexOf(u'\\');
        const bool certain = !knownFolder.isEmpty() && e.FileName() == fileName && cut >= 0 &&
                             IsSamePath(path.left(cut).toString(), knownFolder);
        candidates.append({e.Duration, e.Channel, certain ? QString() : path.toString()});
        return certain;
    });
    for (const Candidate& c : std::as_const(candidates)) {
        if (!c.path.isEmpty()) {
            const auto found = platform::OnDisk(c.path, [windowsPath = c.path] {
                const QString host = platform::ToHost(windowsPath);
                const QFileInfo info(host);
                return !host.isEmpty() && info.isFile() ? info.fileName() : QString();
            });
            // On a drive that does not answer the entry names nothing for now.
            if (!found || *found != fileName) continue;
        }
        duration = c.duration;
        channel = c.channel;
        return true;
    }
    return false;
}
