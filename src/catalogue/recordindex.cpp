#include "catalogue/recordindex.h"

#include "catalogue/videorec.h"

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
    // Most names are plain ASCII, whose folding is A-Z alone.
    const char16_t* from = reinterpret_cast<const char16_t*>(fileName.utf16());
    const qsizetype size = fileName.size();
    qsizetype ascii = 0;
    while (ascii < size && from[ascii] < 0x80)
        ++ascii;
    if (size > 0 && ascii == size) {
        QString key(size, Qt::Uninitialized);
        char16_t* to = reinterpret_cast<char16_t*>(key.data());
        for (qsizetype i = 0; i < size; ++i)
            to[i] = from[i] >= u'A' && from[i] <= u'Z' ? char16_t(from[i] + 32) : from[i];
        return key;
    }
    QString key = fileName.toCaseFolded();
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
