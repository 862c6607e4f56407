// SPDX-License-Identifier: GPL-3.0-or-later
#include "shrink/core/shrinkqueue.h"

#include "platform/paths.h"

#include <QDir>
#include <QFile>

namespace {

// Restore reads at most 1 MiB of the list; any lines past that are not read.
constexpr qint64 MaxListBytes = 1 << 20;

ShrinkCodec CodecOf(const QString& id)
{
    for (const ShrinkCodec& codec : KnownShrinkCodecs())
        if (codec.id == id) return codec;
    // An unknown codec id, for example from an edited list file, falls back to the first known
    // codec.
    return KnownShrinkCodecs().first();
}

QByteArray Flag(bool on)
{
    return on ? "1" : "0";
}

} // namespace

ShrinkQueue::ShrinkQueue(const QString& listFile, QObject* parent) : QObject(parent), m_listFile(listFile) {}

ShrinkQueue::~ShrinkQueue()
{
    // The job's end removes its partial file; the list keeps the row for the next start.
    delete m_job;
}

QString ShrinkQueue::DefaultListFile()
{
    return QDir(platform::ProgramFolderHost()).filePath(QStringLiteral("TolmarisShrink.txt"));
}

ShrinkRow* ShrinkQueue::Find(int id)
{
    for (ShrinkRow& row : m_rows)
        if (row.id == id) return &row;
    return nullptr;
}

const ShrinkRow* ShrinkQueue::Row(int id) const
{
    return const_cast<ShrinkQueue*>(this)->Find(id);
}

int ShrinkQueue::Add(const QString& source, const ShrinkOptions& options)
{
    // A source that is already waiting or running, compared without case as Windows paths are,
    // gives back its row's id, and nothing is added or saved; rows that are done, failed or
    // cancelled do not block adding the source again.
    for (const ShrinkRow& row : std::as_const(m_rows))
        if ((row.state == ShrinkRow::State::Waiting || row.state == ShrinkRow::State::Running) &&
            row.source.compare(source, Qt::CaseInsensitive) == 0)
            return row.id;
    ShrinkRow row;
    row.id = m_nextId++;
    row.source = source;
    row.options = options;
    m_rows.append(row);
    // The row is saved before StartNext so that the list file holds it as soon as it is queued.
    Save();
    emit RowAdded(row.id);
    StartNext();
    return row.id;
}

void ShrinkQueue::Cancel(int id)
{
    ShrinkRow* row = Find(id);
    if (!row) return;
    // Only a waiting row is changed here; a running row keeps its state until the job's Finished
    // arrives, and any other row is left alone.
    if (row->state == ShrinkRow::State::Waiting) {
        row->state = ShrinkRow::State::Cancelled;
        Save();
        emit RowChanged(id);
        emit RowEnded(id);
    } else if (row->state == ShrinkRow::State::Running && m_job) {
        m_job->Cancel();
    }
}

void ShrinkQueue::SetHeld(bool held)
{
    // Setting the same value again returns early, so HeldChanged is never sent twice.
    if (held == m_held) return;
    m_held = held;
    if (m_job) m_job->Pause(held);
    emit HeldChanged(held);
    if (!held) StartNext();
}

