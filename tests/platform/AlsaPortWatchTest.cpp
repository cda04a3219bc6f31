// The watch of the ALSA ports open: a device whose port leaves the listing is lost,
// and connected again when a port of the same stable name is listed, whatever its
// numbers; the watch's thread looks at each port with the listing of its direction.
#include "platform/AlsaPortWatch.h"

#include "Eventually.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using TListing = std::vector<std::string>;

const char* const Synth = "Synth:Synth MIDI 1 20:0";

// Records the ports it was connected with again; the connection succeeds when Opens.
class TFakePort : public TAlsaWatchedPort {
public:
    TFakePort(std::string PortName, bool Opens) : TAlsaWatchedPort(std::move(PortName)), FOpens(Opens) {}
    TListing Reconnected;

private:
    bool Reconnect(const std::string& PortName) override
    {
        Reconnected.push_back(PortName);
        return FOpens;
    }
    bool FOpens;
};

struct TLookCase {
    std::string Name;
    std::vector<TListing> Looks; // the listings seen, in turn, by a port connected with Synth
    bool Opens;                  // whether connecting again succeeds
    TDeviceLink::TState State;   // after the looks
    uint32_t Returns;
    TListing Reconnected;
};

void PrintTo(const TLookCase& Case, std::ostream* Out) { *Out << Case.Name; }

class AlsaWatchedPort : public testing::TestWithParam<TLookCase> {};

} // namespace

TEST_P(AlsaWatchedPort, FollowsItsDeviceThroughTheListings)
{
    TFakePort Port(Synth, GetParam().Opens);
    for (const TListing& Listed : GetParam().Looks)
        Port.Look(Listed);
    EXPECT_EQ(Port.Link().State, GetParam().State);
    EXPECT_EQ(Port.Link().Returns, GetParam().Returns);
    EXPECT_EQ(Port.Reconnected, GetParam().Reconnected);
}

INSTANTIATE_TEST_SUITE_P(Cases, AlsaWatchedPort,
    testing::Values(
        TLookCase{"StillListed", {{"Midi Through:Port-0 14:0", Synth}}, true, TDeviceLink::Working, 0, {}},
        TLookCase{"Gone", {{"Midi Through:Port-0 14:0"}}, true, TDeviceLink::DeviceGone, 0, {}},
        TLookCase{"BackUnderOtherNumbers", {{}, {"Midi Through:Port-0 14:0", "Synth:Synth MIDI 1 24:0"}}, true,
            TDeviceLink::Working, 1, {"Synth:Synth MIDI 1 24:0"}},
        TLookCase{"BackUnderTheSameNumbers", {{}, {Synth}}, true, TDeviceLink::Working, 1, {Synth}},
        TLookCase{"PluggedInAgainBetweenTwoLooks", {{"Synth:Synth MIDI 1 24:0"}}, true, TDeviceLink::Working, 1,
            {"Synth:Synth MIDI 1 24:0"}},
        TLookCase{"BackButNotConnecting", {{}, {Synth}, {Synth}}, false, TDeviceLink::DeviceGone, 0, {Synth, Synth}},
        TLookCase{"AnotherPortOfTheDeviceIsNotIt", {{}, {"Synth:Synth MIDI 2 20:1"}}, true, TDeviceLink::DeviceGone, 0, {}},
        TLookCase{"FollowedUnderItsNewNumbers", {{}, {"Synth:Synth MIDI 1 24:0"}, {"Synth:Synth MIDI 1 24:0"}}, true,
            TDeviceLink::Working, 1, {"Synth:Synth MIDI 1 24:0"}}),
    [](const testing::TestParamInfo<TLookCase>& Info) { return Info.param.Name; });

// The output's device is not listed among the outputs; the input's is among the inputs.
TEST(AlsaPortWatch, LooksAtEachPortWithTheListingOfItsDirectionUntilItIsRemoved)
{
    std::atomic<int> Listings{0};
    TAlsaPortWatch Watch([&Listings](bool Outputs) -> std::optional<TListing> {
        ++Listings;
        return Outputs ? TListing{"Other:Other 21:0"} : TListing{Synth};
    });
    TFakePort Output(Synth, true), Input(Synth, true);
    Watch.Add(Output, true);
    Watch.Add(Input, false);
    ASSERT_TRUE(Eventually([&] { return Output.Link().State == TDeviceLink::DeviceGone; }));
    EXPECT_EQ(Input.Link().State, TDeviceLink::Working);
    Watch.Remove(Output);
    Watch.Remove(Input);
    const int Seen = Listings.load();
    std::this_thread::sleep_for(TAlsaPortWatch::LookInterval * 2);
    EXPECT_EQ(Listings.load(), Seen) << "nothing is watched: nothing is listed";
}
