// The player's loop: at the loop's end, within one step, the notes sounding are
// released, the song is at the loop's start as a seek takes it there, and the
// events at the start follow.
#include "ChannelSplit.h"

#include "PlayerFixture.h"

#include <set>

namespace {

struct TTimed {
    uint32_t Tick;
    TBytes Bytes;
};

// A one-track song at 96 ppqn from its events in time order; 500 ms a quarter
// (a tick lasts 5.2083 ms) unless the events set another tempo at tick 0.
TBytes SongOf(const std::vector<TTimed>& Events)
{
    TBytes Data = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
    uint32_t Last = 0;
    for (const TTimed& Event : Events) {
        AppendVarLen(Data, Event.Tick - Last);
        Data.insert(Data.end(), Event.Bytes.begin(), Event.Bytes.end());
        Last = Event.Tick;
    }
    Data.insert(Data.end(), {0x00, 0xFF, 0x2F, 0x00});
    return Concat({Header(0, 1, 96), Track(Data)});
}

TBytes On(uint8_t Note, uint8_t Channel = 0) { return {static_cast<uint8_t>(0x90 | Channel), Note, 0x64}; }
TBytes Off(uint8_t Note, uint8_t Channel = 0) { return {static_cast<uint8_t>(0x80 | Channel), Note, 0x00}; }
TBytes Volume(uint8_t Value) { return {0xB0, 0x07, Value}; }

using TNotes = std::set<std::pair<int, int>>; // channel, key

struct TLoopCase {
    std::string Name;
    std::vector<TTimed> Song;
    TLoopRange Loop;
    int32_t TempoPercent;
    int64_t BeforeNs; // clock time of a step short of the loop's end
    int64_t AfterNs;  // and of the step that passes it
    TMessages AtTheJump; // what the passing step sends
    int32_t Position;    // where it leaves the song
    TNotes Sounding;     // the notes sounding then
};

void PrintTo(const TLoopCase& Case, std::ostream* Out) { *Out << Case.Name; }

class Loops : public MidiPlayer, public testing::WithParamInterface<TLoopCase> {
protected:
    // Steps of 100 ms at most (a longer gap is a stall) until the clock is Ns past the start.
    void StepTo(int64_t Ns)
    {
        while (Now.load() - Start < Ns)
            Step(std::min(100 * NsPerMs, Ns - (Now.load() - Start)));
    }
    TNotes SoundingNotes() const
    {
        TNotes Notes;
        for (int Channel = 0; Channel < 16; ++Channel)
            for (int Key = 0; Key < 128; ++Key)
                if (Device.NoteCount(static_cast<TChannel>(Channel), static_cast<uint8_t>(Key)) > 0)
                    Notes.insert({Channel, Key});
        return Notes;
    }

    const int64_t Start = Now.load();
};

// The reset of the controllers changed before the start goes out before the
// chase brings them back: 90 is channel volume's start value.
const TMessages ResetAndChaseVolume = {{0xB0, 7, 90}, {0xB0, 7, 0x50}};

TMessages Then(TMessages First, const TMessages& Second)
{
    First.insert(First.end(), Second.begin(), Second.end());
    return First;
}

} // namespace

TEST_P(Loops, AtTheEndTheSongGoesOnFromTheStartWithinTheStep)
{
    const auto& Case = GetParam();
    DriveByHand();
    Player.SetTempoPercent(Case.TempoPercent);
    Load(SongOf(Case.Song));
    Player.SetLoop(Case.Loop);
    Player.SetPlay(true);
    StepTo(Case.BeforeNs);
    EXPECT_EQ(Player.LoopJumps(), 0u) << "short of the end";
    Loopback().ClearRecords();
    StepTo(Case.AfterNs);
    EXPECT_EQ(Sent(Synth), Case.AtTheJump);
    EXPECT_EQ(Player.Position(), Case.Position);
    EXPECT_EQ(SoundingNotes(), Case.Sounding);
    EXPECT_GE(Player.LoopJumps(), 1u);
    EXPECT_EQ(Player.State(), psPlaying);
    Player.Stop();
    EXPECT_EQ(SoundingNotes(), TNotes{});
}

