// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPoint>
#include <QSet>
#include <QString>

#include <memory>

class Catalogue;
class FileListView;
class FolderListing;
class LengthLearner;
class MediaWorker;
class StatusPanels;
struct VideoRec;

// What the window shows of what is learned from the recording files themselves: the lengths no
// log gave, learned by the session's learner after each search and listing, with the progress in
// the status bar, and a picture of the recording in the tip of a row's file name. Closing never
// waits for a file being read.
class FileMedia final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileMedia)

  public:
    // list, listing and panels may be null (a window without them).
    FileMedia(QObject* parent, Catalogue& catalogue, MediaWorker& worker, LengthLearner& learner,
              FileListView* list, FolderListing* listing, StatusPanels* panels);
    ~FileMedia() override;

    LengthLearner* Learner() const { return &m_learner; }
    MediaWorker* Worker() const { return &m_worker; }
    // "長さを調べています 120/2,000"; "" when nothing is being read.
    static QString ProgressText(int done, int total);
    // The tip of a row's file name: the picture (when there is one) with the length and size.
    static QString TipHtml(const VideoRec& rec, const QString& picturePath);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Schedule();
    void ShowProgress(int done, int total);
    bool ShowPictureTip(const QPoint& viewportPos, const QPoint& globalPos);
    void PictureMade(const QString& host, const QString& picture);
    void ShowTipOf(int tag, const QString& path, quint64 generation, const QString& host, qint64 size,
                   qint64 mtime, const QPoint& globalPos);

    Catalogue& m_catalogue;
    MediaWorker& m_worker;
    LengthLearner& m_learner;
    FileListView* m_list;
    FolderListing* m_listing;
    StatusPanels* m_panels;
    QString m_panelText; // what the status bar's third panel showed before the progress
    bool m_showing = false;
    bool m_scheduled = false;
    QString m_tipHost; // the file whose tip is on screen
    QString m_tipPath; // the same as a Windows path
    int m_tipTag = -1;
    QSet<QString> m_making; // pictures being made
};
