// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/catalogue.h"
#include "catalogue/cataloguefile.h"
#include "catalogue/datalines.h"

#include <cmath>

#include "catalogue/recordindex.h"
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "foundation/helpers.h"
#include "foundation/settings.h"

// The catalogue's values in the data file: "DATA", the channel keys, and the entries of
// browsed folders.

using namespace datalines;

void Catalogue::ReadDataSection()
{
    CancelSearch();
    const CatalogueFile& file = CatalogueFile::Of(AppPref());
    Records = RecList();
    Records.Items = file.Records();
    m_unreadableData = file.UnreadableLines();
    Browsed = RecList();
    m_browsing = false;
    m_index->Invalidate();
}

void Catalogue::WriteDataSection(bool recordingTabCurrent)
{
    if (!recordingTabCurrent) ShowCatalogue();
    WriteCatalogue();
}

void Catalogue::WriteCatalogue()
{
    RecList& list = Records;
    // Read through a const view: a list still shared with the data file's copy is copied only
    // when a record's number really changes.
    const QVector<VideoRec>& items = std::as_const(list.Items);
    qint32 j = 0;
    for (qsizetype k = 0; k < items.size(); ++k) {
        const VideoRec& rec = items[k];
        if (rec.Forgotten || rec.Missing) continue;
        if (rec.DataIndex != j) list.Items[k].DataIndex = j;
        ++j;
    }
    // The file shares the records with the list: nothing is copied until one of them changes.
    CatalogueFile::Of(AppPref()).Replace(list.Items, m_unreadableData);
    if (!m_browsing) m_index->Invalidate();
}

void Catalogue::ReadChannelKeys()
{
    QStringList keys;
    AppPref().GetSectionKeys(ChannelSection, keys);
    ChannelKeys = keys;
}

void Catalogue::LoadAutoUpdateTime()
{
    AutoUpdateTime = Settings::AutoUpdateTime();
    UpdateTick = AutoUpdateTime;
}

void Catalogue::ReadFolderSection(const QString& folder)
{
    ClassPref3& pref = AppPref();
    for (const QString& key : pref.Keys(folder)) {
        if (key.isEmpty()) continue;
        const QString value = pref.GetText(folder, key, QString());
        VideoRec rec;
        rec.Folder = folder;
        rec.FileName = key;
        if (!value.isEmpty()) {
            QStringList fields;
            if (!value.contains(QStringLiteral("\"\"")) || !SplitQuoted(value, fields))
                fields = SplitPlain(value, 4);
            while (fields.size() < 4)
                fields.append(QString());
            rec.Status = fields[0];
            const QString duration = fields[1];
            rec.Channel = fields[2];
            const QString size = fields[3];
            if (!ParseTimeText(duration, rec.Duration)) rec.Duration = 0;
            const double number = LeadingNumber(size);
            rec.Size = std::isfinite(number) && std::fabs(number) < 9.0e18 ? qint64(number) : 0;
        }
        ffList().Items.append(rec);
    }
}

void Catalogue::WriteFolderEntry(const VideoRec& rec)
{
    AppPref().SaveSetting(rec.Folder, rec.FileName,
                          Field(rec.Status) + u',' + DurationText(rec.Duration) + u',' + Field(rec.Channel) +
                              u',' + QString::number(rec.Size));
}

// A row's tag indexes the list shown: rows shown for one list would name other files in the
// next.
