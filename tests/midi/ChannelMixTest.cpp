// The split's volume and solo on the loopback devices: what each port is sent,
// and that a song's end leaves no note sounding and no scaled volume behind.
#include "ChannelSplit.h"
#include "cmpMidiOutput.h"

#include "Loopback.h"
#include "SoundingNotes.h"

#include <initializer_list>
#include <map>
#include <memory>

namespace {

// Indices of the two loopback devices: Port A opens on the first and Port B on the second, and
// Sent reads back what each device recorded.
constexpr int SynthA = 0, SynthB = 1;

// One step of a case: a message routed as the song sends it, or a change by the user.
struct TStep {
    // Kind picks which fields count: Route reads only Message, Volume reads Channel and Percent,
    // and Solo, Unsolo and Mute read only Channel.
    enum { Route, Volume, Solo, Unsolo, Mute } Kind;
    std::vector<uint8_t> Message; // Route
    TChannel Channel = 0;
    int Percent = 0;              // Volume
};

// The braces fill the fields in declaration order, so a field left out keeps its default of empty
// or zero.
TStep Route(std::vector<uint8_t> Message) { return {TStep::Route, std::move(Message)}; }
TStep Volume(TChannel Channel, int Percent) { return {TStep::Volume, {}, Channel, Percent}; }
TStep Solo(TChannel Channel) { return {TStep::Solo, {}, Channel}; }
TStep Unsolo(TChannel Channel) { return {TStep::Unsolo, {}, Channel}; }
TStep Mute(TChannel Channel) { return {TStep::Mute, {}, Channel}; }

struct TMixCase {
    std::string Name;
    std::vector<TStep> Steps;
    TMessages Expected; // what reaches Synth A
};

// Lets gtest print the case by its name rather than dumping its steps and bytes.
void PrintTo(const TMixCase& Case, std::ostream* Out) { *Out << Case.Name; }

// The All Sound Off a solo sends each channel it leaves out, in channel order.
TMessages LeftOut(uint16_t Soloed)
{
    // Bit n of Soloed stands for channel n + 1. For 0x0001 the loop skips channel 1 and yields 15
    // messages, with statuses 0xB1 through 0xBF.
    TMessages Silenced;
    for (uint8_t Channel = 0; Channel < 16; ++Channel)
        if ((Soloed >> Channel & 1) == 0)
            Silenced.push_back({static_cast<uint8_t>(0xB0 | Channel), ccAllSoundOff, 0});
    return Silenced;
}

// Joins the parts end to end in the order given, so a case can spell out what comes before and
// after a solo's All Sound Offs.
TMessages Concat(std::initializer_list<TMessages> Parts)
{
    TMessages Joined;
    for (const TMessages& Part : Parts)
        Joined.insert(Joined.end(), Part.begin(), Part.end());
    return Joined;
}

// The last volume each channel was sent, if any.
std::map<int, int> LastVolumes(const TMessages& Messages)
{
    // Keys are zero-based channels. A later controller 7 on the same channel overwrites an earlier
    // one, so only the last value survives.
    std::map<int, int> Volumes;
    for (const auto& Message : Messages)
        if ((Message[0] & 0xF0) == 0xB0 && Message[1] == 7)
            Volumes[Message[0] & 0x0F] = Message[2];
    return Volumes;
}

// Members initialise in declaration order, so both ports exist before the split takes their raw
// pointers, and the split is destroyed before them.
class ChannelMix : public LoopbackTest {
protected:
    std::unique_ptr<TMidiOutputPort> PortA = OpenPort(SynthA);
    std::unique_ptr<TMidiOutputPort> PortB = OpenPort(SynthB);
    TChannelSplit Split{PortA.get(), PortB.get()};

