#include "platform/registrystore.h"

#include <QStringList>

namespace platform {

QString RegistryStore::KeyId(RegistryRoot root, const QString& keyPath)
{
    QString id = QString::number(int(root));
    for (QStringView part : QStringView(keyPath).tokenize(u'\\', Qt::SkipEmptyParts)) {
        id += u'\\';
        id += part.toString().toCaseFolded();
    }
    return id;
}

void RegistryStore::CreateKey(RegistryRoot root, const QString& keyPath)
{
    m_keys.try_emplace(KeyId(root, keyPath));
}

RegistryStore::Values& RegistryStore::OpenKey(RegistryRoot root, const QString& keyPath)
{
    return m_keys[KeyId(root, keyPath)];
}

void RegistryStore::DeleteKey(RegistryRoot root, const QString& keyPath)
{
    const QString id = KeyId(root, keyPath);
    m_keys.erase(id);
    // Every key below shares the prefix and so sits in one run of the ordered map.
    const QString prefix = id + u'\\';
    auto it = m_keys.lower_bound(prefix);
    while (it != m_keys.end() && it->first.startsWith(prefix))
        it = m_keys.erase(it);
}

void RegistryStore::SetValue(RegistryRoot root, const QString& keyPath, const QString& name,
                             const RegistryValue& value)
{
    m_keys[KeyId(root, keyPath)].insert(name.toCaseFolded(), value);
}

void RegistryStore::DeleteValue(RegistryRoot root, const QString& keyPath, const QString& name)
{
    const auto it = m_keys.find(KeyId(root, keyPath));
    if (it != m_keys.end()) it->second.remove(name.toCaseFolded());
}

bool RegistryStore::HasKey(RegistryRoot root, const QString& keyPath) const
{
    return m_keys.find(KeyId(root, keyPath)) != m_keys.end();
}

const RegistryValue* RegistryStore::Find(RegistryRoot root, const QString& keyPath, const QString& name) const
{
    const auto it = m_keys.find(KeyId(root, keyPath));
    if (it == m_keys.end()) return nullptr;
    const auto value = it->second.constFind(name.toCaseFolded());
    return value == it->second.cend() ? nullptr : &value.value();
}

} // namespace platform
