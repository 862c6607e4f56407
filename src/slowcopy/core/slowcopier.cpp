// SPDX-License-Identifier: GPL-3.0-or-later
#include "slowcopy/core/slowcopier.h"

#include "foundation/helpers.h"
#include "slowcopy/core/pathparts.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

qint32 SlowCopier::s_keySeq = 0;

namespace {

const QString CopyingLabel = QStringLiteral("コピー中：");
const QString FinishedLabel = QStringLiteral("コピー中：（終了）");
const QString FailedLabel = QStringLiteral("コピー中：（失敗）");

} // namespace

SlowCopier::SlowCopier(QObject* parent) : QObject(parent)
{
    m_tmCopy = new QTimer(this);
    m_tmCopy->setObjectName(QStringLiteral("TmCopy"));
    m_tmCopy->setSingleShot(true);
    m_tmCopy->setTimerType(Qt::PreciseTimer);
    m_tmCopy->setInterval(m_pacer.Interval);
    connect(m_tmCopy, &QTimer::timeout, this, &SlowCopier::TmCopy_Timer);
    m_clock.start();
}

SlowCopier::~SlowCopier() = default;

QString SlowCopier::Add(const QString& SourceFileName, const QString& DestPath, bool DeleteFlag)
{
    CopyRow row;
    row.Key = QStringLiteral("A") + QString::number(s_keySeq++);
    row.Name = FileNamePart(SourceFileName);
    row.Source = FolderPart(SourceFileName);
    row.Destination = DestPath;
    row.DelFlag = DeleteFlag;
    m_rows.prepend(row);
    emit RowAdded(row);
    FlagCopying = true;
    if (!m_inTick && !m_tmCopy->isActive()) Arm();
    return row.Key;
}

void SlowCopier::Arm()
{
    // The timer counts whole milliseconds and may fire late, and a tick may take longer than
    // the mean: what the pace is behind (or ahead) comes off (or on) the next wait, so that the
    // mean period is the one the pacing worked out. At most one period is carried, so a stalled
    // machine does not catch up in a burst.
    const double ideal = m_pacer.IdealInterval;
    const int wait = int(std::max<qint64>(CopyPacer::MinInterval, std::llround(ideal - m_behindMs)));
    m_behindMs -= ideal - wait;
    m_dueNs = m_clock.nsecsElapsed() + qint64(wait) * 1000000;
    m_tmCopy->start(wait);
}

void SlowCopier::SetIcon(const QString& key, int icon)
{
    for (CopyRow& row : m_rows)
        if (row.Key == key) row.Icon = icon;
    emit RowIconChanged(key, icon);
}

void SlowCopier::TmCopy_Timer()
{
    if (m_inTick) return;
    m_inTick = true;
    const qint64 start = m_clock.nsecsElapsed();
    m_tickStartNs = start;
    m_tickUiNs = 0;
    if (m_dueNs >= 0) m_behindMs += std::max(0.0, double(start - m_dueNs) / 1e6);
    m_dueNs = -1;
    if (m_job.CurrentName.isEmpty())
        StartNextFile();
    else if (m_job.CopiedBytes >= m_job.TotalBytes)
        FinishFile();
    else
        CopyOneChunk();
    if (m_inTick) m_tickUiNs += m_clock.nsecsElapsed() - start;
}

bool SlowCopier::Settle(int ms)
{
    return m_worker.Settle(ms);
}

void SlowCopier::EndTick(bool running)
{
    const qint64 took = m_clock.nsecsElapsed() - m_tickStartNs;
    m_longestTickNs = std::max(m_longestTickNs, m_tickUiNs);
    // The interval assumed a tick as long as the mean chunk; a longer one puts the pace behind,
    // a shorter one ahead. On a disk slower than the rate there is nothing to make up.
    if (m_pacer.SlowDisk)
        m_behindMs = 0;
    else
        m_behindMs += double(took) / 1e6 - (CopyPacer::DesignInterval - m_pacer.IdealInterval);
    m_behindMs =
        std::clamp(m_behindMs, -double(CopyPacer::DesignInterval), double(CopyPacer::DesignInterval));
    m_inTick = false;
    if (running && FlagCopying) Arm();
    if (!running) emit QueueFinished();
}

CopyWorker::Reply SlowCopier::TickReply(std::function<void(const CopyWorker::Result&)> body)
{
    // A reply after a cancel belongs to a run that is over. The time a reply takes on this
    // thread counts as the tick's own.
    return [this, run = m_run, body = std::move(body)](const CopyWorker::Result& r) {
        if (run != m_run) return;
        const qint64 replyStart = m_clock.nsecsElapsed();
        body(r);
        m_tickUiNs += m_clock.nsecsElapsed() - replyStart;
        EndTick(true);
    };
}

