// A guard for tests of faults that deadlock: a stuck thread cannot be freed from
// outside, so a test that would hang ends the test program with a failure.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>

inline void RunWithHangGuard(const char* What, std::function<void()> Action,
    std::chrono::seconds Limit = std::chrono::seconds(10))
{
    auto Finished = std::async(std::launch::async, std::move(Action));
    if (Finished.wait_for(Limit) == std::future_status::ready) {
        Finished.get();
        return;
    }
    std::fprintf(stderr, "%s did not return within %lld s: deadlocked\n", What, static_cast<long long>(Limit.count()));
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}
