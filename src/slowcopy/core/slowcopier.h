// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "slowcopy/core/copypacer.h"
#include "slowcopy/core/copyworker.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>
#include <vector>

class QTimer;

// A row of the queue; Icon is 1 waiting, 2 being copied, 3 done, 4 failed.
struct CopyRow
{
    QString Key;
    QString Name;
    QString Source;      // FolderPart of the source path
    QString Destination; // as handed to Add
    bool DelFlag = false;
    int Icon = 1;
    QString Failure; // why a failed file failed
};

// The file being copied.
struct CopyJob
{
    QString CurrentName; // "" when no file is open
    QString CurrentKey;
    QString SourceFolder;
    QString DestFolder;
    bool DeleteFlag = false;
    qint64 TotalBytes = 0;
    qint64 CopiedBytes = 0;
    qint64 StartTime = 0; // monotonic milliseconds
};

// The slow copier without its window: a queue of files copied one chunk per timer tick at the
// chosen speed. The timer is a precise single shot armed again at the end of every tick, so a
// tick's own duration plus the interval make the 100 ms that the pacing counts on. The file
// work of a tick runs on the copier's worker thread; the tick ends when its reply is back, so
// one step of one file is under way at a time, in the queue's order.
class SlowCopier final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SlowCopier)

  public:
    static constexpr int SpeedCount = 4;
    static constexpr qint32 ChunkSizes[SpeedCount] = {2048000, 512000, 102400, 20480};

    explicit SlowCopier(QObject* parent = nullptr);
    ~SlowCopier() override;

    // Queues a file at the top of the list; returns the row's key.
    QString Add(const QString& SourceFileName, const QString& DestPath, bool DeleteFlag);
    // The timer's handler; tests call it directly, then Settle.
    void TmCopy_Timer();
    // Waits, without the event loop, until the tick's file work is done and its reply taken up;
    // false when it did not end within ms.
    bool Settle(int ms = 30000);
    // Stops the file being copied and drops the waiting rows. Nothing happens between two files.
    // True when it stopped the copier.
    bool Cancel();

    bool FlagCopying = false;
    int Speed = 1; // 0..3, read at every tick that copies
    qint32 ChunkSize = ChunkSizes[1];
    const QVector<CopyRow>& Rows() const { return m_rows; }
    const CopyJob& Job() const { return m_job; }
    const CopyPacer& Pacer() const { return m_pacer; }
    QTimer* TmCopy() const { return m_tmCopy; }
    // The host path of the copy in progress, "" between files.
    QString TempHostPath() const { return m_tempHost; }
    // Longest single tick so far on the window's thread, in nanoseconds: what the user interface
    // waits for at most (the file work is not part of it).
    qint64 LongestTickNs() const { return m_longestTickNs; }

    // What a file leaving the queue does to the catalogue.
    std::function<void(const QString& name, const QString& folder)> ResetMoving;
    std::function<void(const QString& name, const QString& oldFolder, const QString& newFolder)> Moved;
    std::function<void(const QString& message)> Failed;

  signals:
    void RowAdded(const CopyRow& row); // at the top
    void RowIconChanged(const QString& key, int icon);
    // The file of the row could not be copied or moved (its icon is then 4), and why.
    void RowFailed(const QString& key, const QString& reason);
    void Label1Changed(const QString& text);
    void RemainingChanged(const QString& text);
    // The rate the file has achieved so far; the pacer's own per-chunk figure is the disk's.
    void RateChanged(const QString& text);
    void PaceChanged(const QString& text);
    void ProgressChanged(qint64 copied, qint64 total);
    // The queue ran dry: the window closes.
    void QueueFinished();

  private:
    void StartNextFile();
    void FinishFile();
    void CopyOneChunk();
    // The tick's file work is done (or there was none): the pacing goes on.
    void EndTick(bool running);
    CopyWorker::Reply TickReply(std::function<void(const CopyWorker::Result&)> body);
    void EndFile(const QString& failure);
    void SetIcon(const QString& key, int icon);
    void Arm();
    qint64 Now() const { return m_clock.elapsed(); }

    static qint32 s_keySeq;
    QVector<CopyRow> m_rows;
    CopyJob m_job;
    CopyPacer m_pacer;
    CopyWorker m_worker;
    QString m_tempHost;
    quint64 m_run = 0; // a cancel starts a new one: replies of the old run are not the copier's
    QTimer* m_tmCopy = nullptr;
    QElapsedTimer m_clock;
    qint64 m_longestTickNs = 0;
    qint64 m_tickStartNs = 0;
    qint64 m_fileStartNs = 0;
    qint64 m_tickUiNs = 0; // the tick's time on this thread so far
    qint64 m_dueNs = -1;   // when the armed tick should come
    double m_behindMs = 0; // time the pace is behind (ahead, below 0), at most one period
    bool m_inTick = false;
};
