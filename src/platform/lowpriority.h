// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

class QProcess;

namespace platform {

// The process, once started, runs at the lowest processor and disk priority the system offers,
// so that a recording written meanwhile and the window keep their pace.
void StartAtLowestPriority(QProcess& process);
// Holds a running process where it is (true) or lets it go on (false); false when it could not.
bool HoldProcess(qint64 pid, bool hold);

} // namespace platform
