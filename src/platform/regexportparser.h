// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

namespace platform {

class RegistryStore;

// Reads a regedit export file ("Windows Registry Editor Version 5.00" in UTF-16LE or UTF-8,
// or "REGEDIT4" in code page 932) into a store, line by line as it reads, so that a whole
// exported hive costs no more memory than what it adds. A line that cannot be understood is
// skipped with the value it belongs to; the rest of the file counts. A file without the header
// of an export adds nothing.
class RegExportParser final
{
  public:
    struct Result
    {
        bool isExport = false;
        qint64 badLines = 0;
        qint64 firstBadLine = 0; // 1-based
    };

    static Result Parse(QIODevice& input, RegistryStore& store);
    static Result Parse(const QByteArray& content, RegistryStore& store);
    // One line for the user about a file that was not read whole; "" when it was.
    static QString Warning(const QString& fileName, const Result& result);
};

} // namespace platform
