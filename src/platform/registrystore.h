// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/registry.h"

#include <QHash>
#include <QString>

#include <map>
#include <utility>
#include <vector>

namespace platform {

// The values of one key by case-folded name. Most keys hold a few, kept in a plain list; an
// index is made only for keys with many, so that a whole exported hive stays small.
class RegistryValues final
{
  public:
    void Set(const QString& foldedName, const RegistryValue& value);
    void Remove(const QString& foldedName);
    const RegistryValue* Find(const QString& foldedName) const;

  private:
    qsizetype IndexOf(const QString& foldedName) const;

    std::vector<std::pair<QString, RegistryValue>> m_list;
    QHash<QString, qsizetype> m_index;
};

// Keys and values of the registry as assembled from export files. Key paths and value names
// compare without regard to letter case.
class RegistryStore final
{
  public:
    using Values = RegistryValues;

    void CreateKey(RegistryRoot root, const QString& keyPath);
    // Removes the key and everything below it.
    void DeleteKey(RegistryRoot root, const QString& keyPath);
    // The values of a key, made when missing; valid until the key is deleted. Lets a reader add
    // the values of one key without looking the key up for each.
    Values& OpenKey(RegistryRoot root, const QString& keyPath);
    void SetValue(RegistryRoot root, const QString& keyPath, const QString& name, const RegistryValue& value);
    void DeleteValue(RegistryRoot root, const QString& keyPath, const QString& name);

    bool HasKey(RegistryRoot root, const QString& keyPath) const;
    const RegistryValue* Find(RegistryRoot root, const QString& keyPath, const QString& name) const;
    qsizetype KeyCount() const { return qsizetype(m_keys.size()); }
    void Clear() { m_keys.clear(); }

  private:
    static QString KeyId(RegistryRoot root, const QString& keyPath);

    std::map<QString, Values> m_keys;
};

} // namespace platform
