// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/catalogue.h"

#include "catalogue/filelistsink.h"
#include "catalogue/recordindex.h"
#include "foundation/helpers.h"

// Which list the file list shows: the catalogue's records, or a browsed folder's in their place.

void Catalogue::NewBrowsedList()
{
    if (!m_browsing || m_in.catalogue) CancelSearch();
    const ListMode mode =
        m_browsing && Browsed.Mode != ListMode::Catalogue ? Browsed.Mode : ListMode::DriveFolder;
    Browsed = RecList();
    Browsed.Mode = mode;
    m_browsing = true;
    ++m_listGeneration;
    m_index->Invalidate();
    ClearRows();
}

QString Catalogue::PathOfRecord(int tag) const
{
    if (tag < 0 || tag >= ffList().Count()) return {};
    const VideoRec& rec = ffList().Items.at(tag);
    return JoinPath(rec.Folder, rec.FileName);
}

int Catalogue::RecordOfPath(int tag, const QString& path) const
{
    if (PathOfRecord(tag) == path) return tag;
    // A move of many files asks once per file: through the names' index, not over the list.
    m_index->Sync(ffList());
    const QStringView name = QStringView(path).mid(path.lastIndexOf(u'\\') + 1);
    for (int k : m_index->Candidates(name))
        if (ffList().Listed(k) && PathOfRecord(k) == path) return k;
    return -1;
}

void Catalogue::ClearRows()
{
    ffList().ClearListed();
    if (sink) sink->Clear();
    // A search under way lists the rows again from the first record.
    if (!m_browsing) {
        m_rowsDone = 0;
        m_rowsCounted = 0;
    }
}

void Catalogue::ShowCatalogue()
{
    m_browsing = false;
    Browsed = RecList();
    ++m_listGeneration;
    m_index->Invalidate();
    ClearRows();
}

void Catalogue::PutCatalogueAside(ListMode mode)
{
    // What the search learned would reach rows no longer shown; the next one learns it again.
    if (!m_browsing) CancelSearch();
    m_browsing = true;
    Browsed = RecList();
    Browsed.Mode = mode;
    ++m_listGeneration;
    m_index->Invalidate();
    // The catalogue's rows go; its records keep their marks for its return.
    if (sink) sink->Clear();
}
