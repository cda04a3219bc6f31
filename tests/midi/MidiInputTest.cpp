/*
 * Tests TMidiInput against a loopback backend that stands in for the MIDI devices. The fixture
 * turns on step mode and records what reaches the step, system and sysex handlers. Messages are
 * injected per input index, and what the input echoes is read back per output. The tests cover
 * opening each device once with two buffers, which handler each short message reaches, echoing
 * with a channel override, sysex split by buffer, and the limit of 32 open devices.
 */
#include "cmpMidiInput.h"

#include "Loopback.h"
#include "SmfBytes.h"

#include <string>
#include <vector>


namespace {

// Keys1 and Keys2 index the loopback's inputs; SynthC indexes its outputs, as the third of Synth
// A, B and C.
constexpr int Keys1 = 0, Keys2 = 1, SynthC = 2;

class MidiInput : public LoopbackTest {
protected:
    void SetUp() override
    {
        LoopbackTest::SetUp();
        // A step message is recorded with its status and both data bytes, and a system message
        // with its status only.
        Input.OnStepData = [this](const TEventData& Data) { Steps.push_back({Data.Status, Data.Data1, Data.Data2}); };
        Input.OnSystemMessage = [this](const TEventData& Data) { System.push_back({Data.Status}); };
        // The Length bytes are copied into a message of their own, so each call stays a separate
        // entry.
        Input.OnSysexData = [this](const uint8_t* Data, uint16_t Length) {
            Sysex.push_back(std::vector<uint8_t>(Data, Data + Length));
        };
        Input.SetStepMode(true);
    }

    TMessages Steps, System, Sysex;
    TMidiInput Input{nullptr};
};

std::vector<size_t> Lengths(const TMessages& Messages)
{
    std::vector<size_t> Result;
    for (const auto& Message : Messages)
        Result.push_back(Message.size());
    return Result;
}

} // namespace

// Opening twice still leaves two buffers, and indexes past the device list are ignored. Once the
// device closes no buffers remain, and injecting to it fails.
TEST_F(MidiInput, OpensEachDeviceOnceWithTwoBuffers)
{
    Input.SetDeviceActive(Keys2, true);
    Input.SetDeviceActive(Keys2, true);
    EXPECT_TRUE(Input.DeviceActive(Keys2));
    EXPECT_EQ(Input.BufferCount(), 2u);
    Input.SetDeviceActive(Keys1, false); // closed already: nothing happens
    Input.SetDeviceActive(40, true);     // no such device either
    Input.SetDeviceActive(5, true);      // no such device: stays closed silently
    EXPECT_FALSE(Input.DeviceActive(5));
    Input.SetDeviceActive(Keys2, false);
    EXPECT_EQ(Input.BufferCount(), 0u);
    EXPECT_FALSE(Loopback().Inject(Keys2, 0x403C91));
}

// The packed message has its status in the low byte. Clock (0xF8) and active sensing (0xFE) reach
// the system handler; start and stop reach the step handler with zero data bytes.
TEST_F(MidiInput, ShortMessagesGoToTheirHandlers)
{
    Input.SetDeviceActive(Keys1, true);
    for (uint32_t Message : {0x403C91u, 0xF8u, 0xFEu, 0xFAu, 0xFCu, 0x0005C2u})
        EXPECT_TRUE(Loopback().Inject(Keys1, Message));
    EXPECT_EQ(Steps, (TMessages{{0x91, 0x3C, 0x40}, {0xFA, 0, 0}, {0xFC, 0, 0}, {0xC2, 5, 0}}));
    EXPECT_EQ(System, (TMessages{{0xF8}, {0xFE}}));

    Steps.clear();
    Input.OnSystemMessage = nullptr;
    Loopback().Inject(Keys1, 0xF8); // without its handler clock goes nowhere
    // With step mode off, the note-on no longer reaches the step handler.
    Input.SetStepMode(false);
    Loopback().Inject(Keys1, 0x403C91);
    EXPECT_EQ(Steps, TMessages{});
}

