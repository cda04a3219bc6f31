#include "MidiInputRelay.h"

#include "DeviceLog.h"

#include <cstring>
#include <pthread.h>
#include <sched.h>

namespace {

using namespace std::chrono_literals;

// Each message in the ring follows its length, at a position aligned for it; a
// message that does not fit before the ring's end starts again at its beginning,
// and this length, where it would have stood, sends the reader there.
using TLength = uint32_t;
constexpr TLength WrapMark = UINT32_MAX;
constexpr auto ReportInterval = 1s; // drops go to the log at most this often

// Real-time scheduling at the lowest priority, below JACK's own threads, where the
// system allows it; normal scheduling otherwise. A thread that holds a lock the
// delivery waits for (a port's, say) then hands it over as soon as it lets go,
// rather than taking it again and again while live input waits.
void RaiseToRealTime()
{
    sched_param Param{};
    Param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &Param);
}

constexpr size_t RecordBytes(size_t Count)
{
    const size_t Bytes = sizeof(TLength) + Count;
    return (Bytes + alignof(TLength) - 1) / alignof(TLength) * alignof(TLength);
}

} // namespace

// The ring is cleared here, so that its pages are the process's before the
// real-time thread first writes to them.
TMidiInputRelay::TMidiInputRelay(std::string Source, TDeliver Deliver)
    : FSource(std::move(Source)), FDeliver(std::move(Deliver)), FRing(new uint8_t[RingBytes]())
{
    FThread = std::thread(&TMidiInputRelay::Run, this);
}

TMidiInputRelay::~TMidiInputRelay()
{
    FEnding.store(true);
    Wake();
    FThread.join();
}

bool TMidiInputRelay::Push(const uint8_t* Bytes, size_t Count)
{
    if (Count == 0)
        return true;
    const bool Continuation = Bytes[0] < 0x80;
    if (Bytes[0] < 0xF8 && !Continuation)
        FDroppingSysex = false; // a new message, not a real-time one, ends any system-exclusive one
    if (!(Continuation && FDroppingSysex) && Queue(Bytes, Count))
        return true;
    FDropped.fetch_add(1, std::memory_order_relaxed);
    FDroppingSysex = (Bytes[0] == 0xF0 || Continuation) && Bytes[Count - 1] != 0xF7;
    return false;
}

bool TMidiInputRelay::Queue(const uint8_t* Bytes, size_t Count)
{
    const size_t Record = RecordBytes(Count);
    size_t Written = FWritten.load(std::memory_order_relaxed);
    const size_t Free = RingBytes - (Written - FRead.load(std::memory_order_acquire));
    size_t At = Written % RingBytes;
    const size_t ToEnd = RingBytes - At;
    if ((Record <= ToEnd ? Record : ToEnd + Record) > Free)
        return false;
    if (Record > ToEnd) {
        std::memcpy(&FRing[At], &WrapMark, sizeof WrapMark);
        Written += ToEnd;
        At = 0;
    }
    const auto Length = static_cast<TLength>(Count);
    std::memcpy(&FRing[At], &Length, sizeof Length);
    std::memcpy(&FRing[At + sizeof Length], Bytes, Count);
    FWritten.store(Written + Record, std::memory_order_release);
    return true;
}

void TMidiInputRelay::Run()
{
    RaiseToRealTime();
    for (;;) {
        FWake.acquire();
        const bool Ending = FEnding.load();
        DeliverQueued();
        ReportDrops(Ending);
        if (Ending)
            return;
    }
}

// Each message is delivered where it stands in the ring; its room goes back to the
// receiving side once the delivery has returned.
void TMidiInputRelay::DeliverQueued()
{
    size_t Read = FRead.load(std::memory_order_relaxed);
    const size_t Written = FWritten.load(std::memory_order_acquire);
    while (Read != Written) {
        const size_t At = Read % RingBytes;
        TLength Length;
        std::memcpy(&Length, &FRing[At], sizeof Length);
        if (Length == WrapMark) {
            Read += RingBytes - At;
            continue;
        }
        FDeliver(&FRing[At + sizeof Length], Length);
        Read += RecordBytes(Length);
        FRead.store(Read, std::memory_order_release);
    }
    FRead.store(Read, std::memory_order_release);
}

void TMidiInputRelay::ReportDrops(bool Closing)
{
    const auto Now = std::chrono::steady_clock::now();
    if (FDropped.load() == 0 || (!Closing && Now < FNextReport))
        return;
    FNextReport = Now + ReportInterval;
    const uint64_t Dropped = FDropped.exchange(0);
    DeviceLog("MIDI input " + FSource + ": " + std::to_string(Dropped) + (Dropped == 1 ? " message" : " messages") +
        " dropped, their delivery fell behind");
}
