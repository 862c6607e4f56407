// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/registrystore.h"

#include <QStringList>

namespace platform {
namespace {

// Once a key holds more than this many values (17 or more), a hash index is built for it.
constexpr qsizetype IndexFrom = 16;

} // namespace

qsizetype RegistryValues::IndexOf(const QString& foldedName) const
{
    // Once made, the index holds every entry. Without it the list is scanned in order.
    if (!m_index.isEmpty()) return m_index.value(foldedName, -1);
    for (size_t i = 0; i < m_list.size(); ++i)
        if (m_list[i].first == foldedName) return qsizetype(i);
    return -1;
}

void RegistryValues::Set(const QString& foldedName, const RegistryValue& value)
{
    const qsizetype at = IndexOf(foldedName);
    if (at >= 0) {
        // An existing name keeps its place in the list and only its value is replaced.
        m_list[size_t(at)].second = value;
        return;
    }
    m_list.emplace_back(foldedName, value);
    if (!m_index.isEmpty()) {
        m_index.insert(foldedName, qsizetype(m_list.size()) - 1);
    } else if (qsizetype(m_list.size()) > IndexFrom) {
        for (size_t i = 0; i < m_list.size(); ++i)
            m_index.insert(m_list[i].first, qsizetype(i));
    }
}

void RegistryValues::Remove(const QString& foldedName)
{
    const qsizetype at = IndexOf(foldedName);
    if (at < 0) return;
    // The last entry takes the place of the removed one.
    if (size_t(at) + 1 != m_list.size()) {
        // The moved entry's index slot is updated before the removed name is dropped from the
        // index. Because entries are swapped, list order is not kept. Removing every value leaves
        // the index empty, so a key that grows again scans until it passes 16 values.
        m_list[size_t(at)] = std::move(m_list.back());
        if (!m_index.isEmpty()) m_index.insert(m_list[size_t(at)].first, at);
    }
    m_list.pop_back();
    if (!m_index.isEmpty()) m_index.remove(foldedName);
}

const RegistryValue* RegistryValues::Find(const QString& foldedName) const
{
    const qsizetype at = IndexOf(foldedName);
    // The pointer points into the vector, so the next Set on the same key may move it.
    return at < 0 ? nullptr : &m_list[size_t(at)].second;
}

QString RegistryStore::KeyId(RegistryRoot root, const QString& keyPath)
{
    QString id = QString::number(int(root));
    // Each part is case-folded and empty parts are skipped. (CurrentUser, "\Software\\Foo\")
    // becomes "1\software\foo", so stray backslashes do not make a different key.
    for (QStringView part : QStringView(keyPath).tokenize(u'\\', Qt::SkipEmptyParts)) {
        id += u'\\';
        id += part.toString().toCaseFolded();
    }
    return id;
}

void RegistryStore::CreateKey(RegistryRoot root, const QString& keyPath)
{
    // try_emplace leaves an existing key's values untouched.
    m_keys.try_emplace(KeyId(root, keyPath));
}

RegistryStore::Values& RegistryStore::OpenKey(RegistryRoot root, const QString& keyPath)
{
    // operator[] creates a missing key. A std::map keeps the reference valid while other keys are
    // inserted or erased.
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
    // Setting a value creates its key when the key is missing.
    m_keys[KeyId(root, keyPath)].Set(name.toCaseFolded(), value);
}

void RegistryStore::DeleteValue(RegistryRoot root, const QString& keyPath, const QString& name)
{
    const auto it = m_keys.find(KeyId(root, keyPath));
    // A missing key is not created just to delete a value from it.
    if (it != m_keys.end()) it->second.Remove(name.toCaseFolded());
}

bool RegistryStore::HasKey(RegistryRoot root, const QString& keyPath) const
{
    return m_keys.find(KeyId(root, keyPath)) != m_keys.end();
}

const RegistryValue* RegistryStore::Find(RegistryRoot root, const QString& keyPath, const QString& name) const
{
    const auto it = m_keys.find(KeyId(root, keyPath));
    if (it == m_keys.end()) return nullptr;
    // Names are folded here because RegistryValues compares only folded names.
    return it->second.Find(name.toCaseFolded());
}

} // namespace platform
