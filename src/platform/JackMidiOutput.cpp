#include "JackMidiOutput.h"

#include "DeviceLog.h"
#include "MidiByteOutput.h"
#include "PeriodicTimer.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

constexpr size_t RingSize = 1 << 20; // about 150,000 short messages, or sixteen of 64 KiB
constexpr auto ReportInterval = 1s;  // drops go to the log at most this often
constexpr auto DrainLimit = 2s;      // how long a close waits for queued messages to go out
// The process cycles a close lets run after the last queued message was written: a receiver
// that is also our MIDI In closes a loop in JACK's graph and reads the port a cycle late.
constexpr uint64_t DeliveryCycles = 3;

using TLength = uint32_t; // every message in the ring follows its length and the time it was sent

// A short message handed ahead with the monotonic time it is due at, which orders the
// messages waiting (so that those due at one time keep the order they were handed in,
// whatever the reading of the two clocks gave each), and the JACK time (µs) it was read as.
struct TStamped {
    int64_t DueNs;
    jack_time_t DueUs;
    uint8_t Bytes[3];
    uint8_t Length;
};
constexpr size_t StampedRingSize = 1 << 18; // 16,384 messages handed ahead
// The process thread holds at most this many messages handed ahead, sorted by time:
// the sequencer hands tracks one after another, not in order of time across them.
constexpr size_t WaitingCapacity = 4096;

