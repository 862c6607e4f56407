// SPDX-License-Identifier: GPL-3.0-or-later
#include "shrink/shrinkcommands.h"

#include "catalogue/catalogue.h"
#include "foundation/helpers.h"
#include "shrink/core/shrinkfacts.h"
#include "shrink/core/shrinkqueue.h"
#include "shrink/fmshrink.h"
#include "shrink/fmshrinkqueue.h"
#include "slowcopy/core/pathparts.h"
#include "ui/filerows.h"

#include <QProcess>
#include <QTimer>
#include <QStringList>

ShrinkCommands::ShrinkCommands(QWidget* window, Catalogue& catalogue, FileRows& list, const QString& listFile)
    : QObject(window), m_owner(window), m_catalogue(catalogue), m_list(list),
      m_queue(new ShrinkQueue(listFile, this))
{
    m_queue->Committed = [this](const ShrinkRow& row, const QString& newPath, qint64 bytes) {
        ShrinkFacts::Carry(m_catalogue, FolderPart(row.source), FileNamePart(row.source),
                           FileNamePart(newPath), bytes, row.options.deleteOriginal);
    };
    // While a job runs, what a refresh learns of its file under either name is left to the job:
    // the new file's record comes with the facts, never as a stranger.
    connect(m_queue, &ShrinkQueue::RowChanged, this, [this](int id) {
        const ShrinkRow* row = m_queue->Row(id);
        if (!row || row->state != ShrinkRow::State::Running || m_held.contains(id)) return;
        const QString shrunk = JoinPath(FolderPart(row->source), ShrunkName(FileNamePart(row->source)));
        m_held.insert(id, {row->source, shrunk});
        m_catalogue.HoldFile(row->source);
        m_catalogue.HoldFile(shrunk);
    });
    connect(m_queue, &ShrinkQueue::RowEnded, this, [this](int id) {
        for (const QString& path : m_held.take(id))
            m_catalogue.ReleaseFile(path);
        const ShrinkRow* row = m_queue->Row(id);
        // The list shows the new file (and no longer the old one) once the folder is read again.
        if (!row || row->state != ShrinkRow::State::Done) return;
        if (m_catalogue.Idle())
            m_catalogue.UpdateAll(false);
        else
            connect(
                &m_catalogue, &Catalogue::SearchEnded, this,
                [this] {
                    // Not inside the search's own signal.
                    QTimer::singleShot(0, this, [this] {
                        if (m_catalogue.Idle()) m_catalogue.UpdateAll(false);
                    });
                },
                Qt::SingleShotConnection);
    });
    if (m_queue->Restore() > 0) ShowQueue();
}

ShrinkCommands::~ShrinkCommands()
{
    for (const QStringList& paths : std::as_const(m_held))
        for (const QString& path : paths)
            m_catalogue.ReleaseFile(path);
}

fmShrink* ShrinkCommands::Window() const
{
    return m_window;
}

fmShrinkQueue* ShrinkCommands::QueueWindow() const
{
    return m_queueWindow;
}

void ShrinkCommands::ShowQueue()
{
    if (!m_queueWindow) m_queueWindow = new fmShrinkQueue(*m_queue, m_owner);
    m_queueWindow->show();
    m_queueWindow->raise();
}

void ShrinkCommands::mnuExec_Shrink_Click()
{
    QList<int> tags = m_list.SelectedRecords();
    if (tags.isEmpty() && m_list.CurrentRecord() >= 0) tags << m_list.CurrentRecord();
    QStringList paths;
    qint64 bytes = 0;
    const RecList& list = m_catalogue.ffList();
    for (const int tag : std::as_const(tags)) {
        if (tag < 0 || tag >= list.Count()) continue;
        const VideoRec& rec = list.Items.at(tag);
        // A recording in progress is still growing; a queued move would take the file away.
        if (rec.Status == StatusRecording || rec.Moving || rec.Missing) continue;
        paths << JoinPath(rec.Folder, rec.FileName);
        bytes += rec.Size;
    }
    if (paths.isEmpty()) return;
    if (m_window) m_window->close();
    auto* window = new fmShrink(int(paths.size()), bytes, m_owner);
    m_window = window;
    connect(window, &QDialog::accepted, this, [this, window, paths] {
        const ShrinkOptions options = window->Options();
        for (const QString& path : paths)
            m_queue->Add(path, options);
        ShowQueue();
    });
    // Which encoders the system has is asked each time: a package may come or go meanwhile.
    auto* listing = new QProcess(window);
    connect(listing, &QProcess::finished, window, [window, listing] {
        window->SetCodecs(AvailableShrinkCodecs(listing->readAllStandardOutput()));
    });
    connect(listing, &QProcess::errorOccurred, window, [window](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) window->SetCodecs({});
    });
    listing->start(ffmpeg, {QStringLiteral("-hide_banner"), QStringLiteral("-encoders")});
    window->open();
}
