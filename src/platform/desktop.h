// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

// What the program asks of the desktop: starting programs, opening files, showing them in the
// file manager, and a line to a local socket (RCMan). Tests install their own to see what
// would happen without starting anything.
class Desktop
{
  public:
    virtual ~Desktop() = default;
    // Starts a program detached with its arguments, never through a shell.
    virtual bool StartDetached(const QString& program, const QStringList& arguments,
                               QString* error = nullptr) = 0;
    // A host file or folder opened with the desktop's default application.
    virtual bool OpenWithDefault(const QString& hostPath) = 0;
    // The file manager showing these host paths selected; else their folder opened.
    virtual bool ShowItems(const QStringList& hostPaths) = 0;
    // The file manager's properties window; else their folder opened.
    virtual bool ShowItemProperties(const QStringList& hostPaths) = 0;
    // One line to the local socket socketName if something listens there, without waiting.
    // False when nothing listens.
    virtual bool PostLocalLine(const QString& socketName, const QByteArray& line) = 0;
};

// A program started detached through QProcess, with no input: what every desktop's
// StartDetached does here.
bool StartProcess(const QString& program, const QStringList& arguments, QString* error = nullptr);

// The desktop in use. Until the program installs its own, programs start through QProcess
// and everything else reports false.
Desktop& TheDesktop();
// Installs d (not owned; nullptr restores the default) and returns the previous one.
Desktop* SetDesktop(Desktop* d);

} // namespace platform
