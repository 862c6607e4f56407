// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/regexportparser.h"
#include "platform/registrystore.h"

#include <cstddef>
#include <cstdint>

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static platform::RegistryStore store;
    // Keep what earlier inputs added, so that deletions and overrides meet real keys,
    // but bounded.
    if (store.KeyCount() > 10000) store.Clear();
    platform::RegExportParser::Parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), store);
    platform::RegistryStore fresh;
    platform::RegExportParser::Parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), fresh);
    fresh.Find(platform::RegistryRoot::CurrentUser, QStringLiteral("Software\\A"), QString());
    return 0;
}
