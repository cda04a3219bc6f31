// The split's matrix over four ports on four loopback devices: each channel to
// its ports (one, or several layered), songs whose tracks name their ports, and
// nothing left sounding on any port after a stop, a pause, a seek, a mute, a
// transposition or a panic.
#include "ChannelSplit.h"
#include "SongPorts.h"
#include "cmpMidiOutput.h"
#include "cmpMidiPlayer.h"

#include "Loopback.h"
#include "SongFixture.h"
#include "SoundingNotes.h"

#include <map>
#include <string>

namespace {

// Indices of the four loopback devices in the order SetUpTestSuite lists them; each one indexes
// both Ports and Sent().
constexpr int SynthA = 0, SynthB = 1, SynthC = 2, SynthD = 3;
constexpr int Devices = 4;
constexpr int64_t NsPerMs = 1000000;

// "A,B,AB,..." as the settings file writes it: sixteen entries of port letters.
TChannelPorts Matrix(const std::string& Text)
{
    // Each comma moves to the next channel and each letter ORs in its port's bit, so "AB" gives
    // PortBit(0) | PortBit(1) and an empty entry leaves the channel with no port; a sixteenth
    // comma would make at() throw std::out_of_range.
    TChannelPorts Result{};
    size_t Channel = 0;
    for (const char Letter : Text) {
        if (Letter == ',')
            ++Channel;
        else
            Result.at(Channel) |= PortBit(Letter - 'A');
    }
    // Fifteen commas mean sixteen entries; a shorter text only flags a failure and leaves the
    // remaining channels at zero.
    EXPECT_EQ(Channel, size_t(15)) << Text;
    return Result;
}

class PortMatrix : public LoopbackTest {
protected:
    // The suite adds a fourth synth for itself and afterwards sets the list back to three synths,
    // so suites that follow see that set.
    static void SetUpTestSuite() { Loopback().SetDevices({"Synth A", "Synth B", "Synth C", "Synth D"}, {"Keys 1", "Keys 2"}); }
    static void TearDownTestSuite() { Loopback().SetDevices({"Synth A", "Synth B", "Synth C"}, {"Keys 1", "Keys 2"}); }

    void SetUp() override
    {
        LoopbackTest::SetUp();
        Split.SetPortCount(Devices);
    }

    void Route(const TMessages& Messages)
    {
        for (const auto& Message : Messages)
            Split.RouteShortMessage(MakeShortEvent(Message[0], Message[1], Message.size() > 2 ? Message[2] : 0));
    }

    // No device sounds a note, and no port's books owe one.
    void ExpectSilence(const std::string& After)
    {
        // Checks both sides: each device's received bytes must leave no note unended, and the
        // port's own counts must be zero for all 16 channels and 128 keys, so a port that sent its
        // Note Offs but still owes them fails.
        for (int Device = 0; Device < Devices; ++Device) {
            EXPECT_TRUE(Sounding(Sent(Device), true).empty()) << "device " << Device << " after " << After;
            for (int Channel = 0; Channel < 16; ++Channel)
                for (int Key = 0; Key < 128; ++Key)
                    if (Ports[static_cast<size_t>(Device)]->NoteCount(static_cast<TChannel>(Channel), static_cast<uint8_t>(Key)) != 0)
                        ADD_FAILURE() << "port " << Device << " still counts key " << Key << " of channel " << Channel + 1 << " after " << After;
        }
    }

    // Ports is declared before Split, so the ports open before Split takes their raw pointers, and
    // they outlive Split when the fixture is destroyed.
    std::array<std::unique_ptr<TMidiOutputPort>, Devices> Ports = {OpenPort(SynthA), OpenPort(SynthB), OpenPort(SynthC), OpenPort(SynthD)};
    TChannelSplit Split{Ports[0].get(), Ports[1].get(), Ports[2].get(), Ports[3].get()};
};

// One routing case: a port count, a matrix text for Matrix, and for each device a mask whose bit n
// stands for channel index n.
struct TMatrixCase {
    std::string Name;
    int PortCount;
    std::string Matrix;
    std::array<uint16_t, Devices> Channels; // the channels each device receives
};

void PrintTo(const TMatrixCase& Case, std::ostream* Out) { *Out << Case.Name; }

class MatrixRouting : public PortMatrix, public testing::WithParamInterface<TMatrixCase> {};

} // namespace