// At 96 ppqn and 500 ms a quarter tick 96 is due at 500 ms, 240 at 1250 ms and
// 288 at 1500 ms.
INSTANTIATE_TEST_SUITE_P(Table, Loops,
    testing::Values(
        TLoopCase{"ANoteHeldAcrossTheEndIsReleased",
            {{0, Volume(0x50)}, {0, On(60)}, {96, On(62)}, {192, Off(62)}, {384, Off(60)}}, {96, 288}, 100,
            1499 * NsPerMs, 1510 * NsPerMs, Then({{0x80, 60, 0}}, Then(ResetAndChaseVolume, {{0x90, 62, 0x64}})), 97,
            {{0, 62}}},
        TLoopCase{"AControllerChangedInsideTheLoopGoesBackToItsValueAtTheStart",
            {{0, Volume(0x50)}, {96, On(62)}, {144, Volume(100)}, {192, Off(62)}, {384, Off(60)}}, {96, 240}, 100,
            1249 * NsPerMs, 1251 * NsPerMs, Then(ResetAndChaseVolume, {{0x90, 62, 0x64}}), 96, {{0, 62}}},
        // From tick 144 a quarter lasts 250 ms: tick 240 is due at 1000 ms, not 1250.
        TLoopCase{"ATempoChangeInsideTheLoopMovesItsEnd",
            {{0, Volume(0x50)}, {96, On(62)}, {144, {0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90}}, {192, Off(62)},
                {384, Off(60)}},
            {96, 240}, 100, 999 * NsPerMs, 1001 * NsPerMs, Then(ResetAndChaseVolume, {{0x90, 62, 0x64}}), 96,
            {{0, 62}}},
        TLoopCase{"AtHalfTempoTheEndComesAtTwiceTheClockTime",
            {{0, Volume(0x50)}, {0, On(60)}, {96, On(62)}, {192, Off(62)}, {384, Off(60)}}, {96, 288}, 50,
            2999 * NsPerMs, 3020 * NsPerMs, Then({{0x80, 60, 0}}, Then(ResetAndChaseVolume, {{0x90, 62, 0x64}})), 97,
            {{0, 62}}},
        // A loop of one tick (5.2 ms) passed in one step of 21 ms: its note sounds,
        // is released at the end, and sounds again from the start; the rounds the
        // step passes over beyond that are not played.
        TLoopCase{"ALoopShorterThanOneStep", {{0, Volume(0x50)}, {96, On(62)}, {97, Off(62)}, {384, Off(60)}}, {96, 97},
            100, 499 * NsPerMs, 520 * NsPerMs,
            Then({{0x90, 62, 0x64}, {0x80, 62, 0}}, Then(ResetAndChaseVolume, {{0x90, 62, 0x64}})), 96, {{0, 62}}}),
    [](const testing::TestParamInfo<TLoopCase>& Info) { return Info.param.Name; });

namespace {

// Note 60 held from 0 to tick 384, controller 7 to 80 at 0, Note 62 from 96 to 192.
const std::vector<TTimed> HeldAcross = {{0, Volume(0x50)}, {0, On(60)}, {96, On(62)}, {192, Off(62)}, {384, Off(60)}};

} // namespace

// Nothing falls due between tick 200 and the loop's end at 288 (1500 ms): the
// step wishes to run when the end is reached, not at the next event after it.
TEST_F(MidiPlayer, AStepWishesToRunAtTheLoopsEnd)
{
    DriveByHand();
    Load(SongOf(HeldAcross));
    Player.SetLoop({96, 288});
    Player.SetPlay(true);
    const int64_t Start = Now.load();
    for (int I = 0; I < 10; ++I)
        Step(100 * NsPerMs);
    Now += 100 * NsPerMs;
    EXPECT_EQ(Player.TimerProc() - Start, 1500 * NsPerMs);
}