    void Run(const std::vector<TStep>& Steps)
    {
        for (const TStep& Step : Steps) {
            switch (Step.Kind) {
            // Program changes and other two-byte messages get zero as their third byte here. The
            // expected records still hold two bytes, as TheOthersControllersStillPass shows.
            case TStep::Route: Split.RouteShortMessage(MakeShortEvent(Step.Message[0], Step.Message[1], Step.Message.size() > 2 ? Step.Message[2] : 0)); break;
            case TStep::Volume: Split.SetChannelVolume(Step.Channel, Step.Percent); break;
            case TStep::Solo: Split.SetChannelSoloed(Step.Channel, true); break;
            case TStep::Unsolo: Split.SetChannelSoloed(Step.Channel, false); break;
            case TStep::Mute: Split.SetChannelMuted(Step.Channel, true); break;
            }
        }
    }
};

class MixCases : public ChannelMix, public testing::WithParamInterface<TMixCase> {};

} // namespace

// Expected covers everything Synth A recorded from StartSong on. After EndSong no note may still
// sound, and each channel's last controller 7 must be the device default again. With the default
// routing every channel here goes to Port A, so Synth B records nothing, not even a solo's All
// Sound Offs.
TEST_P(MixCases, SendWhatTheMixSaysAndLeaveNothingAfterTheSong)
{
    Split.StartSong();
    Run(GetParam().Steps);
    EXPECT_EQ(Sent(SynthA), GetParam().Expected);
    Split.EndSong();
    EXPECT_TRUE(Sounding(Sent(SynthA)).empty());
    for (const auto& [Channel, Value] : LastVolumes(Sent(SynthA)))
        EXPECT_EQ(Value, DefaultControllerValues[7]) << "channel " << Channel + 1;
    EXPECT_EQ(Sent(SynthB), TMessages{});
}

// Volume is a percent of the song's controller 7: 50% of 100 gives 50, 10% of 80 gives 8, and 127%
// of 110 would be 139.7, so it stops at 127. Before the song sends a value, the device default is
// scaled; the expected 114 shows 200% giving the same as 127%. Soloing channel 1 first sends a
// Note Off for each note still sounding on another channel, then the 15 All Sound Offs. A later
// Solo or Unsolo adds nothing, and a muted channel stays silent even when soloed.
INSTANTIATE_TEST_SUITE_P(Cases, MixCases,
    testing::Values(
        TMixCase{"VolumeScalesTheSongsController7", {Volume(0, 50), Route({0xB0, 7, 100})}, {{0xB0, 7, 45}, {0xB0, 7, 50}}},
        TMixCase{"ASliderMoveSendsTheSongsLastValueScaled", {Route({0xB0, 7, 100}), Volume(0, 50)}, {{0xB0, 7, 100}, {0xB0, 7, 50}}},
        TMixCase{"BeforeTheSongsValueTheDevicesDefaultIsScaled", {Volume(2, 200)}, {{0xB2, 7, 114}}},
        TMixCase{"AboveFullVolumeStopsAt127", {Volume(0, 127), Route({0xB0, 7, 110})}, {{0xB0, 7, 114}, {0xB0, 7, 127}}},
        TMixCase{"ZeroSilencesTheChannel", {Volume(0, 0), Route({0xB0, 7, 100})}, {{0xB0, 7, 0}, {0xB0, 7, 0}}},
        TMixCase{"BackToFullSendsTheSongsOwnValue", {Route({0xB0, 7, 80}), Volume(0, 10), Volume(0, 100)},
            {{0xB0, 7, 80}, {0xB0, 7, 8}, {0xB0, 7, 80}}},
        TMixCase{"OtherControllersPassAsTheyAre", {Volume(0, 50), Route({0xB0, 11, 100}), Route({0xB0, 39, 100})},
            {{0xB0, 7, 45}, {0xB0, 11, 100}, {0xB0, 39, 100}}},
        TMixCase{"OtherChannelsKeepTheirVolume", {Volume(1, 50), Route({0xB0, 7, 100})}, {{0xB1, 7, 45}, {0xB0, 7, 100}}},
        TMixCase{"SoloEndsTheOthersNotesAndDropsTheirNoteOns",
            {Route({0x90, 60, 100}), Route({0x91, 64, 100}), Solo(0), Route({0x91, 65, 100}), Route({0x90, 62, 100})},
            Concat({{{0x90, 60, 100}, {0x91, 64, 100}, {0x81, 64, 0}}, LeftOut(0x0001), {{0x90, 62, 100}}})},
        TMixCase{"TheOthersControllersStillPass", {Solo(0), Route({0xB3, 7, 90}), Route({0xC3, 5})},
            Concat({LeftOut(0x0001), {{0xB3, 7, 90}, {0xC3, 5}}})},
        TMixCase{"TwoSoloedBothPlay", {Solo(0), Solo(1), Route({0x91, 64, 100}), Route({0x92, 64, 100})},
            Concat({LeftOut(0x0001), {{0x91, 64, 100}}})},
        TMixCase{"TheLastSoloOffPlaysEveryChannel", {Solo(0), Unsolo(0), Route({0x91, 64, 100})},
            Concat({LeftOut(0x0001), {{0x91, 64, 100}}})},
        TMixCase{"AMutedChannelSoloedStaysMuted", {Mute(0), Solo(0), Route({0x90, 60, 100})},
            Concat({{{0xB0, 120, 0}}, LeftOut(0x0001)})},
        TMixCase{"NoteOffsReachALeftOutChannel", {Route({0x91, 64, 100}), Solo(0), Route({0x81, 64, 0})},
            Concat({{{0x91, 64, 100}, {0x81, 64, 0}}, LeftOut(0x0001), {{0x81, 64, 0}}})}),
    [](const testing::TestParamInfo<TMixCase>& Info) { return Info.param.Name; });

