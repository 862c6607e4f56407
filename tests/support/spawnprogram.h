// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstring>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

extern char** environ;

// Starts a program (looked up on PATH) with posix_spawn rather than QProcess: QProcess's child
// shares the test's memory until it execs, which blinds the thread checker to the test's own
// locks from then on. stderrPath, if given, takes the program's standard error; each of
// setEnv ("NAME=value") replaces that variable. The pid, or 0 with errno's text in error.
inline pid_t Spawn(const QStringList& args, const QString& stderrPath = {}, const QList<QByteArray>& setEnv = {},
                   QString* error = nullptr)
{
    std::vector<QByteArray> argBytes;
    for (const QString& arg : args)
        argBytes.push_back(QFile::encodeName(arg));
    std::vector<char*> argv;
    for (QByteArray& arg : argBytes)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envBytes;
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        const QByteArray name(*e, eq ? int(eq - *e) + 1 : int(std::strlen(*e)));
        bool replaced = false;
        for (const QByteArray& set : setEnv)
            replaced = replaced || set.startsWith(name);
        if (!replaced) envBytes.emplace_back(*e);
    }
    for (const QByteArray& set : setEnv)
        envBytes.push_back(set);
    std::vector<char*> envp;
    for (QByteArray& e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const QByteArray said = QFile::encodeName(stderrPath);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!said.isEmpty())
        posix_spawn_file_actions_addopen(&actions, 2, said.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed == 0) return pid;
    if (error) *error = QString::fromLocal8Bit(std::strerror(failed));
    return 0;
}
