// Waiting in a test for what another thread or process brings about: Done is asked
// again every few milliseconds until it holds or Limit has passed, a limit generous
// for a loaded machine (a hang guard, not a measure of speed).
#pragma once

#include <chrono>
#include <functional>
#include <thread>

// False when Done never held within Limit.
inline bool Eventually(const std::function<bool()>& Done, std::chrono::milliseconds Limit = std::chrono::seconds(20))
{
    const auto Deadline = std::chrono::steady_clock::now() + Limit;
    while (!Done()) {
        if (std::chrono::steady_clock::now() > Deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