// Once the song has ended, the split only stores the new volume: nothing is sent, yet
// ChannelVolume reports 50.
TEST_F(ChannelMix, AfterTheSongASliderMoveSendsNothing)
{
    Split.StartSong();
    Split.RouteShortMessage(MakeShortEvent(0xB0, 7, 100));
    Split.EndSong();
    Loopback().ClearRecords();
    Split.SetChannelVolume(0, 50);
    EXPECT_EQ(Sent(SynthA), TMessages{});
    EXPECT_EQ(Split.ChannelVolume(0), 50);
}

// A volume set between songs goes out at StartSong. That call sends this one message, for channel
// 5 at half the device default.
TEST_F(ChannelMix, ASongStartsAtTheVolumeSet)
{
    Split.SetChannelVolume(4, 50);
    Split.StartSong();
    EXPECT_EQ(Sent(SynthA), (TMessages{{0xB4, 7, 45}}));
}

// Channel 1 is layered on both ports. Each port got the song's 100, and halving the slider sends
// 50 to each device.
TEST_F(ChannelMix, EachPortOfALayeredChannelGetsItsOwnValueScaled)
{
    TChannelPorts Matrix = ChannelPortsOfMask(0xFFFF);
    Matrix[0] = PortBit(0) | PortBit(1);
    Split.SetChannelPorts(Matrix);
    Split.RouteShortMessage(MakeShortEvent(0xB0, 7, 100));
    Loopback().ClearRecords();
    Split.SetChannelVolume(0, 50);
    EXPECT_EQ(Sent(SynthA), (TMessages{{0xB0, 7, 50}}));
    EXPECT_EQ(Sent(SynthB), (TMessages{{0xB0, 7, 50}}));
}

// With channels 9 to 16 on Port B, soloing channel 1 silences every other channel there too and
// ends the note struck on channel 12. Yet the solo does not show up among the mutes.
TEST_F(ChannelMix, ASoloLeavesOutTheChannelsOnEveryPort)
{
    Split.SetChannelMask(0x00FF);
    Split.RouteShortMessage(MakeShortEvent(0x9B, 70, 100));
    Split.SetChannelSoloed(0, true);
    EXPECT_EQ(Split.SilencedChannels(SynthB), uint16_t(0xFFFE));
    EXPECT_TRUE(Sounding(Sent(SynthB)).empty());
    EXPECT_EQ(Split.MutedChannels(), uint16_t(0)); // the lights' mutes are the user's own
}
