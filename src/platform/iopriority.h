// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The calling thread's disk priority.
namespace platform {

// The idle class: the thread's reads wait while anyone else uses the disk. False where the
// system has no such class.
bool SetIdleIoPriority();
// The calling thread's class: 0 none set, 1 real time, 2 best effort, 3 idle; -1 unknown.
int IoPriorityClass();

} // namespace platform