TEST_F(MidiPlayer, AStallAcrossTheLoopsEndComesBackIntoTheLoopAsASeek)
{
    DriveByHand();
    Load(SongOf(HeldAcross));
    Player.SetLoop({96, 288});
    Player.SetPlay(true);
    Step(4 * NsPerMs);
    Loopback().ClearRecords();
    Step(3000 * NsPerMs); // 3004 ms: 1504 ms past the end of a loop of 1000 ms
    // Nothing was played past tick 0: the controllers stand as they did at the
    // loop's start, and only the Note Off is owed; the notes passed stay unsent.
    EXPECT_EQ(Sent(Synth), (TMessages{{0x80, 60, 0}}));
    EXPECT_EQ(Player.Position(), 96 + 96 * 504 / 500);
    EXPECT_EQ(Device.NoteCount(0, 60), 0);
    EXPECT_EQ(Player.LoopJumps(), 1u);
}

TEST_F(MidiPlayer, APositionPastTheLoopsEndPlaysOnToTheSongsEnd)
{
    DriveByHand();
    Load(SongOf(HeldAcross));
    Player.SetLoop({96, 288});
    Player.SetPosition(300);
    Player.SetPlay(true);
    Step(4 * NsPerMs);
    Step(1000 * NsPerMs);
    EXPECT_EQ(Player.State(), psStopped);
    EXPECT_EQ(Player.LoopJumps(), 0u);
}

TEST_F(MidiPlayer, AttachingASongOrAnEmptyRangeClearsTheLoop)
{
    Load(SongOf(HeldAcross));
    Player.SetLoop({96, 288});
    EXPECT_EQ(Player.Loop(), (TLoopRange{96, 288}));
    Player.SetLoop({288, 96});
    EXPECT_TRUE(Player.Loop().Empty());
    Player.SetLoop({96, 288});
    Load(SongOf(HeldAcross));
    EXPECT_TRUE(Player.Loop().Empty());
}

// The song plays through the channel split with a transposition and a muted
// channel: at the loop's end the notes sounding end on the keys they sounded
// on, and the muted channel's notes never sound.
TEST_F(MidiPlayer, AtTheLoopsEndTransposedNotesEndOnTheirKeysAndMutedOnesStaySilent)
{
    TChannelSplit Split{&Device, &Device};
    VirtualMIDIPort.OnShortMessage = [&Split](int32_t Route, const TEventData& Data) { Split.RouteShortMessage(Route, Data); };
    Split.SetTranspose(2);
    Split.SetChannelMuted(1, true);
    DriveByHand();
    Load(SongOf({{0, On(60)}, {0, On(64, 1)}, {96, On(67)}, {96, On(67, 1)}, {384, Off(60)}, {384, Off(64, 1)}}));
    Player.SetLoop({0, 192});
    Player.SetPlay(true);
    Step(4 * NsPerMs);
    Step(990 * NsPerMs);
    Loopback().ClearRecords();
    Step(10 * NsPerMs); // past the end at 1000 ms
    TMessages FirstChannel, MutedNoteOns;
    for (const auto& Message : Sent(Synth)) {
        if ((Message[0] & 0x0F) == 0)
            FirstChannel.push_back(Message);
        else if (Message[0] == 0x91 && Message[2] != 0)
            MutedNoteOns.push_back(Message);
    }
    EXPECT_EQ(FirstChannel, (TMessages{{0x80, 62, 0}, {0x80, 69, 0}, {0x90, 62, 0x64}}));
    EXPECT_EQ(MutedNoteOns, TMessages{});
    for (int Key = 0; Key < 128; ++Key) {
        EXPECT_EQ(Device.NoteCount(1, static_cast<uint8_t>(Key)), 0) << Key;
        EXPECT_EQ(Device.NoteCount(0, static_cast<uint8_t>(Key)), Key == 62 ? 1 : 0) << Key;
    }
    Player.Stop(); // its Note Offs go through the split, which ends with this test
    VirtualMIDIPort.OnShortMessage = nullptr;
}
