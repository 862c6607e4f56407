// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

namespace platform {

// How long the window waits for a reading begun on another thread (a folder's listing, a
// log) before it takes the folder or file as one that cannot be read this time: a share that
// stopped answering must not hold the window. The reading goes on; a later refresh takes its
// answer.
inline constexpr std::chrono::milliseconds ReadAheadPatience{5000};

} // namespace platform
