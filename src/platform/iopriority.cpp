// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/iopriority.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
namespace {

// From the kernel's ioprio.h, which glibc does not wrap.
constexpr int WhoProcess = 1; // with id 0: the calling thread
constexpr int ClassShift = 13;
constexpr int ClassIdle = 3;

} // namespace

bool SetIdleIoPriority()
{
#ifdef SYS_ioprio_set
    return ::syscall(SYS_ioprio_set, WhoProcess, 0, ClassIdle << ClassShift) == 0;
#else
    return false;
#endif
}

int IoPriorityClass()
{
#ifdef SYS_ioprio_get
    const long value = ::syscall(SYS_ioprio_get, WhoProcess, 0);
    return value < 0 ? -1 : int(value >> ClassShift);
#else
    return -1;
#endif
}

} // namespace platform
