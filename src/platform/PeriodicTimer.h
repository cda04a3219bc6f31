// The sequencer's timer thread, its monotonic clock and its scheduling.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

// Nanoseconds of the monotonic clock; only differences mean anything.
int64_t MonotonicNanoseconds();

// The smallest interval the timer keeps, in ms.
constexpr int32_t MinimumTimerPeriod = 1;

// Runs a step on a thread of its own. Each step says when it wants to run next
// (a monotonic time in ns, or NoWish); the timer wakes then, but never later
// than the next tick of its Interval grid, so the longest sleep is Interval.
// A step that has nothing to do until someone wakes it (a paused song) says
// UntilWoken, and the thread sleeps until Wake, Start, Stop or a new interval.
// Grid ticks that have already passed are skipped, not queued. Stop, Start and
// a change of interval wake the thread at once; none of them waits for it, so
// they may be called while holding a lock that the step takes, and from inside
// a step (a Start there re-arms the running thread).
class TPeriodicTimer {
public:
    using TStep = std::function<int64_t()>;
    static constexpr int64_t NoWish = std::numeric_limits<int64_t>::max();
    static constexpr int64_t UntilWoken = std::numeric_limits<int64_t>::min();

    TPeriodicTimer() = default;
    ~TPeriodicTimer();
    TPeriodicTimer(const TPeriodicTimer&) = delete;
    TPeriodicTimer& operator=(const TPeriodicTimer&) = delete;

    // Arms the timer; the first step runs at once. False when the thread cannot
    // be started. RealTime asks for real-time scheduling of the timer thread and
    // carries on silently without it.
    bool Start(int32_t IntervalMs, bool RealTime, TStep Step);
    void Stop();
    void SetInterval(int32_t IntervalMs);
    // Runs the next step at once, when armed: its wish may have changed.
    void Wake();
    bool Running() const;
    // Without a thread: Start only arms, and whoever owns the step runs it by hand.
    void SetManual(bool Value) { FManual = Value; }
    // Stops and waits for the thread to end; from the timer thread itself it
    // lets the thread go instead.
    void Shutdown();

private:
    struct TArming {
        int64_t IntervalNs = 0;
        bool RealTime = false;
        uint64_t Generation = 0;
    };
    void Run();
    void SleepUntil(std::unique_lock<std::mutex>& Guard, int64_t DeadlineNs, uint64_t Generation);
    static int32_t ValidInterval(int32_t IntervalMs);

    mutable std::mutex FLock; // guards every field below
    std::condition_variable FWake;
    std::shared_ptr<const TStep> FStep; // a step that runs keeps its own copy
    TArming FArming;
    bool FArmed = false;
    bool FThreadLive = false; // the thread is inside its loop and will see a new arming
    bool FManual = false;
    std::thread FThread;
    std::thread::id FThreadId;
};
