// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>

namespace platform {

// Finds a folder's entry by name without regard to letter case. Listings are kept while the
// folder's modification time stays the same, so that many lookups in one big folder cost one
// listing, not one each.
class FolderCaseIndex final
{
  public:
    // The entry's real name, the first by name when several match; "" if none.
    QString Find(const QString& folder, const QString& name);
    void Clear() { m_folders.clear(); }

  private:
    struct Listing
    {
        qint64 modified = 0;           // nanoseconds
        bool trusted = false;          // listed well after the last change, so no change can hide
        QHash<QString, QString> names; // case-folded name -> real name
    };

    QHash<QString, Listing> m_folders;
};

} // namespace platform
