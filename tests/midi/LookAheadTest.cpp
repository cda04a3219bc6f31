// The sequencer's look-ahead: events handed to the devices before their time with
// the clock time they are due at, and withdrawn when the user stops them first.
#include "PlayerFixture.h"

#include "platform/PeriodicTimer.h"

#include <functional>
#include <map>
#include <tuple>

namespace {

constexpr int64_t LookAheadNs = 20 * NsPerMs;

std::vector<uint8_t> Tempo(uint32_t Microseconds)
{
    return {0xFF, 0x51, 0x03, static_cast<uint8_t>(Microseconds >> 16), static_cast<uint8_t>(Microseconds >> 8),
        static_cast<uint8_t>(Microseconds)};
}

// 480 ppqn at 1 ms a tick up to tick 960, 2 ms a tick after it; two tracks whose
// events interleave in time. Their song times in ms are given beside them.
TBytes TwoTracksAcrossATempoChange()
{
    return Concat({Header(1, 2, 480),
        TrackOf({{0, Tempo(480000)}, {0, {0x90, 60, 100}}, {100, {0x80, 60, 0}}, {960, Tempo(960000)},
            {1000, {0x90, 62, 100}}, {1010, {0x80, 62, 0}}}),
        TrackOf({{50, {0x91, 64, 90}}, {150, {0x81, 64, 0}}, {990, {0x91, 65, 90}}, {1005, {0x81, 65, 0}}})});
}

// Status and key of a message, with its song time in ms.
using TExpected = std::tuple<uint8_t, uint8_t, int64_t>;

// Note On 60 on channel 1 and Note On 64 on channel 2 at 10 ms, both off at 200 ms (1 ms a tick).
TBytes TwoNotesAtTenMs()
{
    return Concat({Header(1, 1, 480),
        TrackOf({{0, Tempo(480000)}, {10, {0x90, 60, 100}}, {10, {0x91, 64, 100}}, {200, {0x80, 60, 0}},
            {200, {0x81, 64, 0}}})});
}

class LookAhead : public MidiPlayer {
protected:
    void SetUp() override
    {
        MidiPlayer::SetUp();
        DriveByHand();
        // The test's clock runs an hour ahead of the monotonic one, so that what a port
        // withdraws on that clock (mute, panic) counts as handed ahead here too.
        Now = MonotonicNanoseconds() + 3600 * 1000 * NsPerMs;
        Player.SetLookAheadNs(LookAheadNs);
    }

    // The messages recorded, Note Ons and Note Offs alone.
    static std::vector<TRecordedMessage> Notes()
    {
        std::vector<TRecordedMessage> Notes;
        for (const TRecordedMessage& Message : Loopback().Recorded(Synth))
            if ((Message.Short & 0xE0) == 0x80)
                Notes.push_back(Message);
        return Notes;
    }

