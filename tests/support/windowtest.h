// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "foundation/module1.h"
#include "mainwindow/datafilenotice.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "slowcopy/classfolderdialog.h"
#include "slowcopy/fmslowcopy.h"
#include "testdir.h"
#include "textfiles.h"

#include <QFile>

// What the windows share across the process, put back between window tests: the program
// folder and the registry read from it, the data file in memory, the drive map, the values
// start-up reads, and the hooks the tests put in place of the user.
namespace WindowTest {

// As a fresh run before start-up: no program folder, an empty data file that cannot be
// saved anywhere, the default drive map, the start-up values at their defaults, no hooks.
inline void Reset()
{
    qunsetenv("TOLMARIS_HOME");
    platform::SetRegistryFolder(QString());
    platform::ReloadRegistry();
    ClassPref3::SetSaveBlocked(false);
    AppPref().ClearData();
    AppPref().FileName.clear();
    platform::SetDriveMap({});
    Module1::PlayAndQuitValue = 0;
    Module1::FullPathMode = 0;
    DataFileNotice::SetUnattended(false);
    fmSlowCopy::TestMessage() = nullptr;
    ClassFolderDialog::TestChooser() = nullptr;
}

// The program's folder is hostFolder with the registry files it holds by now; the data file
// is named there but not read, as start-up finds it.
inline void UseProgramFolder(const QString& hostFolder)
{
    Reset();
    qputenv("TOLMARIS_HOME", QFile::encodeName(hostFolder));
    platform::ReloadRegistry();
    AppPref().FileName = platform::ProgramFolder() + QStringLiteral("\\Tolmaris.ini");
}

// As the main window's load finds it: the data file read and its drives mapped.
inline void LoadProgramFolder(const QString& hostFolder)
{
    UseProgramFolder(hostFolder);
    AppPref().Load();
    ApplyDriveMap();
}

// Registry/capture.reg naming D:\Video the recorder's folder, then more export text if any.
inline void WriteRecorderRegistry(TestDir& dir, const QString& more = QString())
{
    QString text = QStringLiteral("Windows Registry Editor Version 5.00\n\n"
                                  "[HKEY_CURRENT_USER\\Software\\Canopus\\MTV1000\\TVRUTIL\\Scheduler]\n"
                                  "\"directory\"=\"D:\\\\Video\"\n");
    if (!more.isEmpty()) text += QStringLiteral("\n") + more;
    dir.createFile(QStringLiteral("Registry/capture.reg"), Crlf(text));
}

// Resets when made and when gone: a test's program folder holds one as its first base.
struct Scope
{
    Scope() { Reset(); }
    ~Scope() { Reset(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

} // namespace WindowTest
