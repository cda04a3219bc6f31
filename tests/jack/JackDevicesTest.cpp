// The real device path over JACK: a TMidiOutputPort delivers to a peer client
// byte-exact, TMidiInput receives what the peer sends, and the program's own ports,
// named by role, stay out of the device lists.
#include "cmpMidiInput.h"
#include "cmpMidiOutput.h"
#include "platform/JackClient.h"
#include "platform/MidiDevices.h"

#include "JackPeer.h"

#include "SmfBytes.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

using TMessages = std::vector<std::vector<uint8_t>>;

// Each test gets its own peer client, made before the test body, so its ports already exist when
// MidiDevices lists devices; tests find them as Peer.Name() plus ":in" or ":out".
class JackDevices : public testing::Test {
protected:
    TJackPeer Peer{"peer"};
};

} // namespace

TEST_F(JackDevices, OutputPortDeliversShortMessagesAndSysexByteExact)
{
    // The peer's input is one of the program's outputs; a negative index means it is not listed,
    // and the test stops.
    const int Device = DeviceIndex(MidiDevices().OutputNames(), Peer.Name() + ":in");
    ASSERT_GE(Device, 0);
    TMidiOutputPort Port(nullptr);
    Port.SetPortId(Device);
    Port.SetActive(true); // returns once messages sent now will arrive
    const auto Sysex = SysexMessage(200);
    // One message of each short kind on channel 2 (status low nibble 1), with a 200-byte sysex
    // among them; the peer must get them in this order, byte for byte.
    const TMessages Expected = {{0xC1, 0x05}, {0x91, 0x3C, 0x64}, {0xB1, 0x07, 0x50}, {0xE1, 0x00, 0x40}, {0xD1, 0x22}, Sysex,
        {0x81, 0x3C, 0x00}};
    for (size_t I = 0; I < Expected.size(); ++I) {
        const auto& Message = Expected[I];
        // A leading 0xF0 picks the sysex path. The rest go as short events, and two-byte kinds
        // pass a 0 third byte that must not reach the peer, since their expected entries have two
        // bytes.
        if (Message[0] == 0xF0)
            Port.SendSysex(Message.data(), static_cast<int32_t>(Message.size()));
        else
            Port.SendEvent(MakeShortEvent(Message[0], Message[1], Message.size() > 2 ? Message[2] : 0));
    }
    // Waits for as many messages as were sent before comparing, since delivery happens on JACK's
    // side.
    Peer.WaitForEvents(Expected.size());
    EXPECT_EQ(Peer.Messages(), Expected);
    Port.SetActive(false);
}

TEST_F(JackDevices, InputReceivesShortMessagesAndSysexPerBuffer)
{
    const int Device = DeviceIndex(MidiDevices().InputNames(), Peer.Name() + ":out");
    ASSERT_GE(Device, 0);
    // The callbacks run on a thread other than the test's, so both vectors are filled and polled
    // under Lock.
    std::mutex Lock;
    TMessages Steps, Sysex;
    TMidiInput Input(nullptr);
    Input.SetStepMode(true);
    Input.OnStepData = [&](const TEventData& Data) {
        std::lock_guard<std::mutex> Guard(Lock);
        Steps.push_back({Data.Status, Data.Data1, Data.Data2});
    };
    Input.OnSysexData = [&](const uint8_t* Data, uint16_t Length) {
        std::lock_guard<std::mutex> Guard(Lock);
        Sysex.emplace_back(Data, Data + Length);
    };
    Input.SetDeviceActive(Device, true);
    ASSERT_TRUE(Input.DeviceActive(Device));

    // The 200-byte sysex must arrive in one call. The 70000-byte one may arrive in several, and
    // joining them must give it back.
    const auto Short = SysexMessage(200), Long = SysexMessage(70000);
    Peer.Send({0x92, 0x40, 0x7F});
    Peer.Send(Short);
    Peer.Send(Long);
    Peer.Send({0x82, 0x40, 0x00});
    // The note off is sent last, so the wait ends once both steps have arrived or 10 s have
    // passed.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        {
            std::lock_guard<std::mutex> Guard(Lock);
            if (Steps.size() >= 2 || std::chrono::steady_clock::now() > Deadline)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Stopped before the checks, which read the vectors without Lock.
    Input.SetDeviceActive(Device, false);

    EXPECT_EQ(Steps, (TMessages{{0x92, 0x40, 0x7F}, {0x82, 0x40, 0x00}}));
    // The short sysex plus at least two parts of the long one.
    ASSERT_GE(Sysex.size(), 3u);
    EXPECT_EQ(Sysex[0], Short); // one call
    std::vector<uint8_t> Joined;
    for (size_t I = 1; I < Sysex.size(); ++I)
        Joined.insert(Joined.end(), Sysex[I].begin(), Sysex[I].end());
    EXPECT_EQ(Joined, Long); // several calls, in order
}

