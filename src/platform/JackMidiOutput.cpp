#include "JackMidiOutput.h"

#include "DeviceLog.h"
#include "MidiByteOutput.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

constexpr size_t RingSize = 1 << 20; // about 150,000 short messages, or sixteen of 64 KiB
constexpr auto ReportInterval = 1s;  // drops go to the log at most this often
constexpr auto DrainLimit = 2s;      // how long a close waits for queued messages to go out

using TLength = uint32_t; // every message in the ring follows its length and the time it was sent

struct TRingFreer {
    void operator()(jack_ringbuffer_t* Ring) const { jack_ringbuffer_free(Ring); }
};

struct TOpenFailed {};

class TJackMidiOutput : public TMidiByteOutput, private TJackCycleUser {
public:
    TJackMidiOutput(std::shared_ptr<TJackClient> Client, const std::string& Role, const std::string& TargetPort,
        TMidiNotify Notify, uintptr_t Instance)
        : FTarget(TargetPort), FNotify(Notify), FInstance(Instance), FRing(jack_ringbuffer_create(RingSize)),
          FClient(std::move(Client))
    {
        if (!FRing)
            throw TOpenFailed();
        FPort = FClient->Register(Role, JackPortIsOutput);
        if (FPort == nullptr)
            throw TOpenFailed();
        if (!FClient->Attach(*this)) {
            FClient->Unregister(FPort);
            throw TOpenFailed();
        }
        if (!FClient->Connect(*FPort, TargetPort)) {
            Close();
            throw TOpenFailed();
        }
        FNotify(mnOutputOpen, FInstance, 0, 0);
    }

    ~TJackMidiOutput() override
    {
        Drain();
        Close();
        FNextReport = {};
        ReportDrops();
        FNotify(mnOutputClose, FInstance, 0, 0);
    }

    // Done once the bytes are in the ring; failed when they do not fit.
    void LongMessage(TMidiBuffer& Buffer) override
    {
        const bool Sent = Buffer.Length == 0 || SendBytes(Buffer.Data, Buffer.Length);
        Buffer.Flags.fetch_or(Sent ? mbDone : mbDone | mbFailed);
        FNotify(mnOutputDone, FInstance, reinterpret_cast<uintptr_t>(&Buffer), 0);
    }

    TDeviceLink Link() const override { return FClient->Link(*FPort); }

protected:
    bool SendBytes(const uint8_t* Bytes, size_t Count) override
    {
        const bool Queued = Queue(Bytes, Count);
        if (!Queued)
            ++FDropped;
        ReportDrops();
        return Queued;
    }

private:
    void Close()
    {
        FClient->Detach(*this);
        FClient->Unregister(FPort);
    }

    // Senders hold the lock only while they copy: the ring takes one writer at a time.
    bool Queue(const uint8_t* Bytes, size_t Count)
    {
        const auto Length = static_cast<TLength>(Count);
        const std::lock_guard<std::mutex> Guard(FSendLock);
        if (FClient->ServerGone() || jack_ringbuffer_write_space(FRing.get()) < sizeof Length + sizeof(jack_time_t) + Count)
            return false;
        const jack_time_t SentAt = jack_get_time(); // taken under the lock, so the ring stays in time order
        jack_ringbuffer_write(FRing.get(), reinterpret_cast<const char*>(&Length), sizeof Length);
        jack_ringbuffer_write(FRing.get(), reinterpret_cast<const char*>(&SentAt), sizeof SentAt);
        jack_ringbuffer_write(FRing.get(), reinterpret_cast<const char*>(Bytes), Count);
        return true;
    }

    // The log is reached only from threads that may wait, and not more often than the interval.
    void ReportDrops()
    {
        if (FDropped.load() == 0 || InDeviceCallback())
            return;
        const std::unique_lock<std::mutex> Guard(FReportLock, std::try_to_lock);
        const TClock::time_point Now = TClock::now();
        if (!Guard || Now < FNextReport)
            return;
        FNextReport = Now + ReportInterval;
        const uint64_t Dropped = FDropped.exchange(0);
        DeviceLog("MIDI output " + FTarget + ": " + std::to_string(Dropped) + (Dropped == 1 ? " message" : " messages") +
            " dropped, " + (FClient->ServerGone() ? "the JACK server has shut down" : "the output buffer was full"));
    }

    // Queued messages go out before the client closes, a port's last All Notes Off among them.
    void Drain()
    {
        const TClock::time_point Deadline = TClock::now() + DrainLimit;
        while (!FClient->ServerGone() && jack_ringbuffer_read_space(FRing.get()) > 0 && TClock::now() < Deadline)
            std::this_thread::sleep_for(1ms);
    }

