#pragma once

#include <QByteArray>

namespace platform {

class RegistryStore;

// Reads a regedit export file ("Windows Registry Editor Version 5.00" in UTF-16LE or UTF-8,
// or "REGEDIT4" in code page 932) into a store. A file that cannot be parsed changes nothing.
class RegExportParser final
{
  public:
    // Bigger files are refused rather than held in memory.
    static constexpr qsizetype MaxFileSize = 16 * 1024 * 1024;

    static bool Parse(const QByteArray& content, RegistryStore& store);
};

} // namespace platform
