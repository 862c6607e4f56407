// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/listsort.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// One row of the value table: the sort key, the cell text as shown in the list, and the number
// SortValue must turn that text into.
struct ValueCase
{
    const char* key;
    const char* text;
    double value;
};

TEST(ListSort, SortValueTable)
{
    // Time counts whole minutes, so "2時間05分" is 2*60+5 = 125 and "25分30秒" drops its seconds to 25.
    // Channels read the digits in brackets, a C before them adding 10000, and "[1E5]" stops at the
    // first non-digit to give 1. Sizes come out in KB with decimal thousands, so "980.21 MB" is
    // 980210. Text that cannot be read gives 0.
    const ValueCase cases[] = {
        {"time", "59分", 59},
        {"time", "59M", 59},
        {"time", "1時間", 60},
        {"time", "1H", 60},
        {"time", "1時間01分", 61},
        {"time", "1H 01M", 61},
        {"time", "2時間05分", 125},
        {"time", "2H 05M", 125},
        {"time", "25分30秒", 25},
        {"time", "25M 30S", 25},
        {"time", "不明", 0},
        {"ch", "[3]中央放送", 3},
        {"ch", "[12]テレビ東京", 12},
        {"ch", "[76]放送大学", 76},
        {"ch", "[C13]ケーブル", 10013},
        {"ch", "CHU", 0},
        {"ch", "", 0},
        {"ch", "[1E5]x", 1},
        {"size", "512 KB", 512},
        {"size", "980.21 MB", 980210},
        {"size", "1.23 GB", 1230000},
        {"size", "- ", 0},
        {"size", "", 0},
    };
    for (const ValueCase& c : cases) {
        EXPECT_DOUBLE_EQ(ListSort::SortValue(QString::fromUtf8(c.key), QString::fromUtf8(c.text)), c.value)
            << c.key << " " << c.text;
    }
}

// Loads the texts with each text's index as its row, sorts by key, then reads back the row at
// every sorted position. SortClear first lets one ListSort serve several calls.
std::vector<qint32> Ranked(ListSort& sort, const QStringList& texts, const char* key)
{
    sort.SortClear();
    for (qint32 i = 0; i < texts.size(); ++i)
        sort.SortAdd(texts[i], i);
    sort.SortByKey(QString::fromLatin1(key));
    std::vector<qint32> rows;
    for (qint32 s = 0; s < sort.Count(); ++s)
        rows.push_back(sort.SortRowAt(s));
    return rows;
}

TEST(ListSort, RanksByValueNotByText)
{
    ListSort sort;
    // By value the channels are 3, 12, 76 and 10013, so rows 2, 3, 1, 0. Comparing the texts
    // instead would put "[12]" before "[3]".
    EXPECT_EQ(Ranked(sort, {"[C13]a", "[76]b", "[3]c", "[12]d"}, "ch"), (std::vector<qint32>{2, 3, 1, 0}));
    EXPECT_EQ(Ranked(sort, {"1.23 GB", "- ", "980.21 MB", "512 KB"}, "size"),
              (std::vector<qint32>{1, 3, 2, 0}));
    EXPECT_EQ(Ranked(sort, {"2時間05分", "59分", "1時間01分", "1時間"}, "time"),
              (std::vector<qint32>{1, 3, 2, 0}));
    // Only four rows were added, so position 4 is past the end and answers -1.
    EXPECT_EQ(sort.SortRowAt(4), -1);
}

// The steps exactly as written, plain recursion: the reference for the order of equal values.
void ReferenceQuickSort(std::vector<std::pair<double, qint32>>& t, int low, int high)
{
    if (low >= high) return;
    // The middle element is swapped to the front as the pivot. Only strictly smaller values move
    // to its left, so equal values end up on its right, in an order decided by this exact sequence
    // of swaps.
    std::swap(t[low], t[(low + high) / 2]);
    int last = low;
    for (int j = low + 1; j <= high; ++j) {
        if (t[j].first < t[low].first) {
            ++last;
            std::swap(t[last], t[j]);
        }
    }
    std::swap(t[low], t[last]);
    ReferenceQuickSort(t, low, last - 1);
    ReferenceQuickSort(t, last + 1, high);
}

TEST(ListSort, SameOrderAsThePlainQuickSortForEqualValues)
{
    QRandomGenerator random(42);
    ListSort sort;
    // Seed 42 keeps every run's lists the same. With 1 to 7 distinct values, ties are common, so
    // ListSort must repeat the reference's own placement of equal values, not just some sorted
    // order. The last 20 rounds use 3000 rows each.
    for (int round = 0; round < 320; ++round) {
        const int n = round < 300 ? int(random.bounded(1, 60)) : 3000;
        const int distinct = int(random.bounded(1, 8));
        QStringList texts;
        std::vector<std::pair<double, qint32>> reference;
        for (int i = 0; i < n; ++i) {
            const int v = int(random.bounded(distinct));
            texts << QString::number(v);
            reference.emplace_back(v, i);
        }
        ReferenceQuickSort(reference, 0, n - 1);
        std::vector<qint32> expected;
        for (const auto& e : reference)
            expected.push_back(e.second);
        // ASSERT stops at the first round that differs and prints that round's texts.
        ASSERT_EQ(Ranked(sort, texts, "size"), expected) << texts.join(u',').toStdString();
    }
}

// All equal, and half unknown lengths among a few hundred others: the shapes of real lists.
TEST(ListSort, HundredThousandRepeatedValuesNeitherOverflowNorCrawl)
{
    QRandomGenerator random(7);
    // Without mix, every length is "不明", value 0. With mix, odd rows get 1 to 299 minutes. Given
    // 100000 equal values, the reference above finds nothing smaller than its pivot and recurses
    // once per element, so this checks that ListSort ends within 3 s and returns a full order.
    for (const bool mixed : {false, true}) {
        ListSort sort;
        QStringList texts;
        for (int i = 0; i < 100000; ++i) {
            texts << (mixed && (i % 2) ? QStringLiteral("%1分").arg(random.bounded(1, 300))
                                       : QStringLiteral("不明"));
        }
        const auto start = std::chrono::steady_clock::now();
        const std::vector<qint32> rows = Ranked(sort, texts, "time");
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_LT(ms.count(), 3000) << "mixed " << mixed;
        // Sorting the returned rows must give exactly 0 to 99999. That proves each row appears
        // once, with none lost or repeated.
        std::vector<qint32> sorted = rows;
        std::sort(sorted.begin(), sorted.end());
        for (qint32 i = 0; i < 100000; ++i)
            ASSERT_EQ(sorted[size_t(i)], i);
        // Adjacent sorted positions must never go down in value.
        for (size_t s = 1; s < rows.size(); ++s) {
            ASSERT_LE(ListSort::SortValue(QStringLiteral("time"), texts[rows[s - 1]]),
                      ListSort::SortValue(QStringLiteral("time"), texts[rows[s]]));
        }
    }
}

} // namespace
