// SPDX-License-Identifier: GPL-3.0-or-later
#include "shrink/core/shrinkjob.h"

#include "catalogue/filerename.h"
#include "foundation/helpers.h"
#include "platform/diskcalls.h"
#include "platform/fileops.h"
#include "platform/lowpriority.h"
#include "platform/paths.h"
#include "slowcopy/core/copypacer.h"
#include "slowcopy/core/pacedfilecopy.h"
#include "slowcopy/core/pathparts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <cerrno>

namespace {

// Only the last 4096 bytes of the error output are kept: enough for LastLine, while a chatty
// encoder cannot grow it without bound.
constexpr qsizetype KeptErrorBytes = 4096;

// What the disk thread finds before a job starts, handed back to this object's thread.
struct Prepared
{
    int error = 0; // errno: ENOENT the recording is gone, EEXIST the new name is taken
    QString sourceHost;
    QString tempHost;
    qint64 bytes = 0;
};

// The last line the encoder wrote on its error output.
QString LastLine(const QByteArray& text)
{
    // Trimmed first, so a final newline does not make the last line empty.
    const QList<QByteArray> lines = text.trimmed().split('\n');
    return lines.isEmpty() ? QString() : QString::fromUtf8(lines.last().trimmed());
}

// Removes host on a disk thread with no context object and ignores the answer; an empty host does
// nothing.
void RemoveLater(const QString& host)
{
    if (host.isEmpty()) return;
    platform::OnDiskThen(
        host, nullptr, [host] { return QFile::remove(host); }, [](std::optional<bool>) {});
}

} // namespace

// The final name and path are fixed here from the source. The silence timer kills an encoder that
// reports no progress for silentEncoderMs and marks the job hung, which EncoderEnded then reports.
// A held encoder is exempt, since it writes nothing while held.
ShrinkJob::ShrinkJob(const QString& sourcePath, const ShrinkOptions& options, const ShrinkCodec& codec,
                     QObject* parent)
    : QObject(parent), m_source(sourcePath), m_options(options), m_codec(codec)
{
    m_folder = FolderPart(sourcePath);
    m_name = FileNamePart(sourcePath);
    m_finalName = ShrunkName(m_name);
    m_result.finalPath = FinalPath();
    m_silence = new QTimer(this);
    m_silence->setSingleShot(true);
    connect(m_silence, &QTimer::timeout, this, [this] {
        if (!m_process || m_paused) return;
        m_hung = true;
        m_process->kill();
    });
}

ShrinkJob::~ShrinkJob()
{
    // Handlers are disconnected first, so the killed process calls nothing on this object. A held
    // encoder is released before the kill.
    if (m_process) {
        m_process->disconnect(this);
        if (m_paused) platform::HoldProcess(m_process->processId(), false);
        m_process->kill();
        // The killed process is reaped as its object goes; its partial file goes on a disk thread.
        RemoveLater(m_tempHost);
    }
}

QString ShrinkJob::FinalPath() const
{
    return JoinPath(m_folder, m_finalName);
}

qint64 ShrinkJob::EncoderPid() const
{
    return m_process ? m_process->processId() : 0;
}

// Runs once. The checks run on a disk thread that captures only copies, never the job. The answer
// arrives on this object's thread and leads to the probe, the encode, the checks and the rename,
// in that order, each stage ending in Fail or the next stage.
void ShrinkJob::Start()
{
    if (m_started) return;
    m_started = true;
    const QString source = m_source;
    const QString finalPath = FinalPath();
    const QString tempName = PacedFileCopy::TempName(m_finalName);
    platform::OnDiskThen(
        source, this,
        [source, finalPath, tempName] {
            Prepared p;
            p.sourceHost = platform::ToHostNew(source);
            const QFileInfo info(p.sourceHost);
            // An unresolved path, or anything but a file, counts as gone.
            if (p.sourceHost.isEmpty() || !info.isFile()) {
                p.error = ENOENT;
                return p;
            }
            const QString existing = platform::ToHost(finalPath);
            // An existing final name stops the job before anything is written, so nothing is
            // replaced.
            if (!existing.isEmpty() && QFileInfo::exists(existing)) {
                p.error = EEXIST;
                return p;
            }
            p.bytes = info.size();
            // The partial file sits beside the source, under the temporary name PacedFileCopy
            // gives.
            p.tempHost = QDir(info.absolutePath()).filePath(tempName);
            // A job of this name that was killed left its partial file.
            QFile::remove(p.tempHost);
            return p;
        },
        [this](std::optional<Prepared> p) {
            // An answer that comes after the job has ended is dropped; no answer at all means the
            // disk did not respond.
            if (m_ended) return;
            if (!p) return Fail(FileRename::NotAnswering(m_source));
            if (p->error == ENOENT) return Fail(QStringLiteral("ファイルが見つかりません。"));
            if (p->error == EEXIST)
                return Fail(QStringLiteral("「%1」という名前のファイルがすでにあります。").arg(m_finalName));
            m_sourceHost = p->sourceHost;
            m_tempHost = p->tempHost;
            m_sourceBytes = p->bytes;
            m_result.sourceBytes = p->bytes;
            // A cancel during the disk call takes effect here, after m_tempHost is set, so Fail
            // also removes that name.
            if (m_cancelled) return Fail(QString());
            ProbeSource();
        });
}