    // Moves queued messages into this cycle's port buffer. A message that would fit in an
    // empty buffer waits for the next cycle rather than be split; a longer one goes out in
    // consecutive pieces, one a cycle, which receivers join into one system-exclusive message.
    void Cycle(jack_nframes_t Frames) override
    {
        void* Buffer = FPort->Buffer(Frames);
        jack_midi_clear_buffer(Buffer);
        const size_t EmptyRoom = jack_midi_max_event_size(Buffer);
        jack_nframes_t CycleFrames = 0;
        jack_time_t CycleStart = 0, NextCycle = 0;
        float PeriodUs = 0;
        const bool Timed = jack_get_cycle_times(FClient->Handle(), &CycleFrames, &CycleStart, &NextCycle, &PeriodUs) == 0;
        jack_nframes_t Frame = 0; // events of a cycle must not go back in time
        while (FUnsent > 0 || NextMessage()) {
            if (Timed && FUnsent == FLength) {
                const uint32_t Scheduled = ScheduledFrame(FSentAt, CycleStart, NextCycle, Frames);
                if (Scheduled >= Frames)
                    return; // its time is in a later cycle
                Frame = std::max<jack_nframes_t>(Frame, Scheduled);
            }
            const size_t Room = jack_midi_max_event_size(Buffer);
            if (FUnsent > Room && FUnsent == FLength && FUnsent <= EmptyRoom)
                return;
            const size_t Piece = std::min<size_t>(FUnsent, Room);
            jack_midi_data_t* Event = Piece > 0 ? jack_midi_event_reserve(Buffer, Frame, Piece) : nullptr;
            if (Event == nullptr)
                return;
            jack_ringbuffer_read(FRing.get(), reinterpret_cast<char*>(Event), Piece);
            FUnsent -= static_cast<TLength>(Piece);
            if (FUnsent > 0)
                return;
        }
    }

    // Takes the next message's length from the ring once all its bytes are there.
    bool NextMessage()
    {
        struct {
            TLength Length;
            jack_time_t SentAt;
        } Head;
        constexpr size_t HeadSize = sizeof Head.Length + sizeof Head.SentAt;
        const size_t Available = jack_ringbuffer_read_space(FRing.get());
        if (Available < HeadSize)
            return false;
        jack_ringbuffer_peek(FRing.get(), reinterpret_cast<char*>(&Head.Length), sizeof Head.Length);
        if (Available < HeadSize + Head.Length)
            return false;
        jack_ringbuffer_read_advance(FRing.get(), sizeof Head.Length);
        jack_ringbuffer_read(FRing.get(), reinterpret_cast<char*>(&Head.SentAt), sizeof Head.SentAt);
        FLength = FUnsent = Head.Length;
        FSentAt = Head.SentAt;
        return true;
    }

    const std::string FTarget;
    const TMidiNotify FNotify;
    const uintptr_t FInstance;
    std::mutex FSendLock;
    std::mutex FReportLock;
    TClock::time_point FNextReport;
    std::atomic<uint64_t> FDropped{0};
    TLength FLength = 0; // the message being written by the process callback, and what is left of it
    TLength FUnsent = 0;
    jack_time_t FSentAt = 0;
    TJackPort* FPort = nullptr;
    std::unique_ptr<jack_ringbuffer_t, TRingFreer> FRing;
    std::shared_ptr<TJackClient> FClient;
};

} // namespace

uint32_t ScheduledFrame(uint64_t SentUs, uint64_t CycleStartUs, uint64_t NextCycleUs, uint32_t Frames)
{
    const uint64_t Period = NextCycleUs > CycleStartUs ? NextCycleUs - CycleStartUs : 0;
    const uint64_t Due = SentUs + Period;
    if (Period == 0 || Due <= CycleStartUs)
        return 0; // late already: at once
    return static_cast<uint32_t>(std::min<uint64_t>((Due - CycleStartUs) * Frames / Period, UINT32_MAX));
}

std::unique_ptr<TMidiOutputDevice> OpenJackMidiOutput(std::shared_ptr<TJackClient> Client, const std::string& Role,
    const std::string& TargetPort, TMidiNotify Notify, uintptr_t Instance)
{
    try {
        return std::make_unique<TJackMidiOutput>(std::move(Client), Role, TargetPort, Notify, Instance);
    } catch (const TOpenFailed&) {
        return nullptr;
    }
}