// Every channel sends a volume change and a Note On; each device must receive exactly the pairs of
// the channels in its mask, in channel order.
TEST_P(MatrixRouting, EveryChannelReachesExactlyItsPorts)
{
    const TMatrixCase& Case = GetParam();
    Split.SetPortCount(Case.PortCount);
    Split.SetChannelPorts(Matrix(Case.Matrix));
    for (uint8_t Channel = 0; Channel < 16; ++Channel)
        Route({{static_cast<uint8_t>(0xB0 | Channel), 7, 100}, {static_cast<uint8_t>(0x90 | Channel), 60, 100}});
    for (int Device = 0; Device < Devices; ++Device) {
        TMessages Expected;
        for (uint8_t Channel = 0; Channel < 16; ++Channel)
            if ((Case.Channels[static_cast<size_t>(Device)] >> Channel & 1) != 0)
                Expected.insert(Expected.end(), {{static_cast<uint8_t>(0xB0 | Channel), 7, 100}, {static_cast<uint8_t>(0x90 | Channel), 60, 100}});
        EXPECT_EQ(Sent(Device), Expected) << "device " << Device;
    }
}

// Worked case: in TwoPortsAsAMask the channels naming A are 0, 2 and 4 to 7, giving 0x00F5, and
// the rest give 0xFF0A. PortsBeyondThoseInUseGoToA shows that with two ports a port past the count
// is dropped and a channel left with none goes to A: channel index 3 "BC" reaches only B (0x0008),
// while "C", "D" and "CD" land on A.
INSTANTIATE_TEST_SUITE_P(Cases, MatrixRouting,
    testing::Values(
        TMatrixCase{"TwoPortsAsAMask", 2, "A,B,A,B,A,A,A,A,B,B,B,B,B,B,B,B", {0x00F5, 0xFF0A, 0, 0}},
        TMatrixCase{"FourPortsOneEach", 4, "A,A,A,A,B,B,B,B,C,C,C,C,D,D,D,D", {0x000F, 0x00F0, 0x0F00, 0xF000}},
        TMatrixCase{"FourPortsLayered", 4, "AB,A,ABCD,C,D,CD,B,A,A,A,A,A,A,A,A,BD", {0x7F87, 0x8045, 0x002C, 0x8034}},
        TMatrixCase{"PortsBeyondThoseInUseGoToA", 2, "C,D,CD,BC,A,A,A,A,A,A,A,A,A,A,A,A", {0xFFF7, 0x0008, 0, 0}},
        TMatrixCase{"ThreePortsOfFour", 3, "D,C,B,A,A,A,A,A,A,A,A,A,A,A,A,A", {0xFFF9, 0x0004, 0x0002, 0}}),
    [](const testing::TestParamInfo<TMatrixCase>& Info) { return Info.param.Name; });

// The mask has a bit per channel, set when that channel includes port A: 0x00F5 reads back as A on
// channels 0, 2 and 4 to 7 and B elsewhere, and "AB,C,A,D,..." has A only on channels 0 and 2,
// giving 0x0005.
TEST_F(PortMatrix, TheMaskViewReadsAndWritesPortAAndB)
{
    Split.SetChannelMask(0x00F5);
    EXPECT_EQ(Split.ChannelPorts(), Matrix("A,B,A,B,A,A,A,A,B,B,B,B,B,B,B,B"));
    Split.SetChannelPorts(Matrix("AB,C,A,D,B,B,B,B,B,B,B,B,B,B,B,B"));
    EXPECT_EQ(Split.ChannelMask(), uint16_t(0x0005));
    // Layering and ports C and D cannot be shown as a mask, and this matrix uses all four ports,
    // bits 0 to 3.
    EXPECT_FALSE(IsChannelMask(Split.ChannelPorts()));
    EXPECT_EQ(PortsOfMatrix(Split.ChannelPorts()), TPortSet(0x0F));
}

