#include "catalogue/recordindex.h"

#include "catalogue/videorec.h"

void RecordIndex::Sync(const RecList& list)
{
    if (!m_valid || list.Mode != m_mode || list.Count() < m_count) {
        m_byName.clear();
        m_count = 0;
        m_mode = list.Mode;
        m_valid = true;
    }
    for (qint32 i = m_count; i < list.Count(); ++i)
        m_byName[Key(list.Items.at(i).FileName)].append(i);
    m_count = list.Count();
}

const QVector<int>& RecordIndex::Candidates(const QString& fileName) const
{
    static const QVector<int> none;
    const auto it = m_byName.constFind(Key(fileName));
    return it == m_byName.cend() ? none : it.value();
}