void ShrinkQueue::StartNext()
{
    // At most one job runs; the next is the first waiting row, in queue order.
    if (m_job || m_held) return;
    ShrinkRow* next = nullptr;
    for (ShrinkRow& row : m_rows)
        if (row.state == ShrinkRow::State::Waiting) {
            next = &row;
            break;
        }
    if (!next) return;
    next->state = ShrinkRow::State::Running;
    m_jobRow = next->id;
    auto* job = new ShrinkJob(next->source, next->options, CodecOf(next->options.codec), this);
    job->ffmpeg = ffmpeg;
    job->ffprobe = ffprobe;
    m_job = job;
    const int id = next->id;
    // The row is looked up by id on each call instead of being held by pointer, because Add's
    // append can move the list's rows in memory.
    job->Committed = [this, id](const QString& newPath, qint64 bytes) {
        const ShrinkRow* row = Find(id);
        if (row && Committed) Committed(*row, newPath, bytes);
    };
    connect(job, &ShrinkJob::Progress, this,
            [this, id](double fraction, qint64, const QString& rate, const QString& remaining) {
                ShrinkRow* row = Find(id);
                if (!row) return;
                row->fraction = fraction;
                row->rate = rate;
                row->remaining = remaining;
                emit RowChanged(id);
            });
    // deleteLater is used because Finished comes from within the job; m_job is cleared before
    // StartNext so that the next row can start.
    connect(job, &ShrinkJob::Finished, this, [this, id, job](const ShrinkJob::Result& r) {
        job->deleteLater();
        if (m_job == job) m_job = nullptr;
        if (ShrinkRow* row = Find(id)) {
            row->state = r.ok ? ShrinkRow::State::Done
                              : (r.cancelled ? ShrinkRow::State::Cancelled : ShrinkRow::State::Failed);
            row->sourceBytes = r.sourceBytes;
            row->newBytes = r.newBytes;
            // On success the error shown is deleteError, the case where the new file is there but
            // the original remains; otherwise it is the job's own error.
            row->error = r.ok ? r.deleteError : r.error;
            if (r.ok) row->fraction = 1;
            row->originalDeleted = r.originalDeleted;
        }
        Save();
        emit RowChanged(id);
        emit RowEnded(id);
        StartNext();
    });
    emit RowChanged(id);
    job->Start();
}

// Only done rows whose original was deleted count; a kept original gives no space back.
qint64 ShrinkQueue::SavedBytes() const
{
    qint64 saved = 0;
    for (const ShrinkRow& row : m_rows)
        if (row.state == ShrinkRow::State::Done && row.originalDeleted)
            saved += row.sourceBytes - row.newBytes;
    return saved;
}

void ShrinkQueue::Save() const
{
    if (m_listFile.isEmpty()) return;
    QByteArray bytes;
    for (const ShrinkRow& row : m_rows) {
        // Only waiting and running rows are written, each as seven tab-separated fields, e.g.
        // "shrink\tD:\\a.ts\th264\t1\t1\t0\t1".
        if (row.state != ShrinkRow::State::Waiting && row.state != ShrinkRow::State::Running) continue;
        const ShrinkOptions& o = row.options;
        bytes += "shrink\t" + row.source.toUtf8() + '\t' + o.codec.toUtf8() + '\t' +
                 QByteArray::number(o.quality) + '\t' + Flag(o.deinterlace) + '\t' + Flag(o.deleteOriginal) +
                 '\t' + QByteArray::number(o.speed) + '\n';
    }
    // With no unfinished rows the file is removed, so the next start restores nothing.
    if (bytes.isEmpty()) {
        QFile::remove(m_listFile);
        return;
    }
    // Like the renames under way: it has to outlast the program, not the machine.
    QFile file(m_listFile);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

int ShrinkQueue::Restore()
{
    QFile file(m_listFile);
    if (m_listFile.isEmpty() || !file.open(QIODevice::ReadOnly)) return 0;
    const QByteArray bytes = file.read(MaxListBytes);
    file.close();
    int restored = 0;
    const bool wasHeld = m_held;
    // The queue is held while rows are added, so the StartNext inside Add starts nothing during
    // Restore.
    m_held = true;
    for (const QByteArray& line : bytes.split('\n')) {
        const QList<QByteArray> f = line.trimmed().split('\t');
        // Blank lines, lines with any other field count, and lines with an empty source are
        // skipped.
        if (f.size() != 7 || f[0] != "shrink" || f[1].isEmpty()) continue;
        ShrinkOptions o;
        o.codec = QString::fromUtf8(f[2]);
        // A field that is not a number reads as 0, and QualityValue clamps the quality later.
        o.quality = f[3].toInt();
        o.deinterlace = f[4] == "1";
        o.deleteOriginal = f[5] == "1";
        o.speed = f[6].toInt();
        Add(QString::fromUtf8(f[1]), o);
        ++restored;
    }
    m_held = wasHeld;
    // m_held is put back first so that SetHeld(true) sees a change and sends HeldChanged, unless
    // the queue was already held; the count includes lines that Add merged into an existing row.
    if (restored > 0) SetHeld(true);
    return restored;
}
