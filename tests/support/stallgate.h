// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

// A read that does not answer until the test lets it: held shares without a file system.
// Shared by pointer, since a held thread may outlive the object that started it.
class StallGate
{
  public:
    static std::shared_ptr<StallGate> Make() { return std::make_shared<StallGate>(); }

    // Blocks the calling thread until Open.
    void Hold()
    {
        std::unique_lock lock(m_mutex);
        ++m_held;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    void Open()
    {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    int Held() const
    {
        const std::lock_guard lock(m_mutex);
        return m_held;
    }
    // Whether some thread reached Hold within the time.
    bool WaitHeld(std::chrono::milliseconds within)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, within, [this] { return m_held > 0; });
    }

  private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_held = 0;
    bool m_open = false;
};