// A layered note is counted on each port: its Note Off, a mute, a transposition
// changed meanwhile and a panic reach every copy.
TEST_F(PortMatrix, ALayeredChannelIsCountedInEachPortsBooks)
{
    Split.SetChannelPorts(Matrix("AC,BD,A,A,A,A,A,A,A,A,A,A,A,A,A,A"));
    // With +3 the Note On of key 60 on channel index 0 goes out as 63 on both A and C, and each
    // port counts it once.
    Split.SetTranspose(3);
    Route({{0x90, 60, 100}, {0x91, 50, 100}});
    EXPECT_EQ(Sent(SynthA), (TMessages{{0x90, 63, 100}}));
    EXPECT_EQ(Sent(SynthC), (TMessages{{0x90, 63, 100}}));
    EXPECT_EQ(Ports[0]->NoteCount(0, 63), 1);
    EXPECT_EQ(Ports[2]->NoteCount(0, 63), 1);
    // After the shift moves to -5, the Note Off of key 60 still ends 63, the key it went out with,
    // while the new Note On becomes 55.
    Split.SetTranspose(-5);
    Route({{0x80, 60, 0}, {0x90, 60, 100}});
    EXPECT_EQ(Sent(SynthC), (TMessages{{0x90, 63, 100}, {0x80, 63, 0}, {0x90, 55, 100}}));
    // Note 50 on channel index 1 went out as 53 on B and D, so muting the channel sends that owed
    // Note Off and then All Sound Off on both ports.
    Split.SetChannelMuted(1, true);
    EXPECT_EQ(Sent(SynthB), (TMessages{{0x91, 53, 100}, {0x81, 53, 0}, {0xB1, ccAllSoundOff, 0}}));
    EXPECT_EQ(Sent(SynthD), (TMessages{{0x91, 53, 100}, {0x81, 53, 0}, {0xB1, ccAllSoundOff, 0}}));
    EXPECT_EQ(Sent(SynthA), (TMessages{{0x90, 63, 100}, {0x80, 63, 0}, {0x90, 55, 100}})) << "a port without the channel hears nothing";
    // Ports A and C still owe key 55, so the panic must end those too.
    Split.Panic();
    ExpectSilence("mute and panic");
}

// Muted on one port of its layer, a channel still sounds on the other, and lights on both.
TEST_F(PortMatrix, AMuteOnOnePortLeavesTheChannelsOtherPorts)
{
    Split.SetChannelPorts(Matrix("AB,A,A,A,A,A,A,A,A,A,A,A,A,A,A,A"));
    // In this overload the first argument is the port: port B mutes channel index 0, as
    // MutedChannels(1) shows, while port A keeps it.
    Split.SetChannelMuted(1, 0, true);
    EXPECT_EQ(Split.MutedChannels(1), uint16_t(1));
    EXPECT_EQ(Split.MutedChannels(0), uint16_t(0));
    Route({{0x90, 60, 100}, {0xB0, 7, 90}});
    EXPECT_EQ(Sent(SynthA), (TMessages{{0x90, 60, 100}, {0xB0, 7, 90}}));
    // The mute itself sends All Sound Off to B; afterwards B drops the Note On but still passes
    // the volume change.
    EXPECT_EQ(Sent(SynthB), (TMessages{{0xB0, ccAllSoundOff, 0}, {0xB0, 7, 90}}));
    // Activity is a channel mask per port, and it counts messages routed to a port even when that
    // port's mute drops them.
    const auto Activity = Split.TakePortActivity();
    EXPECT_EQ(Activity[0], uint16_t(1));
    EXPECT_EQ(Activity[1], uint16_t(1)) << "a muted channel still lights";
    EXPECT_EQ(Split.TakeChannelActivity(), uint16_t(0)) << "taking cleared every port";
}