// Every stage makes its process here. It becomes m_process, and the output buffers start empty, so
// each stage reads only its own output. Only a failure to start is handled here, and only for the
// current process.
QProcess* ShrinkJob::NewProcess(bool lowPriority)
{
    auto* process = new QProcess(this);
    if (lowPriority) platform::StartAtLowestPriority(*process);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    m_stdout.clear();
    m_stderr.clear();
    connect(process, &QProcess::readyReadStandardError, this, [this, process] {
        m_stderr += process->readAllStandardError();
        if (m_stderr.size() > KeptErrorBytes) m_stderr = m_stderr.right(KeptErrorBytes);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || process != m_process) return;
        m_process = nullptr;
        process->deleteLater();
        Fail(QStringLiteral("%1 を起動できませんでした。").arg(process->program()));
    });
    m_process = process;
    return process;
}

// Runs ffprobe at low priority on host and passes then the parsed facts. It passes null instead
// unless ffprobe exited normally with code 0 and found a video stream. The pointer lasts only for
// the call.
void ShrinkJob::Probe(const QString& host, std::function<void(const ShrinkProbe*)> then)
{
    QProcess* probe = NewProcess(true);
    connect(probe, &QProcess::readyReadStandardOutput, this,
            [this, probe] { m_stdout += probe->readAllStandardOutput(); });
    connect(probe, &QProcess::finished, this,
            [this, probe, then = std::move(then)](int code, QProcess::ExitStatus status) {
                m_stdout += probe->readAllStandardOutput();
                m_process = nullptr;
                probe->deleteLater();
                // A cancel wins over whatever the probe found.
                if (m_cancelled) return Fail(QString());
                const ShrinkProbe facts = ParseShrinkProbe(m_stdout);
                const bool read = status == QProcess::NormalExit && code == 0 && facts.videoStreams > 0;
                then(read ? &facts : nullptr);
            });
    probe->start(ffprobe, ShrinkProbeArguments(host));
}

void ShrinkJob::ProbeSource()
{
    Probe(m_sourceHost, [this](const ShrinkProbe* facts) {
        // A length of 0 is refused here because Encode divides by it.
        if (!facts || facts->seconds <= 0)
            return Fail(QStringLiteral("録画ファイルの長さや映像を読み取れませんでした。"));
        m_seconds = facts->seconds;
        m_audioStreams = facts->audioStreams;
        Encode();
    });
}

void ShrinkJob::Encode()
{
    QProcess* encoder = NewProcess(true);
    connect(encoder, &QProcess::readyReadStandardOutput, this, &ShrinkJob::EncoderOutput);
    connect(encoder, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        EncoderEnded(code, status != QProcess::NormalExit);
    });
    // The encoder reads the recording no faster than the copier copies at the same speed.
    const double recordingRate = double(m_sourceBytes) / m_seconds;
    const double readRate =
        recordingRate > 0 ? double(ShrinkReadBytesPerSecond(m_options.speed)) / recordingRate : 0;
    // A pause asked for before the encoder ran is applied as soon as it starts.
    connect(encoder, &QProcess::started, this, [this] { ApplyHold(); });
    m_encoding = true;
    m_clock.start();
    m_silence->start(silentEncoderMs);
    encoder->start(ffmpeg, ShrinkEncoderArguments(m_options, m_codec, m_sourceHost, m_tempHost, readRate));
}

qint64 ShrinkJob::EncodingMs() const
{
    // Paused time is taken off, including a pause still going. At 10,000 ms, with 2,000 paused
    // earlier and a pause since 9,000, 7,000 ms have been spent encoding.
    const qint64 paused = m_pausedMs + (m_paused ? m_clock.elapsed() - m_pauseStart : 0);
    return m_clock.elapsed() - paused;
}

