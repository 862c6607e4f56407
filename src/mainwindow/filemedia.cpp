// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/filemedia.h"

#include "catalogue/celltexts.h"
#include "foundation/filesize.h"
#include "foundation/helpers.h"
#include "mainwindow/filelistview.h"
#include "mainwindow/fmmain.h"
#include "mainwindow/folderlisting.h"
#include "mainwindow/statuspanels.h"
#include "media/lengthlearner.h"
#include "media/mediaworker.h"
#include "mainwindow/thumbnailcache.h"
#include "platform/diskcalls.h"
#include "platform/paths.h"

#include <QCursor>
#include <QHelpEvent>
#include <QLocale>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

FileMedia::FileMedia(fmMain& main)
    : QObject(&main), m_main(main), m_worker(std::make_unique<MediaWorker>(this))
{
    setObjectName(QStringLiteral("FileMedia"));
    m_learner = new LengthLearner(main.Engine(), *m_worker, this);
    connect(m_learner, &LengthLearner::Progress, this, &FileMedia::ShowProgress);
    main.Engine().searched = [this] { Schedule(); };
    if (main.Listing()) main.Listing()->listed = [this] { Schedule(); };
    if (main.ListView1()) main.ListView1()->viewport()->installEventFilter(this);
}

FileMedia::~FileMedia()
{
    // Before the learner goes: no answer may arrive for it after this.
    m_worker->Stop();
    m_main.Engine().searched = nullptr;
    if (m_main.Listing()) m_main.Listing()->listed = nullptr;
}

QString FileMedia::ProgressText(int done, int total)
{
    if (total <= 0) return QString();
    const QLocale numbers(QLocale::English);
    return QStringLiteral("長さを調べています %1/%2").arg(numbers.toString(done), numbers.toString(total));
}

// After the search or listing, from the event loop: the first search of the load has the
// window on screen before anything is queued.
void FileMedia::Schedule()
{
    if (m_scheduled) return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        // A search still running calls again when it ends.
        if (m_main.Engine().InSearch) return;
        m_learner->Gather();
    });
}

void FileMedia::ShowProgress(int done, int total)
{
    StatusPanels* panels = m_main.StatusBar1();
    if (!panels) return;
    if (total <= 0) {
        if (m_showing) panels->SetText(3, m_panelText);
        m_showing = false;
        return;
    }
    if (!m_showing) m_panelText = panels->Text(3);
    m_showing = true;
    panels->SetText(3, ProgressText(done, total));
}

QString FileMedia::TipHtml(const VideoRec& rec, const QString& picturePath)
{
    QString facts = rec.FileName.toHtmlEscaped() + QStringLiteral("<br>") +
                    LengthText(rec.Duration).toHtmlEscaped() + QStringLiteral("<br>") +
                    FormatSize(rec.Size).toHtmlEscaped();
    if (picturePath.isEmpty())
        return QStringLiteral("<p style='white-space:pre'>") + facts + QStringLiteral("</p>");
    return QStringLiteral(
               "<table><tr><td><img src=\"%1\"></td><td style='vertical-align:middle'>%2</td></tr></table>")
        .arg(QUrl::fromLocalFile(picturePath).toString(QUrl::FullyEncoded).toHtmlEscaped(), facts);
}

bool FileMedia::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip && m_main.ListView1() && watched == m_main.ListView1()->viewport()) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (ShowPictureTip(help->pos(), help->globalPos())) return true;
    }
    return QObject::eventFilter(watched, event);
}

// The name column only; every other cell keeps its own tip.
bool FileMedia::ShowPictureTip(const QPoint& viewportPos, const QPoint& globalPos)
{
    if (!LengthLearner::Enabled()) return false;
    FileListView* view = m_main.ListView1();
    const QModelIndex index = view->indexAt(viewportPos);
    if (!index.isValid() || index.column() != 0) return false;
    const int tag = view->TagAt(index.row());
    const RecList& list = m_main.Engine().ffList;
    if (tag < 0 || tag >= list.Count()) return false;
    const QString path = m_main.Engine().PathOfTag(tag);
    struct Seen
    {
        QString host;
        qint64 size = 0;
        qint64 mtime = -1;
    };
    const std::optional<Seen> seen = platform::OnDisk(path, [path] {
        Seen s;
        s.host = platform::ToHost(path);
        s.mtime = ThumbnailCache::MTimeOf(s.host, &s.size);
        return s;
    });
    // The drive did not answer, or the row changed while it was asked.
    if (!seen || m_main.Engine().PathOfTag(tag) != path) return false;
    const VideoRec& rec = list.Items[tag];
    const QString host = seen->host;
    const qint64 size = seen->size;
    const qint64 mtime = seen->mtime;
    const ThumbnailCache::Entry entry = ThumbnailCache::Find(host, mtime);
    m_tipHost = host;
    m_tipPath = path;
    m_tipTag = tag;
    const QModelIndex shown = view->indexAt(viewportPos);
    if (!shown.isValid()) return false;
    QToolTip::showText(globalPos, TipHtml(rec, entry.path), view->viewport(), view->visualRect(shown));
    if (entry.state == ThumbnailCache::State::Missing && mtime >= 0 && !m_making.contains(host)) {
        m_making.insert(host);
        // Ahead of the lengths: the user is waiting for this one.
        m_worker->Post(
            [this, host, mtime, size](const media::Limits& limits, const MediaWorker::Reply& reply) {
                const ThumbnailCache::Entry made = ThumbnailCache::Make(host, mtime, size, limits);
                reply([this, host, made] { PictureMade(host, made.path); });
            },
            true);
    }
    return true;
}

void FileMedia::PictureMade(const QString& host, const QString& picture)
{
    m_making.remove(host);
    if (picture.isEmpty() || host != m_tipHost || !QToolTip::isVisible()) return;
    FileListView* view = m_main.ListView1();
    const RecList& list = m_main.Engine().ffList;
    if (m_tipTag < 0 || m_tipTag >= list.Count()) return;
    const VideoRec& rec = list.Items[m_tipTag];
    // The row under the pointer may have changed meanwhile.
    if (JoinPath(rec.Folder, rec.FileName) != m_tipPath) return;
    const QModelIndex index = view->indexAt(view->viewport()->mapFromGlobal(QCursor::pos()));
    if (!index.isValid() || view->TagAt(index.row()) != m_tipTag) return;
    QToolTip::showText(QCursor::pos(), TipHtml(rec, picture), view->viewport(), view->visualRect(index));
}
