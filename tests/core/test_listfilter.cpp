// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/listfilter.h"

#include <gtest/gtest.h>

namespace {

struct Row
{
    const char* name;
    const char* channel;
    const char* folder;
    const char* state;
};

const Row Drama{"連続ドラマ 第3話.mpg", "[12] 中央放送", "D:\\TV\\Drama", "未再生"};
const Row Anime{"ｱﾆﾒ ガンバ 01.mpg", "[C21] ケーブル", "D:\\TV\\Anime", "済み"};
const Row News{"NEWS Ｗｅｅｋｌｙ.mpg", "[3] 東テレビ", "E:\\Rec", "録画中"};
const Row Decomposed{"ト\u3099ラマ特集.mpg", "[8] 北", "E:\\Rec", "再生済み"};

struct MatchCase
{
    const char* typed;
    Row row;
    bool matches;
};

TEST(ListFilter, MatchTable)
{
    const MatchCase cases[] = {
        // Letter case and full-width letters, both ways.
        {"weekly", News, true},
        {"ＮＥＷＳ", News, true},
        {"Ｄｒａｍａ", Drama, true},
        // Hiragana, katakana and half-width katakana with sound marks.
        {"どらま", Drama, true},
        {"ﾄﾞﾗﾏ", Drama, true},
        {"あにめ", Anime, true},
        {"アニメ", Anime, true},
        {"ｶﾞﾝﾊﾞ", Anime, true},
        {"かんば", Anime, false},
        {"どらま", Decomposed, true},
        // Name, channel and folder each count; a word must not run across two of them.
        {"中央", Drama, true},
        {"c21", Anime, true},
        {"tv\\anime", Anime, true},
        {"mpg[c21]", Anime, false},
        // Every word, in any order, with any spacing (an ideographic space included).
        {"第3話 ドラマ", Drama, true},
        {"  ドラマ　中央 ", Drama, true},
        {"ドラマ ケーブル", Drama, false},
        // State words match the state column in either display, and only it.
        {"未再生", Drama, true},
        {"未再生", Anime, false},
        {"再生済み", Anime, true},
        {"再生済み", Decomposed, true},
        {"録画中", News, true},
        {"録画中 weekly", News, true},
        {"未再生 再生済み", Drama, false},
        {"未再", Drama, false},
        // Nothing typed passes every row; something found nowhere passes none.
        {"", Anime, true},
        {"   ", News, true},
        {"zzz", Drama, false},
    };
    for (const MatchCase& c : cases) {
        ListFilter filter;
        filter.SetText(QString::fromUtf8(c.typed));
        const ListFilter::RowText row =
            ListFilter::MakeRowText(QString::fromUtf8(c.row.name), QString::fromUtf8(c.row.channel),
                                    QString::fromUtf8(c.row.folder), QString::fromUtf8(c.row.state));
        EXPECT_EQ(filter.Matches(row), c.matches) << c.typed << " / " << c.row.name;
    }
}

TEST(ListFilter, NarrowsOnlyWhenEveryOldWordIsKept)
{
    const struct
    {
        const char* before;
        const char* after;
        bool narrows;
    } cases[] = {
        {"", "d", true},
        {"dr", "dra", true},
        {"dra", "dr", false},
        {"drama", "drama 3", true},
        {"drama 3", "drama", false},
        {"ドラマ", "どらま 中央", true},
        {"未再生", "未再生 drama", true},
        {"未再", "未再生", false},
        {"未再生", "", false},
    };
    for (const auto& c : cases) {
        ListFilter before, after;
        before.SetText(QString::fromUtf8(c.before));
        after.SetText(QString::fromUtf8(c.after));
        EXPECT_EQ(after.Narrows(before), c.narrows) << c.before << " -> " << c.after;
    }
}

TEST(ListFilter, CountTextGroupsThousands)
{
    EXPECT_EQ(ListFilter::CountText(1234, 100000), QStringLiteral("1,234 / 100,000 Files"));
    EXPECT_EQ(ListFilter::CountText(0, 7), QStringLiteral("0 / 7 Files"));
}

} // namespace
