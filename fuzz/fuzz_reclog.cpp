// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/linereader.h"
#include "catalogue/reclogreader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <unistd.h>

// A recorder log of any bytes parses without a fault, and every line read is paced.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = QDir::temp().filePath(QStringLiteral("fuzz_reclog_%1.log").arg(::getpid()));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    qint64 lines = 0;
    const RecLogReader::Parsed parsed = RecLogReader::Parse(path, [&lines] { ++lines; });
    if (parsed.TopLines != lines) std::abort();
    for (const RecLogReader::Entry& e : parsed.Entries)
        if (e.FileName() != RecLogReader::NameOf(e.Path)) std::abort();

    // Both ways of reading lines agree.
    LineReader copied(path), viewed(path);
    QByteArray line;
    QByteArrayView view;
    for (;;) {
        const bool more = copied.readLine(line);
        if (viewed.readLine(view) != more) std::abort();
        if (!more) break;
        if (view != QByteArrayView(line)) std::abort();
    }
    return 0;
}
