#include "platform/registry.h"

namespace platform {
namespace {
QString g_folder;
}
void SetRegistryFolder(const QString& hostFolder) { g_folder = hostFolder; }
QString RegistryFolder() { return g_folder; }
void ReloadRegistry() {}
std::optional<RegistryValue> QueryRegistryValue(RegistryRoot, const QString&, const QString&) { return std::nullopt; }
} // namespace platform
