// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shrink/core/shrinkjob.h"
#include "shrink/core/shrinkoptions.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

struct ShrinkRow
{
    enum class State
    {
        Waiting,
        Running,
        Done,
        Failed,
        Cancelled
    };
    int id = 0;
    QString source; // Windows path
    ShrinkOptions options;
    State state = State::Waiting;
    double fraction = 0;
    QString rate;      // "1234KB/s"
    QString remaining; // "hh:mm:ss"
    qint64 sourceBytes = 0;
    qint64 newBytes = 0;
    bool originalDeleted = false;
    QString error;
};

// The shrink jobs, one at a time in the order queued. What is queued and not done is kept in a
// small file beside the data file, so that a program that ends meanwhile offers it again at its
// next start (held, until the user lets the queue go on).
class ShrinkQueue final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShrinkQueue)

  public:
    // listFile: a host path; "" keeps nothing.
    explicit ShrinkQueue(const QString& listFile, QObject* parent = nullptr);
    ~ShrinkQueue() override;

    // "TolmarisShrink.txt" in the program's folder.
    static QString DefaultListFile();

    int Add(const QString& source, const ShrinkOptions& options);
    // A waiting row leaves the queue; the running one is stopped.
    void Cancel(int id);
    // Holds the queue: the running encoder waits, no other starts.
    void SetHeld(bool held);
    bool Held() const { return m_held; }
    // Reads what a previous run left; the queue is held when there was any.
    int Restore();

    const QList<ShrinkRow>& Rows() const { return m_rows; }
    const ShrinkRow* Row(int id) const;
    bool Busy() const { return m_job != nullptr; }
    // Bytes given back so far: the originals deleted, less their new files.
    qint64 SavedBytes() const;
    // The running job, for tests.
    ShrinkJob* Job() const { return m_job; }

    // On the queue's thread once a new file has its name, before its original goes.
    std::function<void(const ShrinkRow& row, const QString& newPath, qint64 newBytes)> Committed;
    // Programs, for tests.
    QString ffmpeg = QStringLiteral("ffmpeg");
    QString ffprobe = QStringLiteral("ffprobe");

  signals:
    void RowAdded(int id);
    void RowChanged(int id);
    // A row ended (done, failed or cancelled).
    void RowEnded(int id);
    void HeldChanged(bool held);

  private:
    void StartNext();
    void Save() const;
    ShrinkRow* Find(int id);

    QString m_listFile;
    QList<ShrinkRow> m_rows;
    ShrinkJob* m_job = nullptr;
    int m_jobRow = 0;
    int m_nextId = 1;
    bool m_held = false;
};
