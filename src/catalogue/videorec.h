// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "foundation/vbdate.h"

#include <QString>
#include <QVector>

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
    bool Listed = false;
    bool Missing = false;
    qint32 DataIndex = 0;
    bool Moving = false;
    // Set by 情報検査: the record is never listed, matched or saved again. Kept apart from an
    // empty Title, which a file named only by digits ("01.mpg") also derives.
    bool Forgotten = false;
};

Q_DECLARE_TYPEINFO(VideoRec, Q_RELOCATABLE_TYPE);

struct RecList
{
    qint32 Mode = 0; // 0 catalogue, 1 drive-tree folder, 2 favourite folder
    QVector<VideoRec> Items;
    qint64 TotalSize = 0;

    qint32 Count() const { return qint32(Items.size()); }
};

inline const QString StatusUnplayed = QStringLiteral("未再生");
inline const QString StatusPlayed = QStringLiteral("再生済み");
inline const QString StatusRecording = QStringLiteral("録画中");