TEST_F(JackDevices, OwnPortsAreNamedByRoleOnOneClientAndNeverListed)
{
    TMidiOutputPort Port(nullptr);
    // The role names this port on the program's single JACK client, beside the input's port.
    Port.SetRole("Port B");
    Port.SetPortId(DeviceIndex(MidiDevices().OutputNames(), Peer.Name() + ":in"));
    Port.SetActive(true);
    TMidiInput Input(nullptr);
    const int InputId = DeviceIndex(MidiDevices().InputNames(), Peer.Name() + ":out");
    ASSERT_GE(InputId, 0);
    Input.SetDeviceActive(InputId, true);

    // A separate client, opened with JackNoStartServer so that it fails rather than start a
    // server; it lists the ports whose names begin with Bivoxa.
    jack_client_t* Lister = jack_client_open("lister", JackNoStartServer, nullptr);
    ASSERT_NE(Lister, nullptr);
    std::vector<std::string> Own;
    // jack_get_ports gives null when nothing matches, and the list it returns is freed with
    // jack_free.
    if (const char** Ports = jack_get_ports(Lister, "^Bivoxa", JACK_DEFAULT_MIDI_TYPE, 0)) {
        for (const char** Name = Ports; *Name != nullptr; ++Name)
            Own.emplace_back(*Name);
        jack_free(Ports);
    }
    jack_client_close(Lister);
    std::sort(Own.begin(), Own.end()); // JACK lists them in the order they were made
    EXPECT_EQ(Own, (std::vector<std::string>{"Bivoxa:MIDI In", "Bivoxa:Port B"}));

    // Neither list may hold a port of the program itself, and each holds the peer exactly once:
    // its input among the outputs, its output among the inputs.
    for (const auto& Names : {MidiDevices().OutputNames(), MidiDevices().InputNames()}) {
        EXPECT_EQ(std::count_if(Names.begin(), Names.end(), [](const std::string& Name) { return Name.rfind("Bivoxa", 0) == 0; }), 0);
        EXPECT_EQ(std::count_if(Names.begin(), Names.end(), [this](const std::string& Name) { return Name.rfind(Peer.Name(), 0) == 0; }), 1);
    }
    Input.SetDeviceActive(InputId, false);
    Port.SetActive(false);
}

TEST_F(JackDevices, PortsWhosePeerWentAndCameBackAreConnectedAgainAsSoonAsItIsBack)
{
    auto Synth = std::make_unique<TJackPeer>("comeback");
    TMidiOutputPort Port(nullptr);
    Port.SetPortId(DeviceIndex(MidiDevices().OutputNames(), "comeback:in"));
    Port.SetActive(true);
    std::mutex Lock;
    TMessages Steps;
    TMidiInput Input(nullptr);
    Input.SetStepMode(true);
    Input.OnStepData = [&](const TEventData& Data) {
        std::lock_guard<std::mutex> Guard(Lock);
        Steps.push_back({Data.Status, Data.Data1, Data.Data2});
    };
    const int InputId = DeviceIndex(MidiDevices().InputNames(), "comeback:out");
    ASSERT_GE(InputId, 0);
    Input.SetDeviceActive(InputId, true);

    // Polls the output's link for up to 5 s until it reaches State; true only if it did.
    const auto LinkIs = [&Port](TDeviceLink::TState State) {
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (Port.Handle()->Link().State != State && std::chrono::steady_clock::now() < Deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Port.Handle()->Link().State == State;
    };
    // Closing the peer removes its ports. A new client of the same name must then be linked again
    // without help, and this counts as one return.
    Synth.reset();
    ASSERT_TRUE(LinkIs(TDeviceLink::DeviceGone));
    Synth = std::make_unique<TJackPeer>("comeback");
    ASSERT_TRUE(LinkIs(TDeviceLink::Working));
    EXPECT_EQ(Port.Handle()->Link().Returns, 1u);

    // Both directions must work with the new peer without reactivating the port or the input.
    Port.SendEvent(MakeShortEvent(0x90, 60, 100));
    EXPECT_EQ(Synth->WaitForEvents(1), (TMessages{{0x90, 60, 100}}));
    Synth->Send({0x91, 62, 90});
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < Deadline) {
        {
            std::lock_guard<std::mutex> Guard(Lock);
            if (!Steps.empty())
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Input.SetDeviceActive(InputId, false);
    Port.SetActive(false);
    EXPECT_EQ(Steps, (TMessages{{0x91, 62, 90}}));
}

namespace {

// Counts the client's process cycles.
class TCycleCounter : public TJackCycleUser {
public:
    // Runs on JACK's process thread, so the count is atomic for reads from the test thread.
    void Cycle(jack_nframes_t) override { ++Cycles; }
    std::atomic<uint64_t> Cycles{0};
};

// The cycles counted over a tenth of a second, long enough for several periods.
uint64_t CyclesOverATenth(const TCycleCounter& Counter)
{
    // How far the count grew over 100 ms; 0 means no cycle ran.
    const uint64_t Before = Counter.Cycles.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return Counter.Cycles.load() - Before;
}

} // namespace

// A client with no port costs its server nothing each period: it runs cycles only
// from its first port's registration until its last port's removal.
TEST(JackClientActivity, RunsCyclesOnlyWhileItHasPorts)
{
    const std::shared_ptr<TJackClient> Client = TJackClient::Open("bx-activity");
    ASSERT_NE(Client, nullptr);
    TCycleCounter Counter;
    // Attached before any port exists, so the first measurement sees an idle client.
    ASSERT_TRUE(Client->Attach(Counter));
    EXPECT_EQ(CyclesOverATenth(Counter), 0U);

    // Registering the first port must start cycles, and removing it must stop them again.
    TJackPort* Port = Client->Register("probe", JackPortIsInput);
    ASSERT_NE(Port, nullptr);
    EXPECT_GT(CyclesOverATenth(Counter), 0U);

    Client->Unregister(Port);
    EXPECT_EQ(CyclesOverATenth(Counter), 0U);
    // Detached before Counter is destroyed at the end of the scope.
    Client->Detach(Counter);
}
