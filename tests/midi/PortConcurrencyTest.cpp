// Ports entered from several threads at once, as the timer, the input and the
// main thread do: the books stay exact, every Note On gets its Note Off, and a
// stop returns even when live input floods a full output.
#include "cmpMidiInput.h"
#include "cmpMidiOutput.h"

#include "Loopback.h"

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include <pthread.h>

namespace {

constexpr int PortA = 0, PortB = 1, Keys = 0;

// What a device was sent, note by note (channel * 128 + key). A Note Off
// silences its key however many Note Ons it got: a stop owes one per key.
struct TNotes {
    std::set<int> Sounding;
    std::set<int> RepeatedNoteOffs; // a Note Off sent again to a silent key
};

TNotes FollowNotes(const TMessages& Messages)
{
    TNotes Notes;
    for (const auto& Message : Messages) {
        const int Kind = Message[0] & 0xF0, Index = (Message[0] & 0x0F) * 128 + Message[1];
        if (Kind == 0x90 && Message[2] != 0)
            Notes.Sounding.insert(Index);
        else if ((Kind == 0x80 || Kind == 0x90) && Notes.Sounding.erase(Index) == 0)
            Notes.RepeatedNoteOffs.insert(Index);
    }
    return Notes;
}

// Runs the calling thread, and the threads it starts, on one CPU while it lives.
class TOneCpu {
public:
    TOneCpu()
    {
        pthread_getaffinity_np(pthread_self(), sizeof FAllowed, &FAllowed);
        int Cpu = 0;
        while (!CPU_ISSET(Cpu, &FAllowed))
            ++Cpu;
        cpu_set_t One;
        CPU_ZERO(&One);
        CPU_SET(Cpu, &One);
        pthread_setaffinity_np(pthread_self(), sizeof One, &One);
    }
    ~TOneCpu() { pthread_setaffinity_np(pthread_self(), sizeof FAllowed, &FAllowed); }
    TOneCpu(const TOneCpu&) = delete;
    TOneCpu& operator=(const TOneCpu&) = delete;

private:
    cpu_set_t FAllowed;
};

// Keeps the CPU busy, using up the calling thread's time slice.
void Spin(std::chrono::milliseconds Duration)
{
    const auto Until = std::chrono::steady_clock::now() + Duration;
    while (std::chrono::steady_clock::now() < Until) {
    }
}

// Deactivates a virtual port owing one Note Off; during the deactivation's own
// sends a live Note On from another thread starts waiting for the record.
// Returns what reached the virtual port.
TMessages DeactivateWhileALiveNoteOnWaits()
{
    TMidiOutputPort Track(nullptr);
    Track.SetSysexLatency(0);
    Track.SetPortId(VirtualPortId);
    Track.SetActive(true);
    TMessages Received; // appended under the record lock only
    bool Deactivating = false;
    std::atomic<bool> LiveStarted{false}, LiveSending{false};
    std::thread Live;
    VirtualMIDIPort.OnShortMessage = [&](int32_t, const TEventData& Data) {
        Received.push_back({Data.Status, Data.Data1, Data.Data2});
        if (!Deactivating || LiveStarted.exchange(true))
            return;
        Live = std::thread([&] {
            LiveSending.store(true);
            Track.SendEvent(MakeShortEvent(0x90, 70, 100));
        });
        while (!LiveSending.load())
            std::this_thread::yield();
        Spin(std::chrono::milliseconds(5));
    };
    Track.SendEvent(MakeShortEvent(0x90, 60, 100));
    Deactivating = true;
    Track.SetActive(false);
    Live.join();
    VirtualMIDIPort.OnShortMessage = nullptr;
    return Received;
}

} // namespace

class PortConcurrency : public LoopbackTest {};

