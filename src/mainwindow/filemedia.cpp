// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/filemedia.h"

#include "catalogue/celltexts.h"
#include "foundation/filesize.h"
#include "foundation/helpers.h"
#include "mainwindow/filelistview.h"
#include "catalogue/catalogue.h"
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
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

// The constructor sends the learner's progress to the status bar and sends the end of a search to
// Schedule. It also sends the end of a folder listing there and watches the list's viewport for
// tip events. List, listing and panels may each be null, so each is checked before use.
FileMedia::FileMedia(QObject* parent, Catalogue& catalogue, MediaWorker& worker, LengthLearner& learner,
                     FileListView* list, FolderListing* listing, StatusPanels* panels)
    : QObject(parent), m_catalogue(catalogue), m_worker(worker), m_learner(learner), m_list(list),
      m_listing(listing), m_panels(panels)
{
    setObjectName(QStringLiteral("FileMedia"));
    connect(&m_learner, &LengthLearner::Progress, this, &FileMedia::ShowProgress);
    connect(&m_catalogue, &Catalogue::SearchEnded, this, &FileMedia::Schedule);
    // The callback captures this, so the destructor sets it back to null before the listing could
    // call into a destroyed object.
    if (m_listing) m_listing->listed = [this] { Schedule(); };
    if (m_list) m_list->viewport()->installEventFilter(this);
}

FileMedia::~FileMedia()
{
    // The learner goes on with the session; what was queued for this window is dropped.
    if (m_listing) m_listing->listed = nullptr;
    m_learner.Drop();
}

QString FileMedia::ProgressText(int done, int total)
{
    // A total of zero or less means no reading is going on; ShowProgress treats it as the end and
    // puts back the panel's old text. The English locale fixes the digit grouping regardless of
    // the system locale, so a total of 2000 shows as "2,000".
    if (total <= 0) return QString();
    const QLocale numbers(QLocale::English);
    return QStringLiteral("長さを調べています %1/%2").arg(numbers.toString(done), numbers.toString(total));
}

// After the search or listing, from the event loop: the first search of the load has the
// window on screen before anything is queued.
void FileMedia::Schedule()
{
    // Calls that arrive before the zero timer fires fold into one gather. For example, a search
    // end and a listing in the same turn of the event loop queue a single Gather.
    if (m_scheduled) return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        // A search still running calls again when it ends.
        if (m_catalogue.InSearch) return;
        m_learner.Gather();
    });
}

void FileMedia::ShowProgress(int done, int total)
{
    // The third panel's text is saved only on the first report of a run, and m_showing marks that.
    // Without the flag, a second report would save the progress text over the original. When total
    // drops to 0 or below, the saved text comes back once and the flag clears.
    StatusPanels* panels = m_panels;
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
    // Each fact is HTML-escaped because the tip is rich text; a file name holding "<" or "&" would
    // otherwise be read as markup.
    QString facts = rec.FileName.toHtmlEscaped() + QStringLiteral("<br>") +
                    LengthText(rec.Duration).toHtmlEscaped() + QStringLiteral("<br>") +
                    FormatSize(rec.Size).toHtmlEscaped();
    // With no picture, white-space:pre keeps each fact on its own line without wrapping.
    if (picturePath.isEmpty())
        return QStringLiteral("<p style='white-space:pre'>") + facts + QStringLiteral("</p>");
    return QStringLiteral(
               "<table><tr><td><img src=\"%1\"></td><td style='vertical-align:middle'>%2</td></tr></table>")
        .arg(QUrl::fromLocalFile(picturePath).toString(QUrl::FullyEncoded).toHtmlEscaped(), facts);
}

bool FileMedia::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true for a handled tip keeps the view from showing its own tip for the same cell.
    if (event->type() == QEvent::ToolTip && m_list && watched == m_list->viewport()) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (ShowPictureTip(help->pos(), help->globalPos())) return true;
    }
    return QObject::eventFilter(watched, event);
}

