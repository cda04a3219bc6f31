// The program's JACK client through its server's end: killed and started again, the
// server gets the program's ports back under their names with their connections; the
// devices tell that they wait meanwhile, and everything closes cleanly while it is gone.
#include "cmpMidiInput.h"
#include "cmpMidiOutput.h"
#include "platform/MidiDevices.h"
#include "platform/SynthOutput.h"

#include "Eventually.h"
#include "JackPeer.h"
#include "JackServerRestart.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using TMessages = std::vector<std::vector<uint8_t>>;

// The program's ports as another client sees them, sorted.
std::vector<std::string> OwnPorts()
{
    std::vector<std::string> Own;
    jack_client_t* Lister = jack_client_open("lister", JackNoStartServer, nullptr);
    if (Lister == nullptr)
        return Own;
    if (const char** Ports = jack_get_ports(Lister, "^Bivoxa:", JACK_DEFAULT_MIDI_TYPE, 0)) {
        for (const char** Name = Ports; *Name != nullptr; ++Name)
            Own.emplace_back(*Name);
        jack_free(Ports);
    }
    jack_client_close(Lister);
    std::sort(Own.begin(), Own.end());
    return Own;
}

TDeviceLink::TState LinkState(const TMidiOutputPort& Port) { return Port.Handle()->Link().State; }

// Port A on the peer's input and a MIDI In from its output, recording what arrives.
class JackRestart : public testing::Test {
protected:
    void SetUp() override
    {
        Port.SetRole("Port A");
        Port.SetPortId(DeviceIndex(MidiDevices().OutputNames(), "peer:in"));
        Port.SetActive(true);
        Input.SetStepMode(true);
        Input.OnStepData = [this](const TEventData& Data) {
            std::lock_guard<std::mutex> Guard(Lock);
            Steps.push_back({Data.Status, Data.Data1, Data.Data2});
        };
        InputId = DeviceIndex(MidiDevices().InputNames(), "peer:out");
        ASSERT_GE(InputId, 0);
        Input.SetDeviceActive(InputId, true);
    }

    void TearDown() override
    {
        Input.SetDeviceActive(InputId, false);
        Port.SetActive(false);
    }

    // Killed and started again, as a crash and a restart do; the peer goes first (see KillJackServer).
    void RestartServer(const std::function<void()>& WhileGone = [] {})
    {
        Peer.reset();
        ASSERT_TRUE(KillJackServer());
        ASSERT_TRUE(Eventually([this] { return LinkState(Port) == TDeviceLink::ServerGone; }));
        WhileGone();
        ASSERT_TRUE(StartJackServer());
        Peer = std::make_unique<TJackPeer>("peer");
    }

    // What the peer sends arrives at the input.
    bool InputHears(const std::vector<uint8_t>& Message)
    {
        Peer->Send(Message);
        return Eventually([&] {
            std::lock_guard<std::mutex> Guard(Lock);
            return std::find(Steps.begin(), Steps.end(), Message) != Steps.end();
        });
    }

    std::unique_ptr<TJackPeer> Peer = std::make_unique<TJackPeer>("peer");
    TMidiOutputPort Port{nullptr};
    TMidiInput Input{nullptr};
    int InputId = -1;
    std::mutex Lock;
    TMessages Steps;
};

} // namespace

TEST_F(JackRestart, ThePortsComeBackUnderTheirNamesWithTheirConnectionsWhenTheServerDoes)
{
    RestartServer();
    ASSERT_TRUE(Eventually([this] { return LinkState(Port) == TDeviceLink::Working; }));
    EXPECT_EQ(Port.Handle()->Link().Returns, 1u);
    EXPECT_EQ(OwnPorts(), (std::vector<std::string>{"Bivoxa:MIDI In", "Bivoxa:Port A"}));
    Port.SendEvent(MakeShortEvent(0x90, 60, 100));
    EXPECT_EQ(Peer->WaitForEvents(1), (TMessages{{0x90, 60, 100}}));
    EXPECT_TRUE(InputHears({0x91, 62, 90}));
}

TEST_F(JackRestart, ADeviceOpenedWhileTheServerIsGoneFailsAndTheOthersWaitOn)
{
    RestartServer([this] {
        TMidiInput Late(nullptr);
        Late.SetDeviceActive(InputId, true); // as the listing before the kill had it
        EXPECT_FALSE(Late.DeviceActive(InputId));
        EXPECT_EQ(MidiDevices().OutputNames(), std::vector<std::string>{BuiltInSynthName}); // no JACK port
    });
    ASSERT_TRUE(Eventually([this] { return LinkState(Port) == TDeviceLink::Working; }));
    EXPECT_EQ(OwnPorts(), (std::vector<std::string>{"Bivoxa:MIDI In", "Bivoxa:Port A"}));
}

// The device layer made anew afterwards finds the server that came back.
TEST_F(JackRestart, EverythingClosesCleanlyWhileTheServerIsGone)
{
    RestartServer([this] {
        Input.SetDeviceActive(InputId, false);
        Port.SetActive(false);
        ShutdownMidiDevices();
    });
    EXPECT_GE(DeviceIndex(MidiDevices().OutputNames(), "peer:in"), 0);
}
