// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/videorec.h"
#include "foundation/classpref3.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <set>
#include <vector>

// The catalogue's part of the data file, the "DATA" section, kept as records rather than as
// texts of the settings store: read into records as the file is loaded and written from them
// as it is saved (the backup copy included). Lines that are not plainly a record's (comments,
// keys met twice, empty values, unreadable values, other keys) are kept as texts in their
// places, so that the section is written back as the store would write its texts.
class CatalogueFile final : public SectionKeeper
{
  public:
    explicit CatalogueFile(ClassPref3& pref);

    // The one of that store, given the section at the first call.
    static CatalogueFile& Of(ClassPref3& pref);

    // The section as the catalogue reads it: the records by number below "Count", and the
    // values of record numbers that gave no record, in their numbers' order.
    QVector<VideoRec> Records() const;
    QStringList UnreadableLines() const;
    // The section rewritten: the records that are neither forgotten nor missing, numbered in
    // order by their DataIndex, then the unreadable lines, then "Count".
    void Replace(const QVector<VideoRec>& records, const QStringList& unreadable);

    void Clear() override;
    void Put(const QString& key, const QString& value, const QString* comment) override;
    void Remove(const QString& key) override;
    bool Get(const QString& key, QString* value, QString* comment) const override;
    void ForEach(const EntryVisit& visit) const override;
    void Reserve(qsizetype entries) override;

  private:
    struct Text
    {
        QString key;
        QString value;
        QString comment;
    };

    void Settle() const;
    void Unsettle();
    bool PutInPlace(qint32 number, const QString& value);
    qint32 PositionOf(qint32 number);
    const VideoRec* RecordNumbered(qint32 number) const;

    ClassPref3& m_pref;
    // The entries in the file's order: a record written as its own line (while the section is
    // read: its index in m_records; once settled: its number), or ~ the index of a text.
    mutable std::vector<qint32> m_order;
    mutable QVector<VideoRec> m_records;
    mutable std::vector<Text> m_texts;
    mutable QStringList m_unreadable;
    // Settled: m_records are the catalogue's records, sorted by number.
    mutable bool m_settled = false;
    // Settled and in the form a rewrite gives: m_order and m_texts are not used.
    mutable bool m_canonical = false;
    // m_records of the canonical form holds forgotten or missing records, which are not written.
    mutable bool m_skips = false;
    // m_records are the catalogue's own, as it last wrote them, with what it marks at run time.
    mutable bool m_written = false;
    // While entries come in: where each key is.
    mutable QHash<QString, qint32> m_keys;   // lower-cased keys other than record numbers
    mutable QHash<qint32, qint32> m_numbers; // made once a number comes that is not above all before
    mutable bool m_numbersIndexed = false;
    mutable std::set<qint32> m_holes; // entries without a key, where a new key goes first
    qint32 m_topNumber = -1;
    QString m_folder, m_status, m_channel; // the last of each, shared by the records that repeat it
    mutable QString m_line, m_key;
};
