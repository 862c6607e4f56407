// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/listsort.h"

#include <utility>

namespace {

// The decimal number at the start of the text after leading spaces: optional sign, digits and
// one decimal point; 0 when there is none. No exponent: "1E" in a channel name is not 1e0.
double SortNumber(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i) == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    double value = 0;
    double scale = 0;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (c >= u'0' && c <= u'9') {
            const int digit = c.unicode() - u'0';
            if (scale == 0) {
                value = value * 10 + digit;
            } else {
                value += digit * scale;
                scale /= 10;
            }
        } else if (c == u'.' && scale == 0) {
            scale = 0.1;
        } else {
            break;
        }
    }
    return negative ? -value : value;
}

} // namespace

void ListSort::SortClear()
{
    std::vector<SortEntry>().swap(m_sortTable);
}

void ListSort::SortAdd(const QString& text, qint32 row)
{
    m_sortTable.push_back(SortEntry{text, row, 0});
}

void ListSort::SortByKey(const QString& key)
{
    m_compareKey = key;
    for (SortEntry& entry : m_sortTable)
        entry.Value = SortValue(m_compareKey, entry.Text);
    QuickSort(0, Count() - 1);
}

qint32 ListSort::SortRowAt(qint32 position) const
{
    if (position < 0 || position >= Count()) return -1;
    return m_sortTable[size_t(position)].Row;
}

double ListSort::SortValue(const QString& key, const QString& text)
{
    if (key == u"time") {
        qsizetype p = text.indexOf(u"時間");
        if (p < 0) p = text.indexOf(u'H');
        if (p >= 0) return SortNumber(text) * 60 + SortNumber(text.mid(p + 2));
        return SortNumber(text);
    }
    if (key == u"ch") {
        if (text.mid(1, 1) == u"C") return SortNumber(QStringLiteral("100") + text.mid(2, 4));
        return SortNumber(text.mid(1, 4));
    }
    if (key == u"size") {
        const double value = SortNumber(text);
        if (text.endsWith(u"MB")) return value * 1000;
        if (text.endsWith(u"GB")) return value * 1000000;
        return value;
    }
    return SortNumber(text);
}

bool ListSort::SortCompare(qint32 a, qint32 b) const
{
    return m_sortTable[size_t(a)].Value < m_sortTable[size_t(b)].Value;
}

void ListSort::Swap(qint32 a, qint32 b)
{
    if (a != b) std::swap(m_sortTable[size_t(a)], m_sortTable[size_t(b)]);
}

double ListSort::RangeMin(qint32 low, qint32 high, qint32& count) const
{
    double least = m_sortTable[size_t(low)].Value;
    count = 0;
    for (qint32 i = low; i <= high; ++i) {
        const double v = m_sortTable[size_t(i)].Value;
        if (v < least) {
            least = v;
            count = 1;
        } else if (v == least) {
            ++count;
        }
    }
    return least;
}

// Lomuto partition around the middle entry. The smaller part is recursed into and the larger one
// looped on, which bounds the stack; the parts are disjoint, so the order of the result is that of
// plain recursion. A pivot that is the least value of its range partitions nothing (it stays at low
// and the range shrinks by one), so such steps are taken without the scan: many equal values would
// otherwise cost a scan per entry.
void ListSort::QuickSort(qint32 low, qint32 high)
{
    while (low < high) {
        qint32 minCount = 0;
        double least = RangeMin(low, high, minCount);
        while (low < high) {
            const qint32 mid = low + (high - low) / 2;
            if (m_sortTable[size_t(mid)].Value != least) break;
            Swap(low, mid);
            ++low;
            if (--minCount == 0 && low < high) least = RangeMin(low, high, minCount);
        }
        if (low >= high) return;

        Swap(low, low + (high - low) / 2);
        qint32 last = low;
        for (qint32 j = low + 1; j <= high; ++j) {
            if (SortCompare(j, low)) {
                ++last;
                Swap(last, j);
            }
        }
        Swap(low, last);

        if (last - low < high - last) {
            QuickSort(low, last - 1);
            low = last + 1;
        } else {
            QuickSort(last + 1, high);
            high = last - 1;
        }
    }
}
