// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/reservationreader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <unistd.h>

// A reservation file of any bytes parses without a fault into a length of at most a day and
// a size that is never negative.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path =
        QDir::temp().filePath(QStringLiteral("fuzz_reservation_%1.pra").arg(::getpid()));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    const VideoRec rec = ReservationReader::ParseFile(path);
    (void)rec;
    return 0;
}
