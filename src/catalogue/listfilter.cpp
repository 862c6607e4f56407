// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/listfilter.h"

#include <iterator>

#include <QLocale>

namespace {

// U+FF61 to U+FF9F: half-width punctuation and katakana in their full-width forms. The two
// sound marks become the combining ones, which composition then joins to the kana before them.
constexpr char16_t HalfWidthKana[] = {
    u'。', u'「', u'」', u'、', u'・', u'ヲ', u'ァ', u'ィ', u'ゥ', u'ェ',     u'ォ',     u'ャ', u'ュ',
    u'ョ', u'ッ', u'ー', u'ア', u'イ', u'ウ', u'エ', u'オ', u'カ', u'キ',     u'ク',     u'ケ', u'コ',
    u'サ', u'シ', u'ス', u'セ', u'ソ', u'タ', u'チ', u'ツ', u'テ', u'ト',     u'ナ',     u'ニ', u'ヌ',
    u'ネ', u'ノ', u'ハ', u'ヒ', u'フ', u'ヘ', u'ホ', u'マ', u'ミ', u'ム',     u'メ',     u'モ', u'ヤ',
    u'ユ', u'ヨ', u'ラ', u'リ', u'ル', u'レ', u'ロ', u'ワ', u'ン', u'\u3099', u'\u309A',
};
static_assert(std::size(HalfWidthKana) == 0xFF9F - 0xFF61 + 1);

constexpr char16_t CombiningVoiced = u'\u3099';
constexpr char16_t CombiningSemiVoiced = u'\u309A';

constexpr quint8 Bit(ListFilter::State state)
{
    return quint8(1u << unsigned(state));
}

struct StateWord
{
    QString word;
    ListFilter::State state;
};

const StateWord* StateWords()
{
    static const StateWord words[] = {
        {ListFilter::Normalized(u"未再生"), ListFilter::State::Unplayed},
        {ListFilter::Normalized(u"再生済み"), ListFilter::State::Played},
        {ListFilter::Normalized(u"録画中"), ListFilter::State::Recording},
    };
    return words;
}

// Appends text in the filter's form to out; true when it left sound marks apart from their kana.
bool AppendNormalized(QString& out, QStringView text)
{
    const qsizetype start = out.size();
    out.resize(start + text.size());
    QChar* to = out.data() + start;
    bool marks = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t c = text[i].unicode();
        if (c < 0x80) {
            if (c >= u'A' && c <= u'Z') c += 0x20;
        } else if (c >= 0xFF01 && c <= 0xFF5E) {
            c -= 0xFEE0;
            if (c >= u'A' && c <= u'Z') c += 0x20;
        } else if (c >= 0xFF61 && c <= 0xFF9F) {
            c = HalfWidthKana[c - 0xFF61];
        } else if (c == 0x3000) {
            c = u' ';
        } else if ((c >= 0x3041 && c <= 0x3096) || c == 0x309D || c == 0x309E) {
            c += 0x60;
        } else if (!QChar::isSurrogate(c)) {
            c = char16_t(QChar::toCaseFolded(char32_t(c)));
        }
        marks = marks || c == CombiningVoiced || c == CombiningSemiVoiced;
        *to++ = QChar(c);
    }
    return marks;
}

} // namespace

QString ListFilter::Normalized(QStringView text)
{
    QString out;
    // Sound marks apart from their kana come from half-width text or from names written
    // decomposed; either way the pair is the one kana the other side has.
    if (AppendNormalized(out, text)) return out.normalized(QString::NormalizationForm_C);
    return out;
}

ListFilter::State ListFilter::StateOfCell(QStringView cell)
{
    if (cell == u"未再生" || cell == u"未") return State::Unplayed;
    if (cell == u"再生済み" || cell == u"済み") return State::Played;
    if (cell == u"録画中") return State::Recording;
    return State::None;
}

ListFilter::RowText ListFilter::MakeRowText(QStringView name, QStringView channel, QStringView folder,
                                            QStringView stateCell)
{
    // A line break between the texts keeps a word from matching across two of them: typed
    // words never hold one.
    RowText row;
    row.text.reserve(name.size() + channel.size() + folder.size() + 2);
    bool marks = AppendNormalized(row.text, name);
    row.text += u'\n';
    marks = AppendNormalized(row.text, channel) || marks;
    row.text += u'\n';
    marks = AppendNormalized(row.text, folder) || marks;
    if (marks) row.text = row.text.normalized(QString::NormalizationForm_C);
    row.state = StateOfCell(stateCell);
    return row;
}

QString ListFilter::CountText(qint64 shown, qint64 total)
{
    const QLocale grouped(QLocale::English, QLocale::UnitedStates);
    return grouped.toString(shown) + QStringLiteral(" / ") + grouped.toString(total) +
           QStringLiteral(" Files");
}

void ListFilter::SetText(const QString& text)
{
    m_text = text;
    m_words.clear();
    m_states = 0;
    QString normalized = Normalized(text);
    for (QChar& c : normalized)
        if (c.isSpace()) c = u' ';
    for (const QStringView word : QStringView(normalized).split(u' ', Qt::SkipEmptyParts)) {
        bool isState = false;
        for (int s = 0; s < 3; ++s) {
            if (word == StateWords()[s].word) {
                m_states |= Bit(StateWords()[s].state);
                isState = true;
            }
        }
        if (!isState && !m_words.contains(word)) m_words << word.toString();
    }
}

bool ListFilter::Matches(const RowText& row) const
{
    if (m_states != 0 && m_states != Bit(row.state)) return false;
    for (const QString& word : m_words)
        if (!row.text.contains(word)) return false;
    return true;
}

bool ListFilter::Narrows(const ListFilter& previous) const
{
    if ((previous.m_states & ~m_states) != 0) return false;
    for (const QString& old : previous.m_words) {
        bool kept = false;
        for (const QString& word : m_words)
            kept = kept || word.contains(old);
        if (!kept) return false;
    }
    return true;
}
