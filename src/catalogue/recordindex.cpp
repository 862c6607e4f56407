#include "catalogue/recordindex.h"

#include <algorithm>

#include "catalogue/videorec.h"
#include "foundation/helpers.h"

void RecordIndex::Sync(const RecList& list)
{
    if (!m_valid || list.Mode != m_mode || list.Count() < m_count) {
        m_first.clear();
        m_shared.clear();
        m_first.reserve(list.Count());
        m_count = 0;
        m_mode = list.Mode;
        m_valid = true;
    }
    for (qint32 i = m_count; i < list.Count(); ++i) {
        const QString key = Key(list.Items.at(i).FileName);
        const auto first = m_first.constFind(key);
        if (first == m_first.cend()) {
            m_first.insert(key, i);
            continue;
        }
        QVector<int>& all = m_shared[key];
        if (all.isEmpty()) all.append(first.value());
        all.append(i);
    }
    m_count = list.Count();
}

QVarLengthArray<int, 4> RecordIndex::Candidates(const QString& fileName) const
{
    QVarLengthArray<int, 4> found;
    const QString key = Key(fileName);
    const auto first = m_first.constFind(key);
    if (first == m_first.cend()) return found;
    const auto all = m_shared.constFind(key);
    if (all == m_shared.cend())
        found.append(first.value());
    else
        found.append(all.value().constData(), all.value().size());
    return found;
}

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
