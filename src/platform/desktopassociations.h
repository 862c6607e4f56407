// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace platform {

// The desktop's file associations in the shape of the registry's HKEY_CLASSES_ROOT defaults:
// ".ext" gives a MIME type, "TYPE\shell\open\command" the Exec line of its default application.
class DesktopAssociations final
{
  public:
    static std::optional<QString> DefaultValue(const QString& subkey);

    static QString MimeTypeOfExtension(const QString& ext);
    // Exec line of the default application (XDG MIME applications lookup), unchanged; "" if none.
    static QString DefaultCommand(const QString& mimeType);
    // The desktop entry id ("mpv.desktop") of that default application; "" if none.
    static QString DefaultApplication(const QString& mimeType);

    struct Application
    {
        QString id;   // "mpv.desktop"
        QString name; // in Japanese where the entry has it
        QString exec; // the Exec line, field codes kept
    };
    // The shown applications whose entries take the MIME type, by id.
    static QList<Application> ApplicationsFor(const QString& mimeType);

  private:
    // The default application's id, and its Exec line into execOut when given.
    static QString DefaultOf(const QString& mimeType, QString* execOut);
};

} // namespace platform