TEST_F(PortConcurrency, ThreeThreadsThroughTheSamePortsLeaveNoNoteHanging)
{
    TMidiOutputPort PortAOut(nullptr), PortBOut(nullptr), Track(nullptr);
    for (auto [Port, Id] : {std::pair{&PortAOut, PortA}, std::pair{&PortBOut, PortB}, std::pair{&Track, VirtualPortId}}) {
        Port->SetSysexLatency(0);
        Port->SetPortId(Id);
        Port->SetActive(true);
    }
    auto Split = [&](const TEventData& Data) { ((Data.Status & 1) == 0 ? PortAOut : PortBOut).SendEvent(Data); };
    VirtualMIDIPort.OnShortMessage = [&](int32_t, const TEventData& Data) { Split(Data); };
    TMidiInput Input(nullptr);
    Input.SetStepMode(true);
    Input.OnStepData = Split;
    Input.SetDeviceActive(Keys, true);

    constexpr int Rounds = 4000;
    std::atomic<bool> Done{false};
    std::thread Timer([&] {
        for (int I = 0; I < Rounds; ++I) {
            const auto Channel = static_cast<uint8_t>(I % 16);
            Track.SendEvent(MakeShortEvent(0x90 | Channel, static_cast<uint8_t>(I % 128), 100));
            if (I % 3 == 0)
                Track.SendEvent(MakeShortEvent(0x80 | Channel, static_cast<uint8_t>(I % 128), 0));
        }
    });
    std::thread Live([&] {
        for (int I = 0; I < Rounds; ++I) {
            const uint32_t Channel = static_cast<uint32_t>(I % 16), Note = static_cast<uint32_t>((I * 7) % 128);
            Loopback().Inject(Keys, 0x90 | Channel | (Note << 8) | (64u << 16));
            Loopback().Inject(Keys, 0x90 | Channel | (Note << 8)); // velocity 0
            Loopback().Inject(Keys, 0x90 | Channel | (Note << 8) | (1u << 16));
        }
    });
    std::thread Main([&] {
        while (!Done.load()) {
            PortAOut.AllNotesOff();
            Track.AllNotesOff();
            PortBOut.ResetControllers();
            std::this_thread::yield();
        }
    });
    Timer.join();
    Live.join();
    Done.store(true);
    Main.join();

    Track.AllNotesOff();
    PortAOut.AllNotesOff();
    PortBOut.AllNotesOff();
    Input.SetDeviceActive(Keys, false);
    VirtualMIDIPort.OnShortMessage = nullptr;

    EXPECT_EQ(FollowNotes(Sent(PortA)).Sounding, std::set<int>{});
    EXPECT_EQ(FollowNotes(Sent(PortB)).Sounding, std::set<int>{});
    EXPECT_GT(Sent(PortA).size() + Sent(PortB).size(), static_cast<size_t>(Rounds * 3));
}

TEST_F(PortConcurrency, LiveNoteOnDuringDeactivationIsNeverLeftSounding)
{
    // One CPU, and a deactivation that has used up its time slice: a live sender
    // waiting for the record runs the moment the record is free.
    const TOneCpu OneCpu;
    for (int Round = 0; Round < 20; ++Round)
        ASSERT_EQ(FollowNotes(DeactivateWhileALiveNoteOnWaits()).Sounding, std::set<int>{}) << "round " << Round;
}

TEST_F(PortConcurrency, StopUnderAFloodOfLiveInputIntoAFullOutputReturnsAndOwesNothing)
{
    TMidiOutputPort Port(nullptr);
    Port.SetSysexLatency(0);
    Port.SetPortId(PortA);
    Port.SetActive(true);
    TMidiInput Input(nullptr);
    Input.SetStepMode(true);
    Input.OnStepData = [&](const TEventData& Data) { Port.SendEvent(Data); };
    Input.SetDeviceActive(Keys, true);

    // About 100,000 Note Ons a second over 32 keys, in bursts as a device delivers them.
    constexpr int FloodKeys = 32, FloodBase = 40;
    std::atomic<int> Injected{0};
    std::atomic<bool> Done{false};
    std::thread Flood([&] {
        for (uint32_t I = 0; !Done.load(); ++I) {
            const uint32_t Key = FloodBase + I % FloodKeys;
            Loopback().Inject(Keys, 0x90 | (Key << 8) | (100u << 16));
            if (++Injected % 25 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(250));
        }
    });
    while (Injected.load() < 20000) // the counts run into hundreds per key
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Port.SendEvent(MakeShortEvent(0x90, 90, 100));
    Loopback().SetOutputBlocked(PortA, true);
    Port.SendEvent(MakeShortEvent(0x90, 91, 100));

    auto Stop = std::async(std::launch::async, [&] {
        Port.AllNotesOff();
        Port.SetActive(false);
    });
    const bool Returned = Stop.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    Done.store(true);
    Loopback().SetOutputBlocked(PortA, false); // lets a hung stop finish
    Flood.join();
    Stop.get();
    Input.SetDeviceActive(Keys, false);

    EXPECT_TRUE(Returned) << "the stop was still sending after 10 s";
    EXPECT_GT(Loopback().Dropped(PortA), 0) << "the output was never full";
    EXPECT_EQ(FollowNotes(Sent(PortA)).RepeatedNoteOffs, std::set<int>{});
    for (int Channel = 0; Channel < 16; ++Channel)
        for (int Key = 0; Key < 128; ++Key)
            ASSERT_EQ(Port.NoteCount(static_cast<TChannel>(Channel), static_cast<uint8_t>(Key)), 0) << "key " << Key;
}
