#include "catalogue/catalogue.h"
#include "foundation/classpref3.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>

// Any bytes load and their records read; and after two saves the written form no longer
// changes, so nothing that was read is lost or reinterpreted at the next start.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ClassPref3 pref;
    if (!pref.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)))) std::abort();
    pref.GetSetting(QStringLiteral("DATA"), QStringLiteral("Count"), 0);
    pref.ForEachSetting(QStringLiteral("DATA"), [](const QString&, const QString& value) {
        VideoRec rec;
        if (Catalogue::ParseDataLine(value, rec) && Catalogue::DataLine(rec).isEmpty()) std::abort();
    });
    if (!pref.LoadFromBytes(pref.ToBytes())) std::abort();
    const QByteArray twice = pref.ToBytes();
    if (!pref.LoadFromBytes(twice) || pref.ToBytes() != twice) std::abort();
    return 0;
}