// The name column only; every other cell keeps its own tip.
bool FileMedia::ShowPictureTip(const QPoint& viewportPos, const QPoint& globalPos)
{
    // Returning false in any of these cases lets the view's default tip appear.
    if (!LengthLearner::Enabled()) return false;
    FileListView* view = m_list;
    const QModelIndex index = view->indexAt(viewportPos);
    if (!index.isValid() || index.column() != 0) return false;
    const int tag = view->RecordAt(index.row());
    if (tag < 0 || tag >= m_catalogue.ffList().Count()) return false;
    const QString path = m_catalogue.PathOfRecord(tag);
    // The generation is taken now so the answer can be dropped if the list was rebuilt while the
    // drive was being read.
    const quint64 generation = m_catalogue.ListGeneration();
    struct Seen
    {
        QString host;
        qint64 size = 0;
        qint64 mtime = -1;
    };
    // The tip comes when the drive answers, if the row is still under the pointer then.
    platform::OnDiskThen(
        path, this,
        [path] {
            Seen s;
            s.host = platform::ToHost(path);
            s.mtime = ThumbnailCache::MTimeOf(s.host, &s.size);
            return s;
        },
        [this, tag, path, generation, globalPos](std::optional<Seen> seen) {
            if (seen) ShowTipOf(tag, path, generation, seen->host, seen->size, seen->mtime, globalPos);
        });
    return true;
}

void FileMedia::ShowTipOf(int tag, const QString& path, quint64 generation, const QString& host, qint64 size,
                          qint64 mtime, const QPoint& globalPos)
{
    FileListView* view = m_list;
    // Every condition is checked again after the wait: the view still exists, the list is
    // unchanged, the tag still names the same path, and the pointer is still over that row's name
    // cell. Any mismatch drops the tip silently.
    if (!view || generation != m_catalogue.ListGeneration() || m_catalogue.PathOfRecord(tag) != path) return;
    const QModelIndex shown = view->indexAt(view->viewport()->mapFromGlobal(globalPos));
    if (!shown.isValid() || shown.column() != 0 || view->RecordAt(shown.row()) != tag) return;
    const VideoRec& rec = m_catalogue.ffList().Items.at(tag);
    const ThumbnailCache::Entry entry = ThumbnailCache::Find(host, mtime);
    // PictureMade compares against these to tell whether the tip on screen is still for this file.
    m_tipHost = host;
    m_tipPath = path;
    m_tipTag = tag;
    QToolTip::showText(globalPos, TipHtml(rec, entry.path), view->viewport(), view->visualRect(shown));
    // A picture is requested only when the cache reports it missing, the modification time is
    // known (not -1), and no request for this host is already pending. m_making stops a second
    // request while the first is still being made.
    if (entry.state == ThumbnailCache::State::Missing && mtime >= 0 && !m_making.contains(host)) {
        m_making.insert(host);
        // Ahead of the lengths: the user is waiting for this one.
        // The answer comes through the session, which may outlive this window.
        m_worker.Post(
            [self = QPointer<FileMedia>(this), host, mtime, size](const media::Limits& limits,
                                                                  const MediaWorker::Reply& reply) {
                const ThumbnailCache::Entry made = ThumbnailCache::Make(host, mtime, size, limits);
                reply([self, host, made] {
                    if (self) self->PictureMade(host, made.path);
                });
            },
            true);
    }
}

void FileMedia::PictureMade(const QString& host, const QString& picture)
{
    // The host leaves m_making before any check, so an empty or discarded result still lets a
    // later tip ask again.
    m_making.remove(host);
    if (picture.isEmpty() || host != m_tipHost || !QToolTip::isVisible()) return;
    FileListView* view = m_list;
    const RecList& list = m_catalogue.ffList();
    // The list may have been rebuilt since the request, so the tag is bounds-checked and its path
    // compared.
    if (m_tipTag < 0 || m_tipTag >= list.Count()) return;
    const VideoRec& rec = list.Items[m_tipTag];
    // The row under the pointer may have changed meanwhile.
    if (JoinPath(rec.Folder, rec.FileName) != m_tipPath) return;
    // The current cursor position is used instead of the first point, because the pointer may have
    // moved within the same row.
    const QModelIndex index = view->indexAt(view->viewport()->mapFromGlobal(QCursor::pos()));
    if (!index.isValid() || view->RecordAt(index.row()) != m_tipTag) return;
    QToolTip::showText(QCursor::pos(), TipHtml(rec, picture), view->viewport(), view->visualRect(index));
}