    // The first Note On of Key recorded.
    static TRecordedMessage NoteOn(uint8_t Key)
    {
        for (const TRecordedMessage& Message : Notes())
            if ((Message.Short & 0xF0) == 0x90 && (Message.Short >> 8 & 0x7F) == Key)
                return Message;
        ADD_FAILURE() << "no Note On of key " << int{Key};
        return {};
    }
};

TEST_F(LookAhead, EveryEventIsDueAtItsSongTimeToTheNanosecond)
{
    Load(TwoTracksAcrossATempoChange());
    const int64_t Start = Now.load();
    Player.SetPlay(true);
    for (const int64_t StepMs : {3, 7, 1, 13, 40, 2, 90, 33, 500, 250, 171, 4, 9})
        Step(StepMs * NsPerMs);
    // Every event was handed ahead, at most a look-ahead before its time.
    std::vector<TExpected> Stamped;
    for (const TRecordedMessage& Message : Notes()) {
        ASSERT_NE(Message.DueNs, TRecordedMessage::SentAtOnce);
        Stamped.emplace_back(static_cast<uint8_t>(Message.Short), static_cast<uint8_t>(Message.Short >> 8),
            Message.DueNs - Start - LookAheadNs);
    }
    std::sort(Stamped.begin(), Stamped.end(), [](const TExpected& A, const TExpected& B) { return std::get<2>(A) < std::get<2>(B); });
    const std::vector<TExpected> Expected = {{0x90, 60, 0}, {0x91, 64, 50 * NsPerMs}, {0x80, 60, 100 * NsPerMs},
        {0x81, 64, 150 * NsPerMs}, {0x91, 65, 1020 * NsPerMs}, {0x90, 62, 1040 * NsPerMs},
        {0x81, 65, 1050 * NsPerMs}, {0x80, 62, 1060 * NsPerMs}};
    EXPECT_EQ(Stamped, Expected);
}

TEST_F(LookAhead, EachStepHandsOnWhatFallsDueWithinTheLookAheadAndWakesALookAheadBeforeTheNext)
{
    Load(TwoNotesAtTenMs());
    Player.SetPlay(true);
    const int64_t Wake = Player.TimerProc(); // the song starts a look-ahead after Play
    EXPECT_TRUE(Notes().empty());
    EXPECT_EQ(Wake, Now.load() + 10 * NsPerMs); // when its first notes are a look-ahead away
    Step(10 * NsPerMs);
    EXPECT_EQ(Notes().size(), 2u);
}

TEST_F(LookAhead, TheSongEndsOnceItsLastEventsHandedAheadAreDue)
{
    Load(TwoNotesAtTenMs());
    Player.SetPlay(true);
    Step(200 * NsPerMs); // the Note Offs at 200 ms are handed on, due in 20 ms
    EXPECT_EQ(Player.State(), psPlaying);
    for (const TRecordedMessage& Message : Notes())
        EXPECT_FALSE(Message.Withdrawn);
    Step(20 * NsPerMs);
    EXPECT_EQ(Player.State(), psStopped);
}

struct TStopCase {
    std::string Name;
    std::function<void(TMidiPlayer&, TMidiOutputPort&)> Action;
    bool OtherChannelWithdrawn;
};

class WithdrawnAhead : public LookAhead, public testing::WithParamInterface<TStopCase> {};

// With both notes handed ahead and not yet due, the user's action leaves nothing of
// them to sound and nothing counted as sounding.
TEST_P(WithdrawnAhead, NothingHandedAheadSoundsAfterTheActionNorStaysCounted)
{
    Load(TwoNotesAtTenMs());
    Player.SetPlay(true);
    Step(10 * NsPerMs); // the notes at 10 ms are handed on, due 20 ms from here
    ASSERT_EQ(Notes().size(), 2u);
    ASSERT_EQ(Device.NoteCount(0, 60), 1);
    GetParam().Action(Player, Device);
    EXPECT_TRUE(NoteOn(60).Withdrawn);
    EXPECT_EQ(NoteOn(64).Withdrawn, GetParam().OtherChannelWithdrawn);
    EXPECT_EQ(Device.NoteCount(0, 60), 0);
}

INSTANTIATE_TEST_SUITE_P(Actions, WithdrawnAhead,
    testing::Values(TStopCase{"Stop", [](TMidiPlayer& Player, TMidiOutputPort&) { Player.Stop(); }, true},
        TStopCase{"Pause", [](TMidiPlayer& Player, TMidiOutputPort&) { Player.SetPaused(true); }, true},
        TStopCase{"SeekBack", [](TMidiPlayer& Player, TMidiOutputPort&) { Player.SetPosition(0); }, true},
        TStopCase{"SeekOn", [](TMidiPlayer& Player, TMidiOutputPort&) { Player.SetPosition(100); }, true},
        TStopCase{"Panic", [](TMidiPlayer&, TMidiOutputPort& Port) { Port.Panic(); }, true},
        TStopCase{"MuteOfChannel1", [](TMidiPlayer&, TMidiOutputPort& Port) { Port.SilenceChannel(0); }, false}),
    [](const testing::TestParamInfo<TStopCase>& Info) { return Info.param.Name; });

TEST_F(LookAhead, APauseHandsTheWithdrawnNotesOnAgainWhenPlayResumes)
{
    Load(TwoNotesAtTenMs());
    Player.SetPlay(true);
    Step(10 * NsPerMs);
    Player.SetPaused(true);
    Loopback().ClearRecords();
    Now += 5000 * NsPerMs;
    const int64_t Resumed = Now.load();
    Player.SetPaused(false);
    Step(10 * NsPerMs);
    ASSERT_EQ(Notes().size(), 2u);
    // The song went on from its start, where the pause was heard, a look-ahead after the resume.
    EXPECT_EQ(NoteOn(60).DueNs, Resumed + LookAheadNs + 10 * NsPerMs);
    EXPECT_FALSE(NoteOn(60).Withdrawn);
}

// At a loop's end handed ahead, the notes before it are not withdrawn: they end at the
// loop's end itself, and the loop's start follows on from there.
TEST_F(LookAhead, ALoopEndsItsNotesAtItsEndAndStartsAgainFromThere)
{
    Load(TwoNotesAtTenMs());
    Player.SetLoop({0, 15}); // 15 ms
    const int64_t Start = Now.load();
    Player.SetPlay(true);
    Step(15 * NsPerMs); // the notes at 10 ms and the loop's end at 15 ms are handed on
    std::vector<TExpected> Stamped;
    for (const TRecordedMessage& Message : Notes()) {
        EXPECT_FALSE(Message.Withdrawn);
        Stamped.emplace_back(static_cast<uint8_t>(Message.Short), static_cast<uint8_t>(Message.Short >> 8),
            Message.DueNs - Start - LookAheadNs);
    }
    const std::vector<TExpected> Expected = {{0x90, 60, 10 * NsPerMs}, {0x91, 64, 10 * NsPerMs},
        {0x80, 60, 15 * NsPerMs}, {0x81, 64, 15 * NsPerMs}};
    EXPECT_EQ(Stamped, Expected);
    Step(10 * NsPerMs); // the notes of the second round, at 25 ms
    ASSERT_EQ(Notes().size(), 6u);
    EXPECT_EQ(Notes()[4].DueNs - Start - LookAheadNs, 25 * NsPerMs);
    EXPECT_EQ(Device.NoteCount(0, 60), 1); // the second round's note, handed on
}

TEST_F(LookAhead, WithoutALookAheadEventsGoOutAtOnceAsBefore)
{
    Player.SetLookAheadNs(0);
    Load(TwoNotesAtTenMs());
    Player.SetPlay(true);
    Step(NsPerMs);
    EXPECT_TRUE(Notes().empty());
    Step(9 * NsPerMs);
    ASSERT_EQ(Notes().size(), 2u);
    EXPECT_EQ(NoteOn(60).DueNs, Now.load()); // due as it is handed on
}

} // namespace
