// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/registry.h"

#include "platform/desktopassociations.h"
#include "platform/paths.h"
#include "platform/regexportparser.h"
#include "platform/registrystore.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace platform {
namespace {

// Process-wide registry state. SetRegistryFolder and ReloadRegistry only clear loaded, and the
// next query rebuilds the store from the folder's files.
struct RegistryState
{
    QString folder; // "" = beside the program
    bool loaded = false;
    RegistryStore store;
};

RegistryState& State()
{
    static RegistryState state;
    return state;
}

// Clears the store first, so a reload does not keep values from files that were removed. loaded is
// set before reading, so a file that fails to open is not tried again at every query, only after
// the next reload. Files are read in name order with case ignored, so the lines of "B.reg" reach
// the store after those of "a.reg".
void Load(RegistryState& state)
{
    state.store.Clear();
    state.loaded = true;
    const QDir dir(RegistryFolder());
    const QStringList files =
        dir.entryList({QStringLiteral("*.reg")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : files) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "Tolmaris: %s: %s; ignored\n", qPrintable(file.fileName()),
                         qPrintable(file.errorString()));
            continue;
        }
        const QString warning =
            RegExportParser::Warning(file.fileName(), RegExportParser::Parse(file, state.store));
        if (!warning.isEmpty()) std::fprintf(stderr, "Tolmaris: %s\n", qPrintable(warning));
    }
}

QByteArray Utf16WithZero(const QString& text)
{
    // The string's UTF-16 code units as stored in memory, two bytes each, followed by a two-byte
    // zero terminator. For example, "ab" becomes 4 bytes plus 2, which is 6.
    QByteArray bytes(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    bytes.append(2, '\0');
    return bytes;
}

} // namespace

void SetRegistryFolder(const QString& hostFolder)
{
    // The store keeps its old contents until the next query notices loaded is false.
    State().folder = hostFolder;
    State().loaded = false;
}

QString RegistryFolder()
{
    const QString& folder = State().folder;
    return folder.isEmpty() ? ProgramFolderHost() + QStringLiteral("/Registry") : folder;
}

void ReloadRegistry()
{
    State().loaded = false;
}

std::optional<RegistryValue> QueryRegistryValue(RegistryRoot root, const QString& subkey, const QString& name)
{
    RegistryState& state = State();
    if (!state.loaded) Load(state);
    // Roots other than HKEY_CLASSES_ROOT are looked up as named, with no fallback.
    if (root != RegistryRoot::ClassesRoot) {
        if (const RegistryValue* value = state.store.Find(root, subkey, name)) return *value;
        return std::nullopt;
    }
    // HKEY_CLASSES_ROOT is a view: the user's classes over the machine's, which exports from
    // another machine may name either way.
    const QString classes = QStringLiteral("Software\\Classes\\") + subkey;
    // Lookup order: the user's Software\Classes first, then keys exported under the classes root
    // itself, then the machine's Software\Classes. For subkey ".mp3" the first key tried is
    // "Software\Classes\.mp3" under the current user.
    if (const RegistryValue* value = state.store.Find(RegistryRoot::CurrentUser, classes, name))
        return *value;
    if (const RegistryValue* value = state.store.Find(root, subkey, name)) return *value;
    if (const RegistryValue* value = state.store.Find(RegistryRoot::LocalMachine, classes, name))
        return *value;
    // Only a key's default value falls back to the desktop's associations, and it is returned as
    // REG_SZ.
    if (name.isEmpty()) {
        if (const auto text = DesktopAssociations::DefaultValue(subkey))
            return RegistryValue{RegSz, Utf16WithZero(*text)};
    }
    return std::nullopt;
}

} // namespace platform
