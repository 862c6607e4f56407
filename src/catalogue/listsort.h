// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include <QString>

// The ranking behind the file list's length, channel and size columns, whose texts do not
// sort alphabetically: each cell text becomes a number and the rows are ranked by it.
class ListSort final
{
  public:
    struct SortEntry
    {
        QString Text;
        qint32 Row = 0;
        double Value = 0; // SortValue of Text, computed once per SortByKey
    };

    void SortClear();
    void SortAdd(const QString& text, qint32 row);
    void SortByKey(const QString& key);
    qint32 SortRowAt(qint32 position) const;
    qint32 Count() const { return qint32(m_sortTable.size()); }
    QString CompareKey() const { return m_compareKey; }

    // "time": minutes; "ch": channel number, cable channels after 1000; "size": kilobytes.
    static double SortValue(const QString& key, const QString& text);

  private:
    void QuickSort(qint32 low, qint32 high);
    bool SortCompare(qint32 a, qint32 b) const;
    void Swap(qint32 a, qint32 b);
    double RangeMin(qint32 low, qint32 high, qint32& count) const;

    std::vector<SortEntry> m_sortTable;
    QString m_compareKey;
};
