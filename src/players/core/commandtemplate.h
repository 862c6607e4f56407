// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// A player's command-line template taken apart into a program and its words. The file to
// play goes in only after the split, so whatever its name holds it stays one argument.
struct CommandTemplate
{
    enum class Kind
    {
        NoProgram, // nothing to start: "実行ファイルが指定されていない？"
        Program,
        Shell // the template began with "#"
    };

    Kind kind = Kind::NoProgram;
    // As the template writes it: a Windows path, a host path or a name to find on PATH.
    QString program;
    // The text after the program, trimmed.
    QString argumentText;
    // The program path ends in ".exe" or ".bat"; otherwise it is a program of this system,
    // whose desktop-entry field codes are understood.
    bool windowsProgram = false;

    static CommandTemplate Parse(const QString& text);
    // A program path as a template's first word: in quotes when it would not read back whole
    // without them (a blank in a path without ".exe").
    static QString QuotedProgram(const QString& path);

    // The program's words with the placeholder replaced by file; when the template has no
    // placeholder, the file alone (the template's other words are not used).
    QStringList Arguments(const QString& file) const;
    // The program as a host path when it is a path on a mapped drive, else as written.
    QString HostProgram() const;
};
