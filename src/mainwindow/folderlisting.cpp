// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/folderlisting.h"

#include <QPointer>

#include "catalogue/catalogue.h"
#include "catalogue/celltexts.h"
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "mainwindow/filelistview.h"

FolderListing::FolderListing(Catalogue& catalogue, FileListView& list) : m_catalogue(catalogue), m_list(list)
{
    // The rows it adds read the folder's records from the catalogue's browsed list.
    m_list.SetCatalogue(&m_catalogue);
}

void FolderListing::clsDTree_Change(const QString& strPath)
{
    const int tab = currentTab ? currentTab() : -1;
    if (tab == 1) {
        if (setExprolerPath) setExprolerPath(strPath);
        AppPref().SaveSetting(QStringLiteral("Setting"), QStringLiteral("ExprolerPath"), strPath);
    } else if (tab == 2) {
        AppPref().SaveSetting(QStringLiteral("Setting"), QStringLiteral("MemFolderPath"), strPath);
    }
    m_catalogue.NewBrowsedList();
    m_catalogue.ReadFolderSection(strPath);
    m_inListFill = true;
    const quint64 fill = ++m_fill;
    m_catalogue.BrowseFolder(strPath, m_catalogue.Extensions(),
                             [self = QPointer<FolderListing>(this), fill](bool current) {
                                 if (!self) return;
                                 if (fill == self->m_fill) self->m_inListFill = false;
                                 // The answer of a folder that another took the place of changes nothing.
                                 if (current) self->Listed();
                             });
    m_catalogue.ShowDriveSpace(strPath);
}

void FolderListing::Listed()
{
    // Icons are looked up by the list when a row is drawn, not here for every file.
    int n = 0;
    const RowStyle style{ShortDispOn(), false};
    RecList& list = m_catalogue.ffList();
    for (qsizetype i = 0; i < list.Items.size(); ++i) {
        if (list.Items.at(i).Excluded) continue;
        m_list.AddRecordRow(int(i), style);
        list.SetListed(i, true);
        ++n;
    }
    m_catalogue.SetStatus(2, QString::number(n) + QStringLiteral(" Files"));
    m_list.ClearCurrentRow();
    m_list.Settle();
    if (listed) listed();
}