// Output is read as key=value lines, and a partial line stays in m_stdout until its newline
// arrives. Progress is emitted once per block ended by a progress= line, and only then is the
// silence timer restarted.
void ShrinkJob::EncoderOutput()
{
    if (!m_process) return;
    m_stdout += m_process->readAllStandardOutput();
    bool report = false;
    qsizetype end;
    while ((end = m_stdout.indexOf('\n')) >= 0) {
        const QByteArray line = m_stdout.left(end).trimmed();
        m_stdout.remove(0, end + 1);
        if (line.startsWith("out_time_us=")) {
            bool ok = false;
            const qint64 us = line.mid(12).toLongLong(&ok);
            // Time written, over the source's length, held to 0..1: 1,800,000,000 µs of a 3600 s
            // source gives 0.5.
            if (ok && us >= 0) m_fraction = std::clamp(double(us) / 1e6 / m_seconds, 0.0, 1.0);
        } else if (line.startsWith("total_size=")) {
            bool ok = false;
            const qint64 bytes = line.mid(11).toLongLong(&ok);
            if (ok) m_outputBytes = bytes;
        } else if (line.startsWith("progress=")) {
            report = true;
        }
    }
    if (!report) return;
    m_silence->start(silentEncoderMs);
    // Bytes of the source counted as done, e.g. 0.5 of 6,000,000,000 is 3,000,000,000.
    const qint64 done = qint64(m_fraction * double(m_sourceBytes));
    const qint64 ms = EncodingMs();
    emit Progress(m_fraction, m_outputBytes, AchievedRateText(done, double(ms)),
                  RemainingText(ms / 1000, m_sourceBytes, done));
}

// The checks go in this order: a cancel, then a hang, then a crash, then the exit code. An encoder
// killed by the silence timer is therefore reported as hung, not crashed.
void ShrinkJob::EncoderEnded(int exitCode, bool crashed)
{
    QProcess* encoder = m_process;
    if (encoder) {
        m_stderr += encoder->readAllStandardError();
        encoder->deleteLater();
    }
    m_process = nullptr;
    m_encoding = false;
    m_paused = false;
    m_silence->stop();
    if (m_cancelled) return Fail(QString());
    if (m_hung) return Fail(QStringLiteral("エンコーダーが応答しなくなりました。"));
    if (crashed) return Fail(QStringLiteral("エンコーダーが異常終了しました。"));
    // An encoder may end well though its writes failed (a full disk): the check finds that,
    // and what the encoder said tells the user why.
    m_encoderError = LastLine(m_stderr);
    if (exitCode != 0) return Fail(QStringLiteral("エンコーダーがエラーで終了しました。"));
    CheckOutput();
}

void ShrinkJob::CheckOutput()
{
    // The output must be readable, match the source's length as ShrinkLengthMatches judges it, and
    // carry as many audio streams as the source.
    Probe(m_tempHost, [this](const ShrinkProbe* facts) {
        if (!facts) return Fail(QStringLiteral("圧縮したファイルを読み取れませんでした。"));
        if (!ShrinkLengthMatches(m_seconds, facts->seconds))
            return Fail(QStringLiteral("圧縮したファイルの長さ (%1 秒) が元 (%2 秒) と合いません。")
                            .arg(facts->seconds, 0, 'f', 1)
                            .arg(m_seconds, 0, 'f', 1));
        if (facts->audioStreams != m_audioStreams)
            return Fail(QStringLiteral("圧縮したファイルの音声が %1 本で、元の %2 本と合いません。")
                            .arg(facts->audioStreams)
                            .arg(m_audioStreams));
        DecodeOutput();
    });
}

void ShrinkJob::DecodeOutput()
{
    QProcess* decoder = NewProcess(true);
    connect(decoder, &QProcess::finished, this, [this, decoder](int code, QProcess::ExitStatus status) {
        m_stderr += decoder->readAllStandardError();
        m_process = nullptr;
        decoder->deleteLater();
        if (m_cancelled) return Fail(QString());
        // Any text on the error output counts as a failure, even with exit code 0.
        if (status != QProcess::NormalExit || code != 0 || !m_stderr.trimmed().isEmpty())
            return Fail(QStringLiteral("圧縮したファイルを最後まで再生できませんでした。"));
        Commit();
    });
    decoder->start(ffmpeg, ShrinkDecodeArguments(m_tempHost));
}

