// Live MIDI In through the channel split to a JACK output, as the player joins them,
// while the main thread resets the output's controllers over and over, holding the
// port's lock through 2,048 checks each time. JACK's process thread must neither wait
// for that lock nor touch the heap: the delivery runs on a thread of the program, and
// everything the keyboard played still arrives, in order.
#include "ChannelSplit.h"
#include "cmpMidiInput.h"
#include "cmpMidiOutput.h"
#include "platform/DeviceLog.h"
#include "platform/MidiDevices.h"

#include "CallbackHeapUse.h"
#include "HangGuard.h"
#include "JackPeer.h"
#include "SmfBytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

using namespace std::chrono_literals;
using TMessages = std::vector<std::vector<uint8_t>>;

// What the keyboard plays in a round: a volume the reset puts back (never the 90 it
// restores, so that the two can be told apart), a note and a system-exclusive message.
TMessages Phrase(int Round)
{
    return {{0xB0, 0x07, static_cast<uint8_t>(Round % 64)}, {0x90, 0x3C, 0x64}, SysexMessage(600), {0x80, 0x3C, 0x00}};
}

// What the reset sends: the volume back at its start value.
bool IsVolumeRestored(const std::vector<uint8_t>& Message) { return Message == std::vector<uint8_t>{0xB0, 0x07, 90}; }

class LiveInputToJackOutput : public testing::Test {
protected:
    void SetUp() override
    {
        const int OutputId = DeviceIndex(MidiDevices().OutputNames(), Synth.Name() + ":in");
        InputId = DeviceIndex(MidiDevices().InputNames(), Keyboard.Name() + ":out");
        ASSERT_GE(OutputId, 0);
        ASSERT_GE(InputId, 0);
        Port.SetSysexLatency(1);
        Port.SetPortId(OutputId);
        Port.SetActive(true);
        Input.SetStepMode(true);
        Input.OnStepData = [this](const TEventData& Data) {
            NoteDeliveringThread();
            Split.RouteShortMessage(Data);
        };
        Input.OnSysexData = [this](const uint8_t* Data, uint16_t Length) {
            NoteDeliveringThread();
            Split.RouteSysex(Data, Length);
        };
        Input.SetDeviceActive(InputId, true);
        ASSERT_TRUE(Input.DeviceActive(InputId));
    }
    void TearDown() override { Input.SetDeviceActive(InputId, false); }

    // The split's sends wait for the port's lock: a delivery inside a device callback
    // would make JACK's process thread wait for the main thread.
    void NoteDeliveringThread()
    {
        if (InDeviceCallback())
            ++DeliveredInCallback;
    }

    // What the synthesizer heard of the keyboard's playing, once Count messages of it arrived.
    TMessages HeardOfPlaying(size_t Count)
    {
        const auto Deadline = std::chrono::steady_clock::now() + 60s;
        for (;;) {
            TMessages Heard = Synth.Messages();
            std::erase_if(Heard, IsVolumeRestored);
            if (Heard.size() >= Count || std::chrono::steady_clock::now() > Deadline)
                return Heard;
            std::this_thread::sleep_for(50ms); // the peer's cycle waits while it is asked
        }
    }

    TJackPeer Keyboard{"keyboard"}, Synth{"synth"};
    TMidiOutputPort Port{nullptr};
    TChannelSplit Split{&Port, &Port};
    TMidiInput Input{nullptr};
    int InputId = -1;
    std::atomic<int> DeliveredInCallback{0};
};

} // namespace

TEST_F(LiveInputToJackOutput, JackThreadNeitherWaitsForThePortNorTouchesTheHeapWhileControllersAreReset)
{
    constexpr int Rounds = 2000;
    const uint64_t HeapCallsBefore = HeapCallsInDeviceCallbacks();
    const uint64_t XrunsBefore = Synth.Xruns();
    TMessages Played;
    std::atomic<bool> AllPlayed{false};
    std::thread Keys([&] {
        for (int Round = 0; Round < Rounds; ++Round) {
            for (const auto& Message : Phrase(Round)) {
                Keyboard.Send(Message);
                Played.push_back(Message);
            }
            std::this_thread::sleep_for(1ms);
        }
        while (!Keyboard.Idle())
            std::this_thread::sleep_for(1ms);
        AllPlayed.store(true);
    });
    int Resets = 0;
    RunWithHangGuard("Resetting controllers while live input flows", [&] {
        while (!AllPlayed.load()) {
            Port.ResetControllers();
            ++Resets;
        }
    }, 120s);
    Keys.join();
    const uint64_t Xruns = Synth.Xruns() - XrunsBefore; // while the keyboard played and the controllers were reset

    EXPECT_EQ(HeardOfPlaying(Played.size()), Played);
    EXPECT_EQ(DeliveredInCallback.load(), 0) << "the split ran on JACK's process thread";
    EXPECT_EQ(HeapCallsInDeviceCallbacks() - HeapCallsBefore, 0u) << "JACK's process thread allocated or freed";
    RecordProperty("ControllerResets", Resets);
    RecordProperty("JackXruns", static_cast<int>(Xruns));
    std::printf("%d controller resets while %d rounds were played; JACK counted %llu xruns\n", Resets, Rounds,
        static_cast<unsigned long long>(Xruns));
}
