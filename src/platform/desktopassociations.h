// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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
};

} // namespace platform
