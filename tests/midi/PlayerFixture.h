// A player on a routing to the loopback device Synth, recording the events it raises.
#pragma once

#include "cmpMidiPlayer.h"

#include "Loopback.h"
#include "SongFixture.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

inline constexpr int Synth = 0;
inline constexpr int64_t NsPerMs = 1000000;

// A song at Ppqn ticks and MicrosecondsPerQuarter a quarter: a controller, then
// Note On 60 at 0 and its Note Off after Ticks ticks (below 16384).
inline TBytes HeldNoteAt(uint16_t Ppqn, uint32_t MicrosecondsPerQuarter, uint32_t Ticks)
{
    return Concat({Header(1, 1, Ppqn),
        Track({0x00, 0xFF, 0x51, 0x03, static_cast<uint8_t>(MicrosecondsPerQuarter >> 16),
            static_cast<uint8_t>(MicrosecondsPerQuarter >> 8), static_cast<uint8_t>(MicrosecondsPerQuarter), 0x00, 0xB0,
            0x07, 0x50, 0x00, 0x90, 0x3C, 0x64, static_cast<uint8_t>(0x80 | (Ticks >> 7)),
            static_cast<uint8_t>(Ticks & 0x7F), 0x80, 0x3C, 0x00})});
}

// A song at 96 ppqn and 500 ms a quarter: a controller, then Note On 60 at 0 and
// its Note Off after Ticks ticks.
inline TBytes HeldNoteTicks(uint32_t Ticks) { return HeldNoteAt(96, 500000, Ticks); }

inline TBytes HeldNote(uint8_t Quarters) { return HeldNoteTicks(96u * Quarters); }

class MidiPlayer : public LoopbackTest {
protected:
    void SetUp() override
    {
        LoopbackTest::SetUp();
        Device.SetSysexLatency(0);
        Device.SetPortId(Synth);
        Device.SetActive(true);
        VirtualMIDIPort.OnShortMessage = [this](int32_t, const TEventData& Data) { Device.SendEvent(Data); };
        Player.OnPlay = [this](void*) { Raised("play"); };
        Player.OnPause = [this](void*) { Raised("pause"); };
        Player.OnFastForward = [this](void*) { Raised("fastforward"); };
        Player.OnStop = [this](void*) { Raised("stop"); };
        Routing.SetDefaultOutputPort(VirtualPortId);
        Player.SetTrackOutputs(&Routing);
    }
    void TearDown() override
    {
        Player.Stop();
        Routing.SetActive(false);
        VirtualMIDIPort.OnShortMessage = nullptr;
    }

    void Load(const TBytes& File)
    {
        Song = SongFrom(File);
        Routing.SetMidiData(Song.get());
        Routing.SetActive(true);
        Player.AttachMidiData();
        Player.Rewind();
    }

    void Raised(const std::string& Name)
    {
        std::lock_guard<std::mutex> Guard(Lock);
        Events.push_back(Name);
        Changed.notify_all();
    }

    std::vector<std::string> TakeEvents()
    {
        std::lock_guard<std::mutex> Guard(Lock);
        return std::exchange(Events, {});
    }

    bool WaitForStop(std::chrono::seconds Timeout, size_t Stops = 1)
    {
        std::unique_lock<std::mutex> Guard(Lock);
        return Changed.wait_for(Guard, Timeout,
            [&] { return static_cast<size_t>(std::count(Events.begin(), Events.end(), "stop")) >= Stops; });
    }

    // The steps run by hand, on a clock of the test's own.
    void DriveByHand()
    {
        Player.SetManualSteps(true);
        Player.Clock = [this] { return Now.load(); };
    }
    void Step(int64_t Nanoseconds)
    {
        Now += Nanoseconds;
        Player.TimerProc();
    }

    std::atomic<int64_t> Now{1000 * NsPerMs};

    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<std::string> Events;
    TMidiOutputPort Device{nullptr};
    std::unique_ptr<TMidiData> Song;
    TTrackOutputs Routing{nullptr};
    TMidiPlayer Player{nullptr};
};
