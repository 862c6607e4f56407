// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shrink/core/shrinkoptions.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>

class QProcess;
class QTimer;

// One recording re-encoded in the background: the encoder is a process of its own at the lowest
// priority, reading the recording at the slow copier's pace into a hidden file beside it. The
// new file is checked (its length, its audio streams, a decode to its end) before it takes its
// name, never over another file; only then may the original go. Until then any failure, a cancel
// or the job's end leaves the original as it was and removes the partial file. The disk's part
// runs as calls on the disk threads; the job's object never waits.
class ShrinkJob final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShrinkJob)

  public:
    struct Result
    {
        bool ok = false;
        bool cancelled = false;
        QString error;     // for the user, "" when ok
        QString finalPath; // Windows path of the new file
        qint64 sourceBytes = 0;
        qint64 newBytes = 0;
        bool originalDeleted = false;
        QString deleteError; // the new file is there but the original could not be deleted
    };

    // sourcePath: a Windows path of the drive map.
    ShrinkJob(const QString& sourcePath, const ShrinkOptions& options, const ShrinkCodec& codec,
              QObject* parent = nullptr);
    // An encoder still running is killed; its partial file is removed by a call on the disk
    // threads, or by the next job of that name.
    ~ShrinkJob() override;

    void Start();
    // Stops the job unless its new file already has its name.
    void Cancel();
    // Holds the encoder (true) or lets it go on, now or as soon as it runs; true when it changed.
    bool Pause(bool hold);
    bool Paused() const { return m_paused; }
    bool Running() const { return m_started && !m_ended; }

    QString SourcePath() const { return m_source; }
    QString FinalPath() const;
    // The encoder's process id while it runs, else 0.
    qint64 EncoderPid() const;
    QString TempHostPath() const { return m_tempHost; }

    // Programs and patience, for tests.
    QString ffmpeg = QStringLiteral("ffmpeg");
    QString ffprobe = QStringLiteral("ffprobe");
    int silentEncoderMs = 120000; // an encoder that tells nothing this long is taken as hung

    // On the job's thread once the new file has its name, before the original is deleted: the
    // caller moves or copies the record's facts to it.
    std::function<void(const QString& newPath, qint64 newBytes)> Committed;

  signals:
    // fraction 0..1 of the recording encoded; rate and remaining as the slow copier shows them.
    void Progress(double fraction, qint64 outputBytes, const QString& rateText, const QString& remainingText);
    void Finished(const ShrinkJob::Result& result);

  private:
    // ffprobe's facts of host, or nullptr when it could not read them.
    void Probe(const QString& host, std::function<void(const ShrinkProbe*)> then);
    void ProbeSource();
    void Encode();
    void EncoderOutput();
    void EncoderEnded(int exitCode, bool crashed);
    void CheckOutput();
    void DecodeOutput();
    void Commit();
    void DeleteOriginal();
    void Fail(const QString& reason);
    void End();
    QProcess* NewProcess(bool lowPriority);
    qint64 EncodingMs() const;
    bool ApplyHold();

    QString m_source;
    ShrinkOptions m_options;
    ShrinkCodec m_codec;
    QString m_folder;
    QString m_name;
    QString m_finalName;
    QString m_sourceHost;
    QString m_tempHost;
    qint64 m_sourceBytes = 0;
    double m_seconds = 0;
    int m_audioStreams = 0;
    qint64 m_outputBytes = 0;
    double m_fraction = 0;
    QProcess* m_process = nullptr;
    QTimer* m_silence = nullptr;
    QByteArray m_stdout;
    QByteArray m_stderr;
    QString m_encoderError; // the encoder's last error line
    QElapsedTimer m_clock;
    qint64 m_pausedMs = 0;
    qint64 m_pauseStart = 0;
    Result m_result;
    bool m_started = false;
    bool m_ended = false;
    bool m_cancelled = false;
    bool m_hung = false;
    bool m_paused = false;
    bool m_committing = false;
    bool m_failing = false;
    bool m_encoding = false;
    bool m_holdWanted = false;
};
