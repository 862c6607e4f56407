// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/lowpriority.h"

#include <QProcess>

#include <csignal>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int IoprioWhoProcess = 1;
constexpr int IoprioClassIdle = 3;
constexpr int IoprioClassShift = 13;

} // namespace

void StartAtLowestPriority(QProcess& process)
{
    // Runs in the child between fork and exec: system calls only.
    process.setChildProcessModifier([] {
        ::setpriority(PRIO_PROCESS, 0, 19);
        ::syscall(SYS_ioprio_set, IoprioWhoProcess, 0, IoprioClassIdle << IoprioClassShift);
    });
}

bool HoldProcess(qint64 pid, bool hold)
{
    return pid > 0 && ::kill(pid_t(pid), hold ? SIGSTOP : SIGCONT) == 0;
}

} // namespace platform
