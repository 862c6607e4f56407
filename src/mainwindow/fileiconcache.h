// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include <QHash>
#include <QIcon>
#include <QSet>
#include <QString>

class QFileIconProvider;

// ImageList1: the small icon of each listed file, keyed by its full (Windows) path exactly as
// written; a path in other letter case gets its own entry. Icons are kept for the run. The icon
// is that of the file's kind, known from its extension: no file is read for it.
class FileIconCache final
{
    Q_DISABLE_COPY_MOVE(FileIconCache)

  public:
    FileIconCache();
    ~FileIconCache();

    // True when the cache holds an icon for the path (looked up now if need be).
    bool LoadFileIcon(const QString& path);
    // The icon of a listed file's kind, from its name; touches no disk.
    QIcon Icon(const QString& path);
    bool Contains(const QString& path) const { return m_icons.contains(path); }
    int Count() const { return int(m_icons.size()); }
    // Files without an icon are asked again after this (a new listing).
    void ForgetMisses() { m_misses.clear(); }

  private:
    QIcon IconOfExtension(const QString& name);

    QHash<QString, QIcon> m_icons;
    QHash<QString, QIcon> m_byExtension;
    QSet<QString> m_misses;
    std::unique_ptr<QFileIconProvider> m_provider;
};
