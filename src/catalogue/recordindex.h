// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/videorec.h"

#include <QHash>
#include <QString>
#include <QVarLengthArray>
#include <QVector>

#include <optional>

struct RecList;

// Record indexes of a list by file name without regard to letter case, each bucket in list
// order, so that "first match wins" needs only the records of one name. It follows appends
// on its own; anything else (a replaced list, a renamed record) needs Invalidate.
// Buckets are keyed by a hash of the name's key, not by a copy of it: a bucket can hold
// records of another name with the same hash, which callers pass over with SameKey.
class RecordIndex final
{
  public:
    void Sync(const RecList& list);
    void Invalidate() { m_valid = false; }
    QVarLengthArray<int, 4> Candidates(QStringView fileName) const;

    // A name as Windows compares names: without regard to letter case, and with each pair of
    // characters that code page 932 conversions swap (U+301C and U+FF5E, ...) taken as one.
    static QString Key(const QString& fileName);
    // A hash of Key(fileName), and whether two names have the same key, without building keys
    // for names in plain ASCII.
    static quint64 KeyHash(QStringView fileName);
    static bool SameKey(QStringView a, QStringView b);
    // Two folders as Windows compares them, a trailing "\\" or not (IsSamePath without
    // building two new texts for every candidate).
    static bool SameFolder(const QString& a, const QString& b);

  private:
    // Most names have one record: those need no list of their own.
    QHash<quint64, int> m_first;           // the first record of each key hash
    QHash<quint64, QVector<int>> m_shared; // hashes of two or more records: all of them, in order
    qint32 m_count = 0;
    std::optional<ListMode> m_mode;
    bool m_valid = false;
};
