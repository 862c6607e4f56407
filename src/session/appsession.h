// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class Catalogue;
class LengthLearner;
class MediaWorker;
namespace platform {
class DiskCalls;
}

// The program's state and its workers, apart from any window: the data file, the catalogue,
// the threads that call the disks and read the recordings, and the order in which they start
// and stop. The windows are built over it and connect to it; they go before it does.
class AppSession final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppSession)

  public:
    // None: calls that may reach a stalling disk run on their caller's thread (tests that look
    // at one step at a time, or bring threads of their own).
    enum class DiskThreads
    {
        Own,
        None
    };

    explicit AppSession(DiskThreads threads = DiskThreads::Own, QObject* parent = nullptr);
    // Stops as Stop does, with a short deadline, if that has not been done.
    ~AppSession() override;

    Catalogue& Records() { return *m_catalogue; }
    MediaWorker& Media() { return *m_media; }
    LengthLearner& Learner() { return *m_learner; }
    // Null with DiskThreads::None.
    platform::DiskCalls* Disks() const { return m_disks.get(); }

    // --- the start, before any window ------------------------------------------------------
    // The data file (an unreadable one kept aside, never replaced), the drive map, this
    // start's backup copy and the one-time adjustments, saved once after them.
    void OpenDataFile();
    // What the start has to tell once the window is there; "" when nothing.
    QString LoadMessage() const { return m_loadMessage; }
    QString LoadLogLine() const { return m_loadLogLine; }
    QString BackupError() const { return m_backupError; }
    QString BackupPath() const { return m_backupPath; }
    // The load's own steps are done: the backup may be written again by a refresh.
    void ReleaseBackup();

    // Steps that change only the data file in memory, in their order; true when they changed
    // it.
    static bool MigrateFolderList();
    static bool CheckRecordingFolder();

    // --- the end ---------------------------------------------------------------------------
    // The data file is saved: nothing waits for a disk from here on, the windows' teardown
    // included.
    void GiveUp();
    // Every worker is told to stop and waited for up to deadline; the catalogue and the workers
    // are gone afterwards (the windows went before). False: a thread is still
    // held by a disk that does not answer; the caller ends the process without waiting for it
    // (such a thread touches nothing but its own call's state).
    bool Stop(std::chrono::milliseconds deadline);

  private:
    void KeepUnreadableDataFile(const QString& backup);

    // Made first and gone last: everything below may hand calls to it.
    std::unique_ptr<platform::DiskCalls> m_disks;
    std::unique_ptr<Catalogue> m_catalogue;
    std::unique_ptr<MediaWorker> m_media;
    std::unique_ptr<LengthLearner> m_learner;
    QString m_loadMessage;
    QString m_loadLogLine;
    QString m_backupError;
    QString m_backupPath;
    QString m_heldBackup; // held against the refresh's backup until ReleaseBackup
    bool m_stopped = false;
};
