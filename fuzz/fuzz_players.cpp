// SPDX-License-Identifier: GPL-3.0-or-later
#include "players/core/commandtemplate.h"
#include "players/core/playerlist.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QString>

// A stored player value reads back the same after it is written again, and no template
// lets the file to play become more or less than one argument.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    const PlayerEntry entry = PlayerList::ParseEntry(text);
    if (PlayerList::ParseEntry(PlayerList::EntryValue(entry)) != entry) std::abort();

    const QString file = QStringLiteral("\x01 \"file\" %1,\r\n");
    const CommandTemplate t = CommandTemplate::Parse(text);
    if (t.kind == CommandTemplate::Kind::NoProgram) return 0;
    const QStringList arguments = t.Arguments(file);
    qsizetype holding = 0;
    for (const QString& argument : arguments)
        holding += argument.count(file);
    if (holding != 1) std::abort();
    return 0;
}
