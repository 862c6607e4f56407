// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

// The Windows path namespace over host folders. Every file the program touches goes through here.
namespace platform {

// Drive ("D:") to absolute host folder. An empty map means "Z:" = "/"; a map without "Z:" still
// resolves "Z:" to "/" (the program's own folder must stay reachable) but does not list it.
void SetDriveMap(const QList<QPair<QString, QString>>& drives);
QList<QPair<QString, QString>> DriveMap();

// A Windows path to a host path: components matched exactly, then without regard to case;
// a missing component is kept as written. "" for a path on no mapped drive. A path that
// already starts with "/" is a host path and is returned unchanged.
QString ToHost(const QString& windowsPath);
// A host path to the Windows path of the drive whose folder is the longest prefix; "" if none.
QString ToWindows(const QString& hostPath);

// "D:\" for each mapped drive, in letter order, and their display names ("recorder (D:)").
QStringList LogicalDrives();
QString DriveDisplayName(const QString& drive);

struct FileStat
{
    bool exists = false;
    bool isDir = false;
    bool isFile = false; // an ordinary file, not a pipe or device
    bool hidden = false;
    qint64 size = 0;
    QDateTime creation, lastWrite, lastAccess; // local time
};
FileStat Stat(const QString& windowsPath);
bool FileExists(const QString& windowsPath);
bool FolderExists(const QString& windowsPath);
bool SetTimes(const QString& windowsPath, const QDateTime& creation, const QDateTime& lastWrite,
              const QDateTime& lastAccess);
// Names of the ordinary (not hidden) files of a folder whose extension equals ext ("mpg" or
// ".mpg") without regard to case, in the order the file system gives them. ext "*" lists every file.
// A name holding "\" is left out: no Windows path can name it.
QStringList ListFiles(const QString& windowsFolder, const QString& ext);
// One file of a folder listing with what one stat of it, relative to the open folder, gave.
struct FolderFile
{
    QStringView name;      // a part of its listing's names, valid while any copy of the listing lives
    bool stated = false;   // false: it went away between the listing and the stat
    bool readable = false; // its permission bits let this process read it
    qint64 size = 0;
    qint64 lastWriteMs = 0; // milliseconds since the epoch
    qint64 creationMs = 0;  // the birth time where the file system records it, else lastWriteMs
};
// A folder's listing. Its names lie one after another in one text of the listing's own rather
// than in a text each; copies share both, and a listing is not changed once made.
class FolderFiles
{
  public:
    using const_iterator = QVector<FolderFile>::const_iterator;
    const_iterator begin() const { return m_files.cbegin(); }
    const_iterator end() const { return m_files.cend(); }
    qsizetype size() const { return m_files.size(); }
    bool isEmpty() const { return m_files.isEmpty(); }
    const FolderFile& at(qsizetype i) const { return m_files.at(i); }
    const FolderFile& operator[](qsizetype i) const { return m_files.at(i); }
    void clear();

    // Making one: room, the files one by one (the one returned gets its facts), then Finish.
    void Reserve(qsizetype files, qsizetype nameChars);
    FolderFile& Append(QStringView name);
    void Finish();

  private:
    QVector<FolderFile> m_files;
    QString m_names;
};
// The files ListFiles would give for any of exts, in the order the file system gives them,
// from one listing of the folder; no file is opened and no path is resolved again. False when
// the folder cannot be listed (missing, not a folder, no permission).
bool ScanFolder(const QString& windowsFolder, const QStringList& exts, FolderFiles& files);
// What a listing cache must know to trust a listing later.
struct FolderIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 lastWriteNs = 0;
    bool plainFiles = true;  // every listed file was an ordinary file, no link to elsewhere
    bool localFiles = false; // a file system of this machine, whose changes the kernel reports
};
// ScanFolder on a host folder, also giving the folder's identity.
bool ScanHostFolder(const QString& hostFolder, const QStringList& exts, FolderFiles& files,
                    FolderIdentity* identity);
// The identity of a host folder now (plainFiles and localFiles are not looked at).
bool IdentifyFolder(const QString& hostFolder, FolderIdentity& identity);
// ListFiles' extension test: ext with or without its dot, "*" for every name.
bool HasExtension(QStringView name, QStringView ext);
// Names of the folder's subfolders that are not hidden.
QStringList ListFolders(const QString& windowsFolder);
bool DiskSpace(const QString& windowsRoot, qint64& total, qint64& free);

// The program's folder as a host path: TOLMARIS_HOME; else the executable's folder when it
// holds "Tolmaris.ini" (a portable install); else the desktop's data location for the program.
QString ProgramFolderHost();
// Its Windows name under the default map ("Z:\..."). Only a name: the program's own files are
// never resolved through the drive map (see ProgramFileHost).
QString ProgramFolder();
// The host path of a file named under ProgramFolder(); "" for any other path.
QString ProgramFileHost(const QString& windowsPath);

} // namespace platform

Q_DECLARE_TYPEINFO(platform::FolderFile, Q_RELOCATABLE_TYPE);