// VirtualPortId as the echo port means no echo. Once a port is set, the override rewrites 0x91 to
// channel 3's 0x93 both in what is sent and in what the handler sees. Clearing the override sends
// a note-off for the echoed note.
TEST_F(MidiInput, EchoWithChannelOverrideChangesWhatTheHandlersSee)
{
    EXPECT_EQ(Input.EchoPort(), VirtualPortId);
    Input.SetChannelOverride(3); // no echo port: changes nothing
    Input.SetDeviceActive(Keys1, true);
    Loopback().Inject(Keys1, 0x403C91);
    Input.SetEchoPort(SynthC);
    Loopback().Inject(Keys1, 0x403C91);
    Loopback().Inject(Keys1, 0xF8);
    EXPECT_EQ(Steps, (TMessages{{0x91, 0x3C, 0x40}, {0x93, 0x3C, 0x40}}));
    Input.SetChannelOverride(-1); // releases what was echoed
    EXPECT_EQ(Sent(SynthC), (TMessages{{0x93, 0x3C, 0x40}, {0x83, 0x3C, 0}}));
    Input.SetEchoPort(VirtualPortId);
    EXPECT_EQ(Input.EchoPort(), VirtualPortId);
}

// The buffer count staying at 2 after each message shows that every buffer returns to the device.
TEST_F(MidiInput, SysexArrivesPerBufferAndBuffersAreQueuedAgain)
{
    Input.SetDeviceActive(Keys1, true);
    const auto Short = SysexMessage(200);
    ASSERT_TRUE(Loopback().InjectSysex(Keys1, Short));
    EXPECT_EQ(Sysex, TMessages{Short});
    EXPECT_EQ(Input.BufferCount(), 2u);

    Sysex.clear();
    const auto Long = SysexMessage(70000);
    ASSERT_TRUE(Loopback().InjectSysex(Keys1, Long));
    // A full 65,536-byte buffer is reported in two calls; never as a wrapped 0.
    EXPECT_EQ(Lengths(Sysex), (std::vector<size_t>{65535, 1, 4464}));
    std::vector<uint8_t> Joined;
    for (const auto& Piece : Sysex)
        Joined.insert(Joined.end(), Piece.begin(), Piece.end());
    EXPECT_EQ(Joined, Long);
    EXPECT_EQ(Input.BufferCount(), 2u);
}

// The limit counts the devices open, not where a device is listed: one listed
// after the 32nd opens, and a 33rd stays closed until another one closes.
TEST_F(MidiInput, AtMost32DevicesAreOpenWhereverTheyAreListed)
{
    // With 40 inputs, 39 opens first. Opening 0 to 38 in order then stops at 30, which makes 32
    // with 39, so 38 stays closed.
    std::vector<std::string> Inputs;
    for (int I = 0; I < 40; ++I)
        Inputs.push_back("Keys " + std::to_string(I));
    Loopback().SetDevices({"Synth A", "Synth B", "Synth C"}, Inputs);
    Input.SetDeviceActive(39, true);
    EXPECT_TRUE(Input.DeviceActive(39));
    EXPECT_TRUE(Loopback().Inject(39, 0x403C91));
    EXPECT_EQ(Steps, (TMessages{{0x91, 0x3C, 0x40}}));
    for (int I = 0; I < 39; ++I)
        Input.SetDeviceActive(I, true);
    int Open = 0;
    for (int I = 0; I < 40; ++I)
        Open += Input.DeviceActive(I) ? 1 : 0;
    EXPECT_EQ(Open, TMidiInput::MaxInputDevices);
    EXPECT_TRUE(Input.DeviceActive(39));
    EXPECT_FALSE(Input.DeviceActive(38));
    Input.SetDeviceActive(0, false);
    Input.SetDeviceActive(38, true);
    EXPECT_TRUE(Input.DeviceActive(38));
    EXPECT_TRUE(Loopback().Inject(38, 0x403C92));
    for (int I = 0; I < 40; ++I)
        Input.SetDeviceActive(I, false);
    EXPECT_EQ(Input.BufferCount(), 0u);
    // The default two-input list comes back for the tests that follow.
    Loopback().SetDevices({"Synth A", "Synth B", "Synth C"}, {"Keys 1", "Keys 2"});
}
