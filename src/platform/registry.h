// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The read-only registry assembled from regedit export files (*.reg), read lazily on first use.
namespace platform {

enum class RegistryRoot
{
    ClassesRoot,
    CurrentUser,
    LocalMachine
};

// Windows value types as stored.
enum RegistryType : quint32
{
    RegNone = 0,
    RegSz = 1,
    RegExpandSz = 2,
    RegBinary = 3,
    RegDword = 4,
    RegMultiSz = 7,
};

struct RegistryValue
{
    quint32 type = RegNone;
    QByteArray data; // as Windows keeps it: texts in UTF-16LE with their terminating zero
};

// The folder whose *.reg files make the registry ("" = the folder "Registry" in the program's
// folder). Takes effect at the next read; so does ReloadRegistry after files changed.
void SetRegistryFolder(const QString& hostFolder);
QString RegistryFolder();
void ReloadRegistry();

// The value, or nothing when neither the files nor (under HKEY_CLASSES_ROOT) the desktop's
// file associations give it. name "" is the key's default value.
std::optional<RegistryValue> QueryRegistryValue(RegistryRoot root, const QString& subkey,
                                                const QString& name);

} // namespace platform