void SlowCopier::StartNextFile()
{
    const auto waiting =
        std::find_if(m_rows.crbegin(), m_rows.crend(), [](const CopyRow& r) { return r.Icon == 1; });
    if (waiting == m_rows.crend()) {
        m_tmCopy->stop();
        FlagCopying = false;
        EndTick(false);
        return;
    }
    const CopyRow row = *waiting;
    m_job = CopyJob();
    m_job.CurrentName = row.Name;
    m_job.CurrentKey = row.Key;
    m_job.SourceFolder = row.Source;
    m_job.DestFolder = row.Destination;
    m_job.DeleteFlag = row.DelFlag;
    SetIcon(row.Key, 2);
    emit Label1Changed(CopyingLabel + m_job.CurrentName);

    m_worker.Open(JoinPath(m_job.SourceFolder, m_job.CurrentName), m_job.DestFolder, m_job.CurrentName,
                  m_job.DeleteFlag, TickReply([this](const CopyWorker::Result& r) {
                      if (!r.ok) {
                          EndFile(r.error);
                      } else {
                          m_tempHost = r.tempHost;
                          m_job.TotalBytes = r.totalBytes;
                          m_pacer.StartFile();
                          m_job.StartTime = Now();
                          m_fileStartNs = m_clock.nsecsElapsed();
                      }
                  }));
}

void SlowCopier::CopyOneChunk()
{
    ChunkSize = ChunkSizes[std::clamp(Speed, 0, SpeedCount - 1)];
    const qint64 n = std::min<qint64>(ChunkSize, m_job.TotalBytes - m_job.CopiedBytes);
    m_worker.Chunk(
        n, TickReply([this, n](const CopyWorker::Result& r) {
            if (!r.ok) {
                EndFile(r.error);
            } else {
                m_job.CopiedBytes += n;
                if (r.ms > 0 && m_pacer.Sample(n, r.ms)) emit PaceChanged(m_pacer.PaceText);
                const QString rate =
                    AchievedRateText(m_job.CopiedBytes, double(m_clock.nsecsElapsed() - m_fileStartNs) / 1e6);
                if (!rate.isEmpty()) emit RateChanged(rate);
                const qint64 elapsedSeconds = (Now() - m_job.StartTime) / 1000;
                emit RemainingChanged(RemainingText(elapsedSeconds, m_job.TotalBytes, m_job.CopiedBytes));
                emit ProgressChanged(m_job.CopiedBytes, m_job.TotalBytes);
            }
        }));
}

void SlowCopier::FinishFile()
{
    const CopyJob job = m_job;
    const auto moved = Moved;
    m_worker.Finish(job.DeleteFlag, [this, run = m_run, job, moved](const CopyWorker::Result& r) {
        if (run != m_run) {
            // Cancelled while the finish was under way, too late to keep the source: the file
            // is where the copy is, and the catalogue must follow it.
            if (r.outcome == PacedFileCopy::Outcome::Done && job.DeleteFlag && moved)
                moved(job.CurrentName, job.SourceFolder, job.DestFolder);
            return;
        }
        const qint64 replyStart = m_clock.nsecsElapsed();
        m_tempHost.clear();
        if (r.outcome == PacedFileCopy::Outcome::Failed) {
            EndFile(r.error);
        } else if (r.outcome == PacedFileCopy::Outcome::SourceKept) {
            EndFile(r.error + QStringLiteral("\nコピーは ") + JoinPath(job.DestFolder, job.CurrentName) +
                    QStringLiteral(" にできています。"));
        } else {
            emit Label1Changed(FinishedLabel);
            SetIcon(job.CurrentKey, 3);
            if (job.DeleteFlag) {
                if (Moved) Moved(job.CurrentName, job.SourceFolder, job.DestFolder);
            } else if (ResetMoving) {
                ResetMoving(job.CurrentName, job.SourceFolder);
            }
            m_job.CurrentName.clear();
        }
        m_tickUiNs += m_clock.nsecsElapsed() - replyStart;
        EndTick(true);
    });
}

void SlowCopier::EndFile(const QString& failure)
{
    // The file leaves the queue as it was: the temporary copy is already gone.
    const CopyJob job = m_job;
    m_job.CurrentName.clear();
    m_tempHost.clear();
    emit Label1Changed(FailedLabel);
    SetIcon(job.CurrentKey, 4);
    const QString verb = job.DeleteFlag ? QStringLiteral("移動") : QStringLiteral("コピー");
    const QString reason = verb + QStringLiteral("できませんでした。\n") + failure;
    for (CopyRow& row : m_rows)
        if (row.Key == job.CurrentKey) row.Failure = reason;
    // The queue window tells it after the message has been closed.
    emit RowFailed(job.CurrentKey, reason);
    if (ResetMoving) ResetMoving(job.CurrentName, job.SourceFolder);
    const QString message = JoinPath(job.SourceFolder, job.CurrentName) + QStringLiteral(" を") + reason;
    if (Failed) Failed(message);
}

bool SlowCopier::Cancel()
{
    if (!FlagCopying || m_job.CurrentName.isEmpty()) return false;
    m_tmCopy->stop();
    // Whatever the worker is doing (a write held by a hung share), the window goes on: the
    // partial copy is removed as soon as that step returns.
    m_worker.Abort();
    ++m_run;
    m_inTick = false;
    m_tempHost.clear();
    if (ResetMoving) {
        ResetMoving(m_job.CurrentName, m_job.SourceFolder);
        for (const CopyRow& row : std::as_const(m_rows))
            if (row.Icon == 1) ResetMoving(row.Name, row.Source);
    }
    m_job.CurrentName.clear();
    FlagCopying = false;
    return true;
}
