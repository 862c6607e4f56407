// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The file list's filter: the words typed into its bar. Every word must occur in a row's name,
// channel or folder, regardless of letter case, full-width or half-width forms and hiragana or
// katakana; a word that names a state (未再生, 再生済み, 録画中) matches the state column instead.
// Both sides are brought to one form once (a row when it is first read, a word when it is
// typed), so a match is a plain search for each word.
class ListFilter final
{
  public:
    enum class State : quint8
    {
        None,
        Unplayed,
        Played,
        Recording
    };

    // A row as the filter reads it.
    struct RowText
    {
        QString text;
        State state = State::None;
    };

    static QString Normalized(QStringView text);
    static RowText MakeRowText(QStringView name, QStringView channel, QStringView folder,
                               QStringView stateCell);
    // The state column in either display ("未再生" or "未", ...).
    static State StateOfCell(QStringView cell);
    // The status bar's count while a filter is on: "1,234 / 100,000 Files".
    static QString CountText(qint64 shown, qint64 total);

    void SetText(const QString& text);
    QString Text() const { return m_text; }
    // No words: every row passes.
    bool IsEmpty() const { return m_words.isEmpty() && m_states == 0; }
    bool Matches(const RowText& row) const;
    // Every row that passes this filter passed previous, so only those need testing again.
    bool Narrows(const ListFilter& previous) const;

  private:
    QString m_text;
    QStringList m_words; // normalised, state words apart
    quint8 m_states = 0; // bit per State asked for
};
