#include "DeviceLog.h"

#include "RealTimeLines.h"

#include <atomic>
#include <mutex>
#include <semaphore>
#include <thread>

namespace {

std::mutex SinkLock;
TDeviceLogSink Sink;
thread_local bool InCallback = false;

TRealTimeLines RealTimeLines;
std::atomic<uint64_t> LostLines{0};
std::counting_semaphore<> LinesWaiting{0};

// The thread that hands the real-time threads' lines to the sink, while one is installed.
class TLineRelay {
public:
    ~TLineRelay() { Stop(); }

    // Lines left from a time without a sink are dropped, as that sink would have dropped them.
    void Start()
    {
        std::string Line;
        while (RealTimeLines.Pop(Line)) {
        }
        while (LinesWaiting.try_acquire()) {
        }
        LostLines.store(0);
        FEnding.store(false);
        FThread = std::thread(&TLineRelay::Run, this);
    }

    // Hands on what is queued, then ends the thread.
    void Stop()
    {
        if (!FThread.joinable())
            return;
        FEnding.store(true);
        LinesWaiting.release();
        FThread.join();
    }

private:
    void Run()
    {
        std::string Line, Previous;
        for (;;) {
            LinesWaiting.acquire();
            const bool Ending = FEnding.load();
            while (RealTimeLines.Pop(Line)) {
                if (Line != Previous)
                    DeviceLog(Line);
                Previous.swap(Line);
            }
            if (const uint64_t Lost = LostLines.exchange(0))
                DeviceLog(std::to_string(Lost) + (Lost == 1 ? " line" : " lines") + " of real-time threads lost: too many at once");
            if (Ending)
                return;
        }
    }

    std::atomic<bool> FEnding{false};
    std::thread FThread;
};

TLineRelay LineRelay; // after what it uses, so that it ends before them at the exit

} // namespace

void SetDeviceLogSink(TDeviceLogSink Value)
{
    LineRelay.Stop();
    const bool Installed = static_cast<bool>(Value);
    {
        std::lock_guard<std::mutex> Guard(SinkLock);
        Sink = std::move(Value);
    }
    if (Installed)
        LineRelay.Start();
}

// The sink runs under the lock, so that it cannot be replaced (and what it refers to
// be destroyed) while a line is on its way.
void DeviceLog(const std::string& Line)
{
    std::lock_guard<std::mutex> Guard(SinkLock);
    if (Sink)
        Sink(Line);
}

void DeviceLogFromRealTime(const char* Source, const char* Text)
{
    if (!RealTimeLines.Push({Source, ": ", Text}))
        LostLines.fetch_add(1, std::memory_order_relaxed);
    LinesWaiting.release();
}

TDeviceCallbackScope::TDeviceCallbackScope() : FOuter(InCallback) { InCallback = true; }

TDeviceCallbackScope::~TDeviceCallbackScope() { InCallback = FOuter; }

bool InDeviceCallback() { return InCallback; }
