// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QObject>
#include <QString>

class Catalogue;
class FileListView;

// Lists the video files of a browsed folder (drive tree, favourites) in ListView1,
// in a browsed list of its own for that folder.
class FolderListing final : public QObject
{
    Q_DISABLE_COPY_MOVE(FolderListing)

  public:
    FolderListing(Catalogue& catalogue, FileListView& list);

    // Set by the window: its current tab, and where ExprolerPath is kept.
    std::function<int()> currentTab;
    std::function<void(const QString&)> setExprolerPath;
    std::function<void()> listed; // after a folder's rows are in the list

    // A folder's listing is under way.
    bool InListFill() const { return m_inListFill; }
    // The Change handler of clsDTree; the favourites and the drive tree's tab step call it too.
    // The folder's rows come when its drive answers; a later call takes the place of one under
    // way, whose answer is then dropped.
    void clsDTree_Change(const QString& strPath);

  private:
    void Listed();

    Catalogue& m_catalogue;
    FileListView& m_list;
    bool m_inListFill = false;
    quint64 m_fill = 0;
};
