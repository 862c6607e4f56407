// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "foundation/vbdate.h"

#include <QBitArray>
#include <QString>
#include <QVector>

#include <algorithm>

// One video file, one reservation or one log entry.
struct VideoRec
{
    QString FileName;
    // A reservation's programme title. A file's title is the one its name gives
    // (Catalogue::TitleOf), and none once forgotten: it is not kept beside the name, as a big
    // catalogue would hold every name twice.
    QString Title;
    QString Folder;
    VbDate FileDate = 0;
    QString Status;
    VbDate Duration = 0;
    QString Channel;
    qint64 Size = 0;
    bool Excluded = false;
    bool Missing = false;
    qint32 DataIndex = 0;
    bool Moving = false;
    // Set by 情報検査: the record is never listed, matched or saved again. Kept apart from an
    // empty Title, which a file named only by digits ("01.mpg") also derives.
    bool Forgotten = false;
};

Q_DECLARE_TYPEINFO(VideoRec, Q_RELOCATABLE_TYPE);

// What a list of records holds.
enum class ListMode : qint32
{
    Catalogue = 0,   // the recording folders' catalogue
    DriveFolder = 1, // a folder chosen in the drive tree
    Favourite = 2,   // a favourite folder
};

struct RecList
{
    ListMode Mode = ListMode::Catalogue;
    QVector<VideoRec> Items;
    qint64 TotalSize = 0;

    qint32 Count() const { return qint32(Items.size()); }

    // Whether record k has a row in the file list. Kept beside the records, not in them: the
    // data file's copy shares the records, and marking the rows of a start must not copy them.
    // Records are only ever appended, so a mark stays with its record.
    bool Listed(qsizetype k) const { return k >= 0 && k < m_listed.size() && m_listed.testBit(k); }
    void SetListed(qsizetype k, bool listed)
    {
        if (k < 0) return;
        if (k >= m_listed.size()) {
            if (!listed) return;
            m_listed.resize(std::max(k + 1, Items.size()));
        }
        m_listed.setBit(k, listed);
    }
    void ClearListed() { m_listed = QBitArray(); }

  private:
    QBitArray m_listed;
};

inline const QString StatusUnplayed = QStringLiteral("未再生");
inline const QString StatusPlayed = QStringLiteral("再生済み");
inline const QString StatusRecording = QStringLiteral("録画中");
