// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/folderlisting.h"

#include <QApplication>

#include "catalogue/catalogue.h"
#include "catalogue/celltexts.h"
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "mainwindow/filelistview.h"

namespace {

// The flag and the hourglass are undone however the listing ends.
class ListFillGuard final
{
  public:
    explicit ListFillGuard(bool& flag) : m_flag(flag)
    {
        m_flag = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~ListFillGuard()
    {
        QApplication::restoreOverrideCursor();
        m_flag = false;
    }
    ListFillGuard(const ListFillGuard&) = delete;
    ListFillGuard& operator=(const ListFillGuard&) = delete;

  private:
    bool& m_flag;
};

} // namespace

FolderListing::FolderListing(Catalogue& catalogue, FileListView& list) : m_catalogue(catalogue), m_list(list)
{
    // The rows it adds read the folder's records from the catalogue's browsed list.
    m_list.SetCatalogue(&m_catalogue);
}

void FolderListing::clsDTree_Change(const QString& strPath)
{
    if (m_inListFill) return;
    const ListFillGuard guard(m_inListFill);

    const int tab = currentTab ? currentTab() : -1;
    if (tab == 1) {
        if (setExprolerPath) setExprolerPath(strPath);
        AppPref().SaveSetting(QStringLiteral("Setting"), QStringLiteral("ExprolerPath"), strPath);
    } else if (tab == 2) {
        AppPref().SaveSetting(QStringLiteral("Setting"), QStringLiteral("MemFolderPath"), strPath);
    }
    m_catalogue.ShowDriveSpace(strPath);

    m_catalogue.NewBrowsedList();
    const qint32 mode = m_catalogue.ffList().Mode;
    const quint64 generation = m_catalogue.ListGeneration();
    m_catalogue.ReadFolderSection(strPath);
    for (const QString& ext : m_catalogue.Extensions()) {
        m_catalogue.ListupFiles(strPath, ext);
        // A tab change during the scan's yields or its wait for the drive showed another list:
        // its records must not be listed here as this folder's.
        if (m_catalogue.ffList().Mode != mode || m_catalogue.ListGeneration() != generation) return;
    }

    // Icons are looked up by the list when a row is drawn, not here for every file.
    int n = 0;
    const RowStyle style{ShortDispOn(), false};
    QVector<VideoRec>& items = m_catalogue.ffList().Items;
    for (qsizetype i = 0; i < items.size(); ++i) {
        VideoRec& rec = items[i];
        if (rec.Excluded) continue;
        m_list.AddRecordRow(int(i), style);
        rec.Listed = true;
        ++n;
    }
    if (m_catalogue.statusText) m_catalogue.statusText(2, QString::number(n) + QStringLiteral(" Files"));
    m_list.ClearCurrentRow();
    m_list.Settle();
    if (listed) listed();
}
