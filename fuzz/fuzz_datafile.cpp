// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/catalogue.h"
#include "catalogue/cataloguefile.h"
#include "foundation/classpref3.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>

// Any bytes load and their records read; the catalogue's file writes "DATA" back as the
// store's texts would; and after two saves the written form no longer changes, so nothing
// that was read is lost or reinterpreted at the next start.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    ClassPref3 pref;
    const CatalogueFile& file = CatalogueFile::Of(pref);
    ClassPref3 texts;
    if (!pref.LoadFromBytes(bytes) || !texts.LoadFromBytes(bytes)) std::abort();
    for (const VideoRec& rec : file.Records())
        if (Catalogue::DataLine(rec).isEmpty()) std::abort();
    file.UnreadableLines();
    pref.GetSetting(QStringLiteral("DATA"), QStringLiteral("Count"), 0);
    if (pref.ToBytes() != texts.ToBytes()) std::abort();
    if (!pref.LoadFromBytes(pref.ToBytes())) std::abort();
    const QByteArray twice = pref.ToBytes();
    if (!pref.LoadFromBytes(twice) || pref.ToBytes() != twice) std::abort();
    return 0;
}
