/*
 * Runs the timer's step on one thread that sleeps on a condition variable until the earlier of the
 * step's wish and the next tick of the interval grid. Start, Stop, SetInterval and Wake change the
 * shared arming under FLock and notify; the thread notices a new arming through its Generation
 * counter, which restarts the grid and runs a step at once. The step is called with the lock
 * released, through a shared copy, so callers may replace it or stop the timer while it runs.
 */
#include "PeriodicTimer.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <system_error>

namespace {

constexpr int64_t NsPerMs = 1000000;

// Real-time scheduling for the calling thread only, where the system allows it;
// normal scheduling otherwise.
void ApplyScheduling(bool RealTime)
{
    sched_param Param{};
    // The middle of the FIFO priority range; normal scheduling takes priority 0.
    Param.sched_priority = RealTime ? (sched_get_priority_min(SCHED_FIFO) + sched_get_priority_max(SCHED_FIFO)) / 2 : 0;
    ::pthread_setschedparam(::pthread_self(), RealTime ? SCHED_FIFO : SCHED_OTHER, &Param);
}

// The grid tick after Now, keeping to the grid that started at Tick.
int64_t NextGridTick(int64_t Tick, int64_t Now, int64_t Interval)
{
    // Passed ticks are skipped: with Tick 100, Interval 10 and Now 125, (25 / 10 + 1) * 10 gives
    // 130; Now exactly 120 gives 130 too.
    return Now < Tick ? Tick : Tick + ((Now - Tick) / Interval + 1) * Interval;
}

} // namespace

int64_t MonotonicNanoseconds()
{
    timespec Now;
    ::clock_gettime(CLOCK_MONOTONIC, &Now);
    return static_cast<int64_t>(Now.tv_sec) * 1000000000 + Now.tv_nsec;
}

TPeriodicTimer::~TPeriodicTimer() { Shutdown(); }

int32_t TPeriodicTimer::ValidInterval(int32_t IntervalMs) { return std::max(IntervalMs, MinimumTimerPeriod); }

bool TPeriodicTimer::Start(int32_t IntervalMs, bool RealTime, TStep Step)
{
    std::lock_guard<std::mutex> Guard(FLock);
    FStep = std::make_shared<const TStep>(std::move(Step));
    // A new generation makes a running thread start over with this interval and step at once.
    FArming = {ValidInterval(IntervalMs) * NsPerMs, RealTime, FArming.Generation + 1};
    FArmed = true;
    // In manual mode or with a live thread nothing is started and notifying is enough, which is
    // why a Start from inside a step never waits.
    if (FManual || FThreadLive) {
        FWake.notify_all();
        return true;
    }
    // A thread that has left its loop needs nothing more from us.
    if (FThread.joinable())
        FThread.join();
    try {
        FThread = std::thread(&TPeriodicTimer::Run, this);
    } catch (const std::system_error&) {
        FArmed = false;
        return false;
    }
    FThreadLive = true;
    return true;
}

void TPeriodicTimer::Stop()
{
    std::lock_guard<std::mutex> Guard(FLock);
    FArmed = false;
    FWake.notify_all();
}

void TPeriodicTimer::SetInterval(int32_t IntervalMs)
{
    std::lock_guard<std::mutex> Guard(FLock);
    const int64_t Interval = ValidInterval(IntervalMs) * NsPerMs;
    if (Interval == FArming.IntervalNs)
        return;
    FArming.IntervalNs = Interval;
    ++FArming.Generation;
    FWake.notify_all();
}

void TPeriodicTimer::Wake()
{
    std::lock_guard<std::mutex> Guard(FLock);
    if (!FArmed)
        return;
    ++FArming.Generation;
    FWake.notify_all();
}

bool TPeriodicTimer::Running() const
{
    std::lock_guard<std::mutex> Guard(FLock);
    return FArmed;
}

void TPeriodicTimer::Shutdown()
{
    std::thread Ending;
    {
        std::lock_guard<std::mutex> Guard(FLock);
        FArmed = false;
        FWake.notify_all();
        // From inside a step a join would wait on itself; the detached thread leaves its loop once
        // the step returns, since FArmed is now false.
        if (FThreadId == std::this_thread::get_id()) {
            FThread.detach(); // a step cannot wait for its own thread
            return;
        }
        Ending = std::move(FThread);
    }
    if (Ending.joinable())
        Ending.join();
}

void TPeriodicTimer::SleepUntil(std::unique_lock<std::mutex>& Guard, int64_t DeadlineNs, uint64_t Generation)
{
    const auto Woken = [&] { return !FArmed || FArming.Generation != Generation; };
    // The largest time stands for no deadline, which Run asks for only when the step said
    // UntilWoken.
    if (DeadlineNs == NoWish) {
        FWake.wait(Guard, Woken);
        return;
    }
    const std::chrono::steady_clock::time_point Deadline{std::chrono::nanoseconds(DeadlineNs)};
    FWake.wait_until(Guard, Deadline, Woken);
}

void TPeriodicTimer::Run()
{
    std::unique_lock<std::mutex> Guard(FLock);
    FThreadId = std::this_thread::get_id();
    ::prctl(PR_SET_TIMERSLACK, 1UL); // wake when asked, not up to 50 µs later
    // One less than the current generation, so the first pass takes the arming, sets the
    // scheduling and steps at once.
    uint64_t Generation = FArming.Generation - 1;
    bool RealTime = false;
    int64_t GridTick = 0;
    int64_t Wish = NoWish;
    while (FArmed) {
        if (FArming.Generation != Generation) { // armed anew or a new interval: step at once
            Generation = FArming.Generation;
            if (FArming.RealTime != RealTime)
                ApplyScheduling(RealTime = FArming.RealTime);
            Wish = MonotonicNanoseconds();
            GridTick = Wish + FArming.IntervalNs;
        }
        // A wish of NoWish falls back to the grid tick, so no sleep lasts longer than one
        // interval.
        const int64_t Deadline = Wish == UntilWoken ? NoWish : std::min(Wish, GridTick);
        SleepUntil(Guard, Deadline, Generation);
        // Steps only once the deadline has passed on the monotonic clock; otherwise the loop goes
        // round and sleeps toward the same deadline, or starts over on a new arming.
        if (!FArmed || FArming.Generation != Generation || MonotonicNanoseconds() < Deadline)
            continue;
        const std::shared_ptr<const TStep> Step = FStep;
        Guard.unlock();
        Wish = (*Step)();
        const int64_t AfterStep = MonotonicNanoseconds();
        Guard.lock();
        // The grid advances from the time after the step, so a step that overruns skips ticks
        // rather than running late ones back to back.
        GridTick = NextGridTick(GridTick, AfterStep, FArming.IntervalNs);
    }
    // Cleared under the lock as the thread leaves, so the next Start joins it and starts a fresh
    // thread.
    FThreadLive = false;
    FThreadId = {};
}