// With three ports, route numbers 0 to 2 pick ports A to C, MatrixRoute goes through the matrix to
// A, and 3, 7 and 200 have no port and go to A.
TEST_F(PortMatrix, ASongPortGoesToItsPortAndANumberWithoutOneToPortA)
{
    Split.SetPortCount(3);
    const struct {
        int32_t Route;
        int Device;
    } Cases[] = {{TChannelSplit::MatrixRoute, SynthA}, {0, SynthA}, {1, SynthB}, {2, SynthC}, {3, SynthA}, {7, SynthA}, {200, SynthA}};
    for (const auto& Case : Cases) {
        // Records are cleared for each case, so a device's count covers only this route's Note On
        // and system-exclusive message: 2 on the chosen device, 0 elsewhere.
        Loopback().ClearRecords();
        Split.RouteShortMessage(Case.Route, MakeShortEvent(0x93, 60, 100));
        const uint8_t Sysex[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
        Split.RouteSysex(Case.Route, Sysex, sizeof Sysex);
        for (int Device = 0; Device < Devices; ++Device)
            EXPECT_EQ(Sent(Device).size(), size_t(Device == Case.Device ? 2 : 0)) << "route " << Case.Route << ", device " << Device;
    }
}

// --- Songs whose tracks name their ports ---

namespace {

// A meta event 0x21 at delta 0 whose single data byte is the port number.
TBytes PortEvent(uint8_t Number) { return {0x00, 0xFF, 0x21, 0x01, Number}; }

TBytes NoteOf(uint8_t Channel, uint8_t Key)
{
    // Note On at delta 0, then its Note Off 0x60 = 96 ticks later, one quarter at 96 ppqn.
    return {0x00, static_cast<uint8_t>(0x90 | Channel), Key, 100, 0x60, static_cast<uint8_t>(0x80 | Channel), Key, 0};
}

// Tracks after the conductor's (96 ppqn, 500 ms a quarter): each a quarter note.
TBytes SongOf(const std::vector<TBytes>& Tracks)
{
    // Format 1 with one more track than given, because the conductor track carrying the tempo
    // comes first; each given track follows as its own chunk.
    TBytes File = Concat({Header(1, static_cast<uint16_t>(Tracks.size() + 1), 96), Track({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20})});
    for (const TBytes& Events : Tracks) {
        const TBytes Chunk = Track(Events);
        File.insert(File.end(), Chunk.begin(), Chunk.end());
    }
    return File;
}

// Port 0 and port 1 on channel 1 each with a program, port 3's channel 6 with
// system-exclusive data, a track without a port event, one naming port 9, and
// one moving from port 2 to port 1 after its first note.
TBytes PortSong()
{
    // The first two tracks both use channel index 0 on different ports, so only port routing keeps
    // them apart.
    return SongOf({Concat({PortEvent(0), {0x00, 0xC0, 0x05}, NoteOf(0, 60)}),
        Concat({PortEvent(1), {0x00, 0xC0, 0x07}, NoteOf(0, 62)}),
        Concat({PortEvent(3), {0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, NoteOf(5, 64)}),
        Concat({{0x00, 0xB3, 0x07, 0x50}, NoteOf(3, 65)}),
        Concat({PortEvent(9), NoteOf(2, 67)}),
        Concat({PortEvent(2), NoteOf(1, 69), PortEvent(1), NoteOf(1, 71)})});
}

// Wires the player, the track outputs and the split together: each message the player sends to the
// virtual port reaches Split with its track's route, and the player runs in manual steps on the
// clock Now.
class SongPorts : public PortMatrix {
protected:
    void SetUp() override
    {
        PortMatrix::SetUp();
        VirtualMIDIPort.OnShortMessage = [this](int32_t Route, const TEventData& Data) { Split.RouteShortMessage(Route, Data); };
        VirtualMIDIPort.OnSysex = [this](int32_t Route, const uint8_t* Data, int32_t Length) { Split.RouteSysex(Route, Data, Length); };
        Routing.SetDefaultOutputPort(VirtualPortId);
        Player.SetTrackOutputs(&Routing);
        Player.SetSendSysex(true);
        Player.SetManualSteps(true);
        Player.Clock = [this] { return Now; };
    }
    void TearDown() override
    {
        // The player stops before the outputs are deactivated, and the callbacks, which capture
        // this, are cleared last so nothing reaches Split once the fixture is gone.
        Player.Stop();
        Routing.SetActive(false);
        VirtualMIDIPort.OnShortMessage = nullptr;
        VirtualMIDIPort.OnSysex = nullptr;
    }

    void Load(const TBytes& File, bool FollowSongPorts)
    {
        // Routing lets go of the old song first, because assigning Song destroys the song Routing
        // points at; the song-port option is set on both sides before Routing builds its entries
        // from the new song.
        Routing.SetMidiData(nullptr);
        Song = SongFrom(File);
        Routing.SetSongPorts(FollowSongPorts);
        Split.SetSongPorts(FollowSongPorts);
        Routing.SetMidiData(Song.get());
        Routing.SetActive(true);
        Player.AttachMidiData();
        Player.Rewind();
    }

    void PlayFor(int64_t Milliseconds)
    {
        // Starts playback if needed, then advances the clock in 10 ms steps with one TimerProc
        // each, so PlayFor(1500) runs 150 steps.
        if (!Player.Play())
            Player.SetPlay(true);
        for (int64_t Step = 0; Step < Milliseconds; Step += 10) {
            Now += 10 * NsPerMs;
            Player.TimerProc();
        }
    }

    // The notes a device received, in order.
    static TMessages Notes(int Device)
    {
        // Masking with 0xE0 keeps statuses 0x80 to 0x9F: the Note Offs and Note Ons of every
        // channel.
        TMessages Result;
        for (const auto& Message : Sent(Device))
            if ((Message[0] & 0xE0) == 0x80)
                Result.push_back(Message);
        return Result;
    }

    int64_t Now = 1000 * NsPerMs;
    std::unique_ptr<TMidiData> Song;
    TTrackOutputs Routing{nullptr};
    TMidiPlayer Player{nullptr};
};

} // namespace

TEST(SongPortUse, NamesThePortsAndCountsTheChannelsOnEach)
{
    const std::unique_ptr<TMidiData> Song = SongFrom(PortSong());
    const TSongPortUse Use = SongPortUse(*Song);
    // The track without a port event counts as port 0, and each port number appears once, in
    // ascending order.
    EXPECT_EQ(Use.Ports, (std::vector<int32_t>{0, 1, 2, 3, 9}));
    EXPECT_TRUE(Use.NamesSeveralPorts());
    // 0:1 and 0:4 (the track without a port event), 1:1 twice, 3:6, 9:3, 2:2 and 1:2.
    EXPECT_EQ(Use.Channels, 7);
    const std::unique_ptr<TMidiData> OnePort = SongFrom(SongOf({Concat({PortEvent(0), NoteOf(0, 60)}), Concat({PortEvent(0), NoteOf(9, 36)})}));
    EXPECT_EQ(SongPortUse(*OnePort).Ports, std::vector<int32_t>{0});
    EXPECT_FALSE(SongPortUse(*OnePort).NamesSeveralPorts()) << "one port named: the matrix plays it";
}

TEST(SongPortUse, ATracksFirstPortIsTheOneNamedBeforeItsFirstChannelMessage)
{
    const std::unique_ptr<TMidiData> Song
        = SongFrom(SongOf({Concat({PortEvent(2), NoteOf(0, 60)}), Concat({NoteOf(0, 60), PortEvent(3)}), NoteOf(0, 60)}));
    // Track 0 is the conductor, so the given tracks start at index 1; a port event after the first
    // note, or none at all, leaves the initial port at 0.
    EXPECT_EQ(InitialPortNumber(*Song->Tracks(1)), 2);
    EXPECT_EQ(InitialPortNumber(*Song->Tracks(2)), 0) << "named after its first note";
    EXPECT_EQ(InitialPortNumber(*Song->Tracks(3)), 0) << "named nowhere";
}

TEST_F(SongPorts, EachTrackPlaysOnThePortItsEventsName)
{
    Split.SetChannelPorts(Matrix("B,B,B,B,B,B,B,B,B,B,B,B,B,B,B,B")); // not used for such a song
    Load(PortSong(), true);
    PlayFor(1500);
    // Port 9 lies beyond the four in use and the fourth track names no port, so both play on A;
    // the last track's note 69 goes to C and, after its second port event, note 71 goes to B.
    EXPECT_EQ(Sent(SynthA), (TMessages{{0xC0, 0x05}, {0xC0, 0x05}, {0x90, 60, 100}, {0xB3, 7, 0x50}, {0x93, 65, 100},
                                {0x92, 67, 100}, {0x80, 60, 0}, {0x83, 65, 0}, {0x82, 67, 0}}));
    EXPECT_EQ(Sent(SynthB), (TMessages{{0xC0, 0x07}, {0xC0, 0x07}, {0x90, 62, 100}, {0x80, 62, 0}, {0x91, 71, 100},
                                {0x81, 71, 0}}));
    EXPECT_EQ(Sent(SynthC), (TMessages{{0x91, 69, 100}, {0x81, 69, 0}}));
    EXPECT_EQ(Sent(SynthD), (TMessages{{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, {0x95, 64, 100}, {0x85, 64, 0}}));
}

TEST_F(SongPorts, WithTheOptionOffTheMatrixPlaysEveryTrack)
{
    // With the option off only channels count: index 0 goes to A, 1 to B, 2 to C, 3 to D, 4 to A
    // and 5 to B, so note 64 on index 5 lands on B.
    Split.SetChannelPorts(Matrix("A,B,C,D,A,B,A,A,A,A,A,A,A,A,A,A"));
    Load(PortSong(), false);
    PlayFor(1500);
    EXPECT_EQ(Notes(SynthA), (TMessages{{0x90, 60, 100}, {0x90, 62, 100}, {0x80, 60, 0}, {0x80, 62, 0}}));
    EXPECT_EQ(Notes(SynthB), (TMessages{{0x95, 64, 100}, {0x91, 69, 100}, {0x85, 64, 0}, {0x81, 69, 0}, {0x91, 71, 100},
                                 {0x81, 71, 0}}));
    EXPECT_EQ(Notes(SynthC), (TMessages{{0x92, 67, 100}, {0x82, 67, 0}}));
    EXPECT_EQ(Notes(SynthD), (TMessages{{0x93, 65, 100}, {0x83, 65, 0}}));
    const TMessages ToA = Sent(SynthA);
    EXPECT_EQ(ToA.front(), (std::vector<uint8_t>{0xC0, 0x05}));
    EXPECT_EQ(std::count(ToA.begin(), ToA.end(), std::vector<uint8_t>{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}), 1)
        << "the song's system-exclusive data goes to Port A";
}

// Halfway through the first quarter every port sounds a note of the song; each
// way of cutting playback short ends them all.
TEST_F(SongPorts, NothingSoundsOnAnyPortAfterStopPauseSeekMuteTranspositionOrPanic)
{
    // "transposition, then stop" moves the shift to +7 while notes sound and plays on for 200 ms,
    // so the stop must end notes struck under -2 even though the shift is now +7.
    const std::pair<std::string, std::function<void()>> Cuts[] = {
        {"stop", [this] { Player.Stop(); }},
        {"pause", [this] {
             Player.SetPaused(true);
             Player.AllNotesOff();
         }},
        {"seek", [this] { Player.SetPosition(0); }},
        {"seek forward", [this] { Player.SetPosition(150); }},
        {"mute", [this] {
             for (uint8_t Channel = 0; Channel < 16; ++Channel)
                 Split.SetChannelMuted(Channel, true);
         }},
        {"transposition, then stop", [this] {
             Split.SetTranspose(7);
             PlayFor(200);
             Player.Stop();
         }},
        {"panic", [this] { Split.Panic(); }},
    };
    // Every round starts afresh: mutes cleared, the shift at -2 so sent keys differ from the
    // song's, the song reloaded and played for 250 ms, half its first quarter, and each device
    // checked to be sounding a note.
    for (const auto& [Name, Cut] : Cuts) {
        SCOPED_TRACE(Name);
        Loopback().ClearRecords();
        for (uint8_t Channel = 0; Channel < 16; ++Channel)
            Split.SetChannelMuted(Channel, false);
        Split.SetTranspose(-2);
        Load(PortSong(), true);
        PlayFor(250);
        for (int Device = 0; Device < Devices; ++Device)
            ASSERT_FALSE(Sounding(Sent(Device), true).empty()) << "device " << Device << " sounds nothing to cut";
        Cut();
        ExpectSilence(Name);
        // Stopping and deactivating after each cut means the next Load starts with nothing carried
        // over.
        Player.Stop();
        Routing.SetActive(false);
    }
}
