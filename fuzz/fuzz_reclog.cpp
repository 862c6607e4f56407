#include "catalogue/cp932lines.h"
#include "catalogue/linereader.h"
#include "catalogue/reclogreader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringDecoder>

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

    // Both ways of reading lines agree, and the table decoder agrees with the converter
    // whenever it takes a line.
    LineReader copied(path), viewed(path);
    QByteArray line;
    QByteArrayView view;
    QString decoded;
    QStringDecoder converter("windows-31j", QStringConverter::Flag::Stateless);
    for (;;) {
        const bool more = copied.readLine(line);
        if (viewed.readLine(view) != more) std::abort();
        if (!more) break;
        if (view != QByteArrayView(line)) std::abort();
        if (DecodeCp932Line(line, decoded) && decoded != QString(converter.decode(line))) std::abort();
    }
    return 0;
}
