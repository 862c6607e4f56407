// SPDX-License-Identifier: GPL-3.0-or-later
#include "players/core/commandtemplate.h"

#include "foundation/helpers.h"
#include "platform/diskcalls.h"
#include "platform/paths.h"

namespace {

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Desktop-entry field codes that expand to something other than the file: dropped.
bool IsDroppedFieldCode(QChar c)
{
    // %f, %F, %u and %U are not in this list, so they count as the placeholder.
    return QStringView(u"ickdDnNvm").contains(c);
}

// Index of the placeholder's "%" in text, or -1.
qsizetype PlaceholderIndex(const QString& text, bool windowsProgram)
{
    // For a Windows program, the first "%" is the placeholder whatever follows it.
    if (windowsProgram) return text.indexOf(u'%');
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') continue;
        // "%%" and dropped codes are stepped over. In "-x %% %i %U" the index found is that of
        // "%U".
        if (i + 1 < text.size() && (text[i + 1] == u'%' || IsDroppedFieldCode(text[i + 1]))) {
            ++i;
            continue;
        }
        return i;
    }
    return -1;
}

} // namespace

CommandTemplate CommandTemplate::Parse(const QString& text)
{
    CommandTemplate t;
    // GetToken would continue on an earlier call's text when given "".
    if (text.trimmed().isEmpty()) return t;

    qint32 position = 0;
    const QString first = GetToken(text, position);
    // ".exe" is looked for first, and ".bat" only when no ".exe" is found. The index is within
    // first, which also begins joined, so it holds for joined.
    qsizetype ext = first.indexOf(QStringLiteral(".exe"), 0, Qt::CaseInsensitive);
    if (ext < 0) ext = first.indexOf(QStringLiteral(".bat"), 0, Qt::CaseInsensitive);
    if (ext >= 0) {
        // The separator that ended the first field, and the character after a closing
        // quote, are not part of what follows.
        const QString joined = first + text.mid(position - 1);
        t.windowsProgram = true;
        t.program = joined.left(ext + 4);
        t.argumentText = joined.mid(ext + 4).trimmed();
    } else {
        qsizetype i = 0;
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        // A quoted program runs to the closing quote, or to the end of the text when there is
        // none.
        if (i < text.size() && text[i] == u'"') {
            const qsizetype close = text.indexOf(u'"', i + 1);
            const qsizetype end = close < 0 ? text.size() : close;
            t.program = text.mid(i + 1, end - i - 1);
            t.argumentText = text.mid(end + 1).trimmed();
        } else {
            qsizetype end = i;
            while (end < text.size() && !IsBlank(text[end]))
                ++end;
            t.program = text.mid(i, end - i);
            t.argumentText = text.mid(end).trimmed();
        }
    }
    if (t.program.startsWith(u'#')) {
        t.program.remove(0, 1);
        t.kind = Kind::Shell;
    } else {
        t.kind = Kind::Program;
    }
    // A blank program resets everything to NoProgram, discarding the argument text too.
    if (t.program.trimmed().isEmpty()) t = CommandTemplate();
    return t;
}

QString CommandTemplate::QuotedProgram(const QString& path)
{
    // For example, "/opt/my player" parses back as "/opt/my", so it is returned in quotes.
    return Parse(path).program == path ? path : u'"' + path + u'"';
}

QStringList CommandTemplate::Arguments(const QString& file) const
{
    const QString& text = argumentText;
    const qsizetype placeholder = PlaceholderIndex(text, windowsProgram);
    if (placeholder < 0) return {file};

    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    // Quotes toggle and are dropped. Blanks inside them stay within the word, and "" alone still
    // yields one empty word.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"') {
            quoted = !quoted;
            inWord = true;
        } else if (IsBlank(c) && !quoted) {
            if (inWord) words << word;
            word.clear();
            inWord = false;
        } else if (i == placeholder) {
            word += file;
            inWord = true;
            ++i; // the placeholder's letter
        } else if (c == u'%' && !windowsProgram && i + 1 < text.size() &&
                   (text[i + 1] == u'%' || IsDroppedFieldCode(text[i + 1]))) {
            // "%%" gives a single "%". A dropped code vanishes without starting a word, so a lone
            // "%i" adds no argument.
            if (text[i + 1] == u'%') {
                word += u'%';
                inWord = true;
            }
            ++i;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words << word;
    return words;
}

QString CommandTemplate::HostProgram() const
{
    const QString trimmed = program.trimmed();
    const QString host =
        platform::OnDisk(trimmed, [trimmed] { return platform::ToHost(trimmed); }).value_or(QString());
    // When the host lookup gives nothing or "", the trimmed text is used as written.
    return host.isEmpty() ? trimmed : host;
}
