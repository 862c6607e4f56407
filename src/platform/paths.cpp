#include "platform/paths.h"

namespace platform {
namespace {
QList<QPair<QString, QString>> g_drives;
}
void SetDriveMap(const QList<QPair<QString, QString>>& drives) { g_drives = drives; }
QList<QPair<QString, QString>> DriveMap() { return g_drives; }
QString ToHost(const QString&) { return {}; }
QString ToWindows(const QString&) { return {}; }
QStringList LogicalDrives() { return {}; }
QString DriveDisplayName(const QString&) { return {}; }
FileStat Stat(const QString&) { return {}; }
bool FileExists(const QString&) { return false; }
bool FolderExists(const QString&) { return false; }
bool SetTimes(const QString&, const QDateTime&, const QDateTime&, const QDateTime&) { return false; }
QStringList ListFiles(const QString&, const QString&) { return {}; }
QStringList ListFolders(const QString&) { return {}; }
bool DiskSpace(const QString&, qint64&, qint64&) { return false; }
QString ProgramFolderHost() { return {}; }
QString ProgramFolder() { return {}; }
} // namespace platform
