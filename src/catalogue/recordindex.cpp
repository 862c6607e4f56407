// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/recordindex.h"

#include <algorithm>

#include "catalogue/videorec.h"
#include "foundation/helpers.h"

// Sync starts over when the index was invalidated, the list's mode changed, or the list shrank.
// Otherwise it indexes only the records appended since the last call, from m_count on, so repeated
// calls on a growing list cost only the new records.
void RecordIndex::Sync(const RecList& list)
{
    // A shorter list cannot be the old list grown by appends, so old positions could point at
    // other records. Clearing everything is the only way to keep the buckets right.
    if (!m_valid || list.Mode != m_mode || list.Count() < m_count) {
        m_first.clear();
        m_shared.clear();
        m_first.reserve(list.Count());
        m_count = 0;
        m_mode = list.Mode;
        m_valid = true;
    }
    for (qint32 i = m_count; i < list.Count(); ++i) {
        const quint64 key = KeyHash(list.Items.at(i).FileName);
        const auto first = m_first.constFind(key);
        // The first record of a hash goes into m_first alone, with no vector of its own.
        if (first == m_first.cend()) {
            m_first.insert(key, i);
            continue;
        }
        // On the second record of a hash, the vector is seeded with the first record's position so
        // it holds every record in list order. For example, "a.ts" at 0 and "A.TS" at 3 give
        // m_first {h:0} and m_shared {h:[0,3]}.
        QVector<int>& all = m_shared[key];
        if (all.isEmpty()) all.append(first.value());
        all.append(i);
    }
    m_count = list.Count();
}

// Candidates returns the positions whose key hash matches, in list order. A name never indexed
// gives an empty array, and callers must still test each position with SameKey.
QVarLengthArray<int, 4> RecordIndex::Candidates(QStringView fileName) const
{
    QVarLengthArray<int, 4> found;
    const quint64 key = KeyHash(fileName);
    const auto first = m_first.constFind(key);
    if (first == m_first.cend()) return found;
    const auto all = m_shared.constFind(key);
    // A hash missing from m_shared has exactly one record: the one in m_first.
    if (all == m_shared.cend())
        found.append(first.value());
    else
        found.append(all.value().constData(), all.value().size());
    return found;
}

// Key case-folds the name, then replaces each character of the listed pairs with its partner. Both
// members of a pair therefore give one key.
QString RecordIndex::Key(const QString& fileName)
{
    QString key = CaseFolded(fileName);
    // The pairs are all outside ASCII: most keys need no second pass, nor a copy of their own.
    const auto paired = [](QChar c) {
        switch (c.unicode()) {
        case 0xFF5E:
        case 0x2225:
        case 0xFF0D:
        case 0xFFE0:
        case 0xFFE1:
        case 0xFFE2:
        case 0x2015:
            return true;
        default:
            return false;
        }
    };
    // No paired character means the folded text is already the key, and it is returned without a
    // second pass.
    if (std::none_of(key.cbegin(), key.cend(), paired)) return key;
    for (QChar& c : key) {
        switch (c.unicode()) {
        case 0xFF5E:
            c = QChar(0x301C);
            break;
        case 0x2225:
            c = QChar(0x2016);
            break;
        case 0xFF0D:
            c = QChar(0x2212);
            break;
        case 0xFFE0:
            c = QChar(0x00A2);
            break;
        case 0xFFE1:
            c = QChar(0x00A3);
            break;
        case 0xFFE2:
            c = QChar(0x00AC);
            break;
        case 0x2015:
            c = QChar(0x2014);
            break;
        default:
            break;
        }
    }
    return key;
}

namespace {

bool Ascii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

char16_t AsciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

} // namespace

// Non-ASCII names build their full key and hash it. ASCII names are lower-cased into a local
// buffer and hashed as a view, so no string is allocated.
quint64 RecordIndex::KeyHash(QStringView fileName)
{
    if (!Ascii(fileName)) return qHash(Key(fileName.toString()));
    // For ASCII the key is the lower-cased name, made here without a string of its own.
    QVarLengthArray<char16_t, 128> key(fileName.size());
    std::transform(fileName.begin(), fileName.end(), key.begin(),
                   [](QChar c) { return AsciiLower(c.unicode()); });
    return qHash(QStringView(key.data(), key.size()));
}

// Case-insensitive equality settles a match at once. Two unequal ASCII names cannot differ only by
// paired characters, so the answer is false. Only unequal names with non-ASCII text build both
// keys.
bool RecordIndex::SameKey(QStringView a, QStringView b)
{
    // Names equal without regard to letter case have the same key: most candidates need no key.
    if (a.compare(b, Qt::CaseInsensitive) == 0) return true;
    if (Ascii(a) && Ascii(b)) return false;
    return Key(a.toString()) == Key(b.toString());
}

// One trailing backslash is chopped from each view, so "C:\Rec\" and "c:\rec" compare equal
// without copying either text.
bool RecordIndex::SameFolder(const QString& a, const QString& b)
{
    QStringView x(a), y(b);
    if (x.endsWith(u'\\')) x.chop(1);
    if (y.endsWith(u'\\')) y.chop(1);
    return x.compare(y, Qt::CaseInsensitive) == 0;
}