void ShrinkJob::Commit()
{
    // From here on Cancel does nothing; the flag is cleared again only when the rename fails.
    m_committing = true;
    const QString tempPath = JoinPath(m_folder, QFileInfo(m_tempHost).fileName());
    const QString finalPath = FinalPath();
    const QString tempHost = m_tempHost;
    platform::OnDiskThen(
        finalPath, this,
        [tempPath, finalPath, tempHost] {
            // On failure the disk thread removes the partial file itself, which is why the answer
            // clears m_tempHost before calling Fail.
            const int error = FileRename::RenameOnDisk(tempPath, finalPath);
            qint64 bytes = 0;
            if (error == 0) {
                bytes = QFileInfo(platform::ToHost(finalPath)).size();
            } else {
                QFile::remove(tempHost);
            }
            return std::pair<int, qint64>(error, bytes);
        },
        [this, finalPath](std::optional<std::pair<int, qint64>> answer) {
            if (!answer) {
                m_committing = false;
                return Fail(FileRename::NotAnswering(finalPath));
            }
            if (answer->first != 0) {
                m_tempHost.clear(); // removed by the call
                m_committing = false;
                return Fail(
                    answer->first == EEXIST
                        ? QStringLiteral("「%1」という名前のファイルがすでにあります。").arg(m_finalName)
                        : platform::ErrorText(answer->first));
            }
            m_tempHost.clear();
            m_result.newBytes = answer->second;
            // Committed is optional, and it hears of the new file before any deletion of the
            // original.
            if (Committed) Committed(finalPath, answer->second);
            if (m_options.deleteOriginal) return DeleteOriginal();
            m_result.ok = true;
            End();
        });
}

// The job counts as done even when the original cannot be deleted: the reason goes in deleteError,
// and a file already gone counts as deleted.
void ShrinkJob::DeleteOriginal()
{
    const QString source = m_source;
    platform::OnDiskThen(
        source, this, [source] { return platform::DeleteFile(source); },
        [this](std::optional<int> answer) {
            m_result.ok = true;
            if (!answer)
                m_result.deleteError = FileRename::NotAnswering(m_source);
            else if (*answer != 0 && *answer != ENOENT)
                m_result.deleteError = platform::ErrorText(*answer);
            else
                m_result.originalDeleted = true;
            End();
        });
}

void ShrinkJob::Cancel()
{
    // Ignored after the end and once the rename has begun. Before Start the job ends at once. With
    // a process running, the process is killed and its finished handler, seeing m_cancelled, fails
    // the job. Between processes, the pending disk answer checks the flag.
    if (m_ended || m_committing) return;
    m_cancelled = true;
    if (!m_started) return Fail(QString());
    if (m_process) {
        if (m_paused) platform::HoldProcess(m_process->processId(), false);
        m_process->kill();
    }
}

bool ShrinkJob::Pause(bool hold)
{
    if (m_ended) return false;
    // Asked before the encoder runs, the hold waits for it.
    m_holdWanted = hold;
    return ApplyHold();
}

bool ShrinkJob::ApplyHold()
{
    // Acts only on a running encoder, and only when the wanted state differs; if HoldProcess
    // fails, nothing changes. A pause stops the silence timer and notes when it began. A resume
    // adds the paused span to m_pausedMs and rearms the timer.
    if (!m_encoding || !m_process || m_holdWanted == m_paused || m_process->state() != QProcess::Running)
        return false;
    if (!platform::HoldProcess(m_process->processId(), m_holdWanted)) return false;
    m_paused = m_holdWanted;
    if (m_paused) {
        m_pauseStart = m_clock.elapsed();
        m_silence->stop();
    } else {
        m_pausedMs += m_clock.elapsed() - m_pauseStart;
        m_silence->start(silentEncoderMs);
    }
    return true;
}

void ShrinkJob::Fail(const QString& reason)
{
    // Only the first failure counts; a cancel replaces the reason and leaves out the encoder's
    // line.
    if (m_ended || m_failing) return;
    m_failing = true;
    m_result.ok = false;
    m_result.cancelled = m_cancelled;
    m_result.error = m_cancelled ? QStringLiteral("中止しました。") : reason;
    if (!m_cancelled && !m_encoderError.isEmpty()) m_result.error += u'\n' + m_encoderError;
    if (m_process) {
        // Disconnected before the kill, so the process's finished handler cannot run a stage
        // again.
        m_process->disconnect(this);
        m_process->kill();
        m_process->deleteLater();
        m_process = nullptr;
    }
    const QString temp = m_tempHost;
    m_tempHost.clear();
    // With no partial file the job ends at once. Otherwise it ends when the removal answers,
    // whatever the answer, or when there is none.
    if (temp.isEmpty()) return End();
    // Ends once the partial file is gone, so that whoever is told finds nothing left.
    platform::OnDiskThen(
        temp, this, [temp] { return QFile::remove(temp) || !QFileInfo::exists(temp); },
        [this](std::optional<bool>) { End(); });
}

void ShrinkJob::End()
{
    // Finished is emitted exactly once, and the silence timer is stopped so no late kill follows.
    if (m_ended) return;
    m_ended = true;
    m_silence->stop();
    emit Finished(m_result);
}