// A withdrawal packs the count of messages handed ahead before it (high 48 bits) with
// the channels whose Note Ons among them are withdrawn (low 16 bits).
constexpr int WithdrawalShift = 16;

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
        if (!FRing || !FStampedRing)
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

    // Goes out at the frame of DueNs; one already past goes out at the start of the next cycle.
    void ShortMessageAt(uint32_t Message, int64_t DueNs) override
    {
        const TStamped Stamped{0, 0, {static_cast<uint8_t>(Message), static_cast<uint8_t>(Message >> 8),
                                      static_cast<uint8_t>(Message >> 16)},
            static_cast<uint8_t>(ShortMessageLength(static_cast<uint8_t>(Message)))};
        if ((Stamped.Bytes[0] & 0x80) == 0)
            return;
        const bool Queued = QueueStamped(Stamped, DueNs);
        if (!Queued)
            ++FDropped;
        ReportDrops();
    }

    // The Note Ons handed ahead, due after NowNs and still waiting for their cycle are
    // dropped as the process thread reaches them.
    void WithdrawAhead(uint16_t Channels, int64_t NowNs) override
    {
        const std::lock_guard<std::mutex> Guard(FSendLock);
        const uint64_t Last = FWithdrawal.load();
        // A withdrawal some of whose messages still wait keeps its channels.
        const uint16_t StillWaiting = (Last >> WithdrawalShift) > FOldestWaiting.load() ? static_cast<uint16_t>(Last) : 0;
        FWithdrawnAfterNs.store(NowNs);
        FWithdrawal.store(FStampedQueued.load() << WithdrawalShift | static_cast<uint16_t>(StillWaiting | Channels));
    }

    int64_t LeadNs() const override
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(FClient->CyclePeriod()).count();
    }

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

    bool QueueStamped(TStamped Stamped, int64_t DueNs)
    {
        const std::lock_guard<std::mutex> Guard(FSendLock);
        if (FClient->ServerGone() || jack_ringbuffer_write_space(FStampedRing.get()) < sizeof Stamped)
            return false;
        Stamped.DueNs = DueNs;
        Stamped.DueUs = JackTimeOf(DueNs);
        jack_ringbuffer_write(FStampedRing.get(), reinterpret_cast<const char*>(&Stamped), sizeof Stamped);
        FStampedQueued.store(FStampedQueued.load() + 1);
        return true;
    }

    // JACK's clock may not be the monotonic one: the distance from now carries over.
    static jack_time_t JackTimeOf(int64_t MonotonicNs)
    {
        return static_cast<jack_time_t>(std::max<int64_t>((MonotonicNs + JackClockOffsetNs() + 500) / 1000, 0));
    }

    // JACK's time less the monotonic one, in ns, read between two monotonic readings: of a
    // few tries the one least spread, so that a thread preempted between them does not
    // shift the messages by the time it waited.
    static int64_t JackClockOffsetNs()
    {
        int64_t Offset = 0, Spread = INT64_MAX;
        for (int Try = 0; Try < 4 && Spread > 2000; ++Try) {
            const int64_t Before = MonotonicNanoseconds();
            const auto JackNs = static_cast<int64_t>(jack_get_time()) * 1000;
            const int64_t After = MonotonicNanoseconds();
            if (After - Before < Spread) {
                Spread = After - Before;
                Offset = JackNs - (Before + After) / 2;
            }
        }
        return Offset;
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

    // Queued messages go out before the client closes, a port's last All Notes Off among
    // them, and the port stays until its receivers have read them.
    void Drain()
    {
        const TClock::time_point Deadline = TClock::now() + DrainLimit;
        const auto Waiting = [this] {
            return jack_ringbuffer_read_space(FRing.get()) > 0 || FOldestWaiting.load() < FStampedQueued.load();
        };
        const auto WaitWhile = [&](const auto& Condition) {
            while (!FClient->ServerGone() && Condition() && TClock::now() < Deadline)
                std::this_thread::sleep_for(1ms);
        };
        WaitWhile(Waiting);
        const uint64_t Written = FCyclesRun.load() + DeliveryCycles;
        WaitWhile([&] { return FCyclesRun.load() < Written; });
    }

    // Moves queued messages into this cycle's port buffer. A message that would fit in an
    // empty buffer waits for the next cycle rather than be split; a longer one goes out in
    // consecutive pieces, one a cycle, which receivers join into one system-exclusive message.
    void Cycle(jack_nframes_t Frames) override
    {
        void* Buffer = FPort->Buffer(Frames);
        jack_midi_clear_buffer(Buffer);
        TakeStamped();
        jack_nframes_t CycleFrames = 0;
        float PeriodUs = 0;
        FCycleTimed = jack_get_cycle_times(FClient->Handle(), &CycleFrames, &FCycleStartUs, &FCycleEndUs, &PeriodUs) == 0
            && FCycleEndUs > FCycleStartUs;
        FCycleFrames = Frames;
        jack_nframes_t Frame = 0; // events of a cycle must not go back in time
        WriteQueued(Buffer, Frames, Frame);
        WriteStamped(Buffer, Frames, Frame);
        PublishOldestWaiting();
        FCyclesRun.store(FCyclesRun.load() + 1);
    }

    // The messages sent at once, each at the frame one period (the lead of the messages
    // handed ahead) after it was sent, and before each of them the messages handed ahead
    // that are due earlier; on the cycle's times as Cycle read them.
    void WriteQueued(void* Buffer, jack_nframes_t Frames, jack_nframes_t& Frame)
    {
        const size_t EmptyRoom = jack_midi_max_event_size(Buffer);
        const jack_nframes_t Rate = jack_get_sample_rate(FClient->Handle());
        const uint64_t LeadUs = Rate > 0 ? uint64_t{Frames} * 1000000 / Rate : 0;
        while (FUnsent > 0 || NextMessage()) {
            if (FCycleTimed && FUnsent == FLength) {
                const uint32_t Scheduled = ScheduledFrame(FSentAt, LeadUs, FCycleStartUs, FCycleEndUs, Frames);
                if (Scheduled >= Frames)
                    return; // its time is in a later cycle
                Frame = std::max<jack_nframes_t>(Frame, Scheduled);
            }
            WriteStamped(Buffer, Frame, Frame);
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

    // Moves the messages handed ahead from their ring among those waiting, in order of
    // their time (and of their handing, at one time).
    void TakeStamped()
    {
        TStamped Stamped;
        while (FWaitingCount < WaitingCapacity && jack_ringbuffer_read_space(FStampedRing.get()) >= sizeof Stamped) {
            jack_ringbuffer_read(FStampedRing.get(), reinterpret_cast<char*>(&Stamped), sizeof Stamped);
            size_t At = FWaitingCount;
            for (; At > 0 && FWaiting[At - 1].Message.DueNs > Stamped.DueNs; --At)
                FWaiting[At] = FWaiting[At - 1];
            FWaiting[At] = {Stamped, FStampedTaken++};
            ++FWaitingCount;
        }
    }

    // Writes the waiting messages due before frame Until of this cycle; a withdrawn Note On is dropped.
    void WriteStamped(void* Buffer, jack_nframes_t Until, jack_nframes_t& Frame)
    {
        size_t Done = 0;
        for (; Done < FWaitingCount; ++Done) {
            const TWaiting& Waiting = FWaiting[Done];
            if (Withdrawn(Waiting))
                continue;
            const jack_nframes_t Due = FrameOf(Waiting.Message.DueUs);
            if (Due >= Until)
                break;
            Frame = std::max(Frame, Due);
            if (jack_midi_event_write(Buffer, Frame, Waiting.Message.Bytes, Waiting.Message.Length) != 0)
                break; // the buffer is full: the next cycle
        }
        std::copy(FWaiting.begin() + static_cast<ptrdiff_t>(Done), FWaiting.begin() + static_cast<ptrdiff_t>(FWaitingCount),
            FWaiting.begin());
        FWaitingCount -= Done;
    }

    // The frame of this cycle at JACK time DueUs, 0 when it is past, the cycle's length or
    // more when it is in a later cycle: between the times JACK gives this cycle's start and
    // the next one's, as a client reading the frames' times sees them (not extrapolated
    // further, where JACK's estimate of the period would move it).
    jack_nframes_t FrameOf(jack_time_t DueUs) const
    {
        if (!FCycleTimed || DueUs <= FCycleStartUs)
            return 0;
        const uint64_t Frame = (DueUs - FCycleStartUs) * FCycleFrames / (FCycleEndUs - FCycleStartUs);
        return static_cast<jack_nframes_t>(std::min<uint64_t>(Frame, UINT32_MAX));
    }

    struct TWaiting {
        TStamped Message;
        uint64_t Number; // its place among the messages handed ahead
    };

    bool Withdrawn(const TWaiting& Waiting) const
    {
        const uint8_t Status = Waiting.Message.Bytes[0];
        if ((Status & 0xF0) != 0x90 || Waiting.Message.Bytes[2] == 0)
            return false;
        const uint64_t Withdrawal = FWithdrawal.load();
        return Waiting.Number < (Withdrawal >> WithdrawalShift) && ((Withdrawal >> (Status & 0x0F)) & 1) != 0
            && Waiting.Message.DueNs > FWithdrawnAfterNs.load();
    }

    // The number of the first message handed ahead that is neither written nor dropped.
    void PublishOldestWaiting()
    {
        uint64_t Oldest = FStampedTaken;
        for (size_t I = 0; I < FWaitingCount; ++I)
            Oldest = std::min(Oldest, FWaiting[I].Number);
        FOldestWaiting.store(Oldest);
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
    std::unique_ptr<jack_ringbuffer_t, TRingFreer> FStampedRing{jack_ringbuffer_create(StampedRingSize)};
    std::atomic<uint64_t> FStampedQueued{0}; // written under the send lock
    std::atomic<uint64_t> FWithdrawal{0};
    std::atomic<int64_t> FWithdrawnAfterNs{0}; // stored before FWithdrawal, read after it
    std::atomic<uint64_t> FOldestWaiting{0}; // published by the process thread
    std::atomic<uint64_t> FCyclesRun{0};     // counted by the process thread

    // The process thread's own: the messages handed ahead it has taken and not written.
    std::array<TWaiting, WaitingCapacity> FWaiting{};
    size_t FWaitingCount = 0;
    uint64_t FStampedTaken = 0;
    bool FCycleTimed = false; // this cycle's times, read at its start
    jack_time_t FCycleStartUs = 0, FCycleEndUs = 0;
    jack_nframes_t FCycleFrames = 0;
    std::shared_ptr<TJackClient> FClient;
};

} // namespace

uint32_t ScheduledFrame(uint64_t SentUs, uint64_t LeadUs, uint64_t CycleStartUs, uint64_t NextCycleUs, uint32_t Frames)
{
    const uint64_t Period = NextCycleUs > CycleStartUs ? NextCycleUs - CycleStartUs : 0;
    const uint64_t Due = SentUs + LeadUs;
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
