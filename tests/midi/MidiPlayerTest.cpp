#include "PlayerFixture.h"

namespace {

enum class TWrite { PlayOn, PlayOff, FastOn, FastOff, PauseOn, PauseOff };

struct TTransition {
    std::string Name;
    TPlayerState From;
    TWrite Write;
    TPlayerState To;
    std::vector<std::string> Raised;
};

class Transitions : public MidiPlayer, public testing::WithParamInterface<TTransition> {
protected:
    void Enter(TPlayerState State)
    {
        if (State == psPlaying || State == psPaused)
            Player.SetPlay(true);
        if (State == psFastForward)
            Player.SetFastForward(true);
        if (State == psPaused)
            Player.SetPaused(true);
        ASSERT_EQ(Player.State(), State);
    }
    void Apply(TWrite Write)
    {
        switch (Write) {
        case TWrite::PlayOn: Player.SetPlay(true); break;
        case TWrite::PlayOff: Player.SetPlay(false); break;
        case TWrite::FastOn: Player.SetFastForward(true); break;
        case TWrite::FastOff: Player.SetFastForward(false); break;
        case TWrite::PauseOn: Player.SetPaused(true); break;
        case TWrite::PauseOff: Player.SetPaused(false); break;
        }
    }
};

} // namespace

TEST_P(Transitions, PropertyWritesMoveTheStateAndRaiseItsEvent)
{
    const auto& Case = GetParam();
    Load(HeldNote(100));
    Enter(Case.From);
    TakeEvents();
    Apply(Case.Write);
    EXPECT_EQ(Player.State(), Case.To);
    EXPECT_EQ(TakeEvents(), Case.Raised);
}

INSTANTIATE_TEST_SUITE_P(Table, Transitions,
    testing::Values(TTransition{"StoppedPlay", psStopped, TWrite::PlayOn, psPlaying, {"play"}},
        TTransition{"StoppedPlayOff", psStopped, TWrite::PlayOff, psStopped, {}},
        TTransition{"StoppedFastForward", psStopped, TWrite::FastOn, psFastForward, {"fastforward"}},
        TTransition{"StoppedFastForwardOff", psStopped, TWrite::FastOff, psStopped, {}},
        TTransition{"StoppedPause", psStopped, TWrite::PauseOn, psStopped, {}},
        TTransition{"StoppedUnpause", psStopped, TWrite::PauseOff, psStopped, {}},
        TTransition{"PausedPlay", psPaused, TWrite::PlayOn, psPlaying, {"play"}},
        TTransition{"PausedFastForward", psPaused, TWrite::FastOn, psFastForward, {"fastforward"}},
        TTransition{"PausedPlayOff", psPaused, TWrite::PlayOff, psStopped, {"stop"}},
        TTransition{"PausedUnpause", psPaused, TWrite::PauseOff, psPlaying, {"play"}},
        TTransition{"PausedPauseAgain", psPaused, TWrite::PauseOn, psPaused, {}},
        TTransition{"PlayingPlay", psPlaying, TWrite::PlayOn, psPlaying, {}},
        TTransition{"PlayingPlayOff", psPlaying, TWrite::PlayOff, psStopped, {"stop"}},
        TTransition{"PlayingFastForward", psPlaying, TWrite::FastOn, psFastForward, {"fastforward"}},
        TTransition{"PlayingPause", psPlaying, TWrite::PauseOn, psPaused, {"pause"}},
        TTransition{"PlayingFastForwardOff", psPlaying, TWrite::FastOff, psPlaying, {}},
        TTransition{"FastForwardPlay", psFastForward, TWrite::PlayOn, psPlaying, {"play"}},
        TTransition{"FastForwardOff", psFastForward, TWrite::FastOff, psStopped, {"stop"}},
        TTransition{"FastForwardPause", psFastForward, TWrite::PauseOn, psPaused, {"pause"}},
        TTransition{"FastForwardPlayOff", psFastForward, TWrite::PlayOff, psStopped, {"stop"}}),
    [](const testing::TestParamInfo<TTransition>& Info) { return Info.param.Name; });

TEST_F(MidiPlayer, StartWithAnInactiveRoutingOnlyRaisesStop)
{
    Player.SetPlay(true);
    EXPECT_EQ(Player.State(), psStopped);
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"stop"});
    Player.Stop();
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{}); // stop while stopped raises nothing
}

TEST_F(MidiPlayer, TimerPeriodIsNeverBelowTheMinimum)
{
    Player.SetTimerPeriod(0);
    EXPECT_EQ(Player.TimerPeriod(), MinimumTimerPeriod);
    Player.SetTimerPeriod(5);
    EXPECT_EQ(Player.TimerPeriod(), 5);
}

struct TScaling {
    int32_t TempoPercent;
    bool FastForward;
    std::vector<int64_t> TimesAfterEachStep; // each step 4 ms of clock
};

class TempoScaling : public MidiPlayer, public testing::WithParamInterface<TScaling> {};

TEST_P(TempoScaling, StepsAdvanceTheSongByScaledClockTime)
{
    DriveByHand();
    Player.SetTempoPercent(GetParam().TempoPercent);
    Load(HeldNote(100));
    if (GetParam().FastForward)
        Player.SetFastForward(true);
    else
        Player.SetPlay(true);
    std::vector<int64_t> Times;
    for (size_t I = 0; I < GetParam().TimesAfterEachStep.size(); ++I) {
        Step(4 * NsPerMs);
        Times.push_back(Player.Time());
    }
    EXPECT_EQ(Times, GetParam().TimesAfterEachStep);
}

INSTANTIATE_TEST_SUITE_P(Cases, TempoScaling,
    testing::Values(TScaling{100, false, {4, 8, 12}}, TScaling{50, false, {2, 4, 6}},
        TScaling{90, false, {3, 7, 10, 14, 18, 21, 25, 28, 32, 36}}, // no drift: 36 ms after 40
        TScaling{100, true, {16, 32}}, TScaling{150, true, {24, 48}}));

TEST_F(MidiPlayer, PausedTimeIsNeverAddedToTheSong)
{
    DriveByHand();
    Load(HeldNote(100));
    Player.SetPlay(true);
    Step(40 * NsPerMs);
    Player.SetPaused(true);
    Step(5000 * NsPerMs);
    EXPECT_EQ(Player.Time(), 40);
    Player.SetPlay(true);
    Step(4 * NsPerMs);
    EXPECT_EQ(Player.Time(), 44);
}

// A paused song has nothing due: its timer sleeps until Resume wakes it, rather
// than stepping on its grid for nothing.
TEST_F(MidiPlayer, APausedStepSleepsUntilWoken)
{
    DriveByHand();
    Load(HeldNote(100));
    Player.SetPlay(true);
    Step(40 * NsPerMs);
    Player.SetPaused(true);
    EXPECT_EQ(Player.TimerProc(), TPeriodicTimer::UntilWoken);
    Player.SetPaused(false);
    EXPECT_NE(Player.TimerProc(), TPeriodicTimer::UntilWoken);
}

TEST_F(MidiPlayer, BackwardSeekWhilePlayingSilencesResetsAndChases)
{
    DriveByHand();
    Load(HeldNote(100));
    Player.SetPlay(true);
    Step(1000 * NsPerMs); // the controller and the note went out
    Loopback().ClearRecords();
    Player.SetPosition(96);
    EXPECT_EQ(Sent(Synth), (TMessages{{0x80, 0x3C, 0}, {0xB0, 7, 90}, {0xB0, 7, 0x50}}));
    EXPECT_EQ(Player.Position(), 96);
    Step(500 * NsPerMs); // playback goes on from the new place
    EXPECT_EQ(Player.Position(), 192);
    EXPECT_EQ(Player.State(), psPlaying);
}

TEST_F(MidiPlayer, StopsByItselfAtTheSongsEnd)
{
    Load(HeldNote(1)); // half a second
    Player.SetPlay(true);
    ASSERT_TRUE(WaitForStop(std::chrono::seconds(5)));
    EXPECT_EQ(Player.State(), psStopped);
    EXPECT_EQ(Player.StopPosition(), Player.Position());
    EXPECT_GE(Player.Position(), 96);
    EXPECT_EQ(Sent(Synth), (TMessages{{0xB0, 7, 0x50}, {0x90, 0x3C, 0x64}, {0x80, 0x3C, 0}}));
    EXPECT_EQ(Device.NoteCount(0, 0x3C), 0);
}

// The controller loads each song into the same data object: the end of the song
// now loaded is measured by its own resolution and tempo, whatever the one before had.
TEST_F(MidiPlayer, TheEndOfASongLoadedAnewIsMeasuredByItsOwnTempoMap)
{
    DriveByHand();
    Load(HeldNote(4)); // 96 ppqn, 500 ms a quarter
    Player.SetPlay(true);
    Step(1000 * NsPerMs);
    Player.Stop();
    Routing.SetActive(false);
    const TBytes Slower = HeldNoteAt(480, 1000000, 4 * 480); // 4 s
    TMemoryStream Stream(Slower.data(), static_cast<int64_t>(Slower.size()));
    Song->LoadFromStream(Stream);
    Player.SeekToEnd();
    EXPECT_EQ(Player.Position(), 4 * 480);
    EXPECT_EQ(Player.Time(), 4000);
}

TEST_F(MidiPlayer, FastForwardFromStoppedSendsNotes)
{
    Load(HeldNote(4)); // two seconds, half a second at four times the speed
    Player.SetFastForward(true);
    EXPECT_EQ(Player.Speed(), 4);
    ASSERT_TRUE(WaitForStop(std::chrono::seconds(5)));
    EXPECT_EQ(Sent(Synth), (TMessages{{0xB0, 7, 0x50}, {0x90, 0x3C, 0x64}, {0x80, 0x3C, 0}}));
}

// Tick 1 at 96 ppqn and 500 ms a quarter is due at 5,208,334 ns of song time
// (5.2083333 ms rounded up to the nanosecond).
struct TDueCase {
    int32_t TempoPercent;
    int64_t DueNs; // clock time after the start at which the Note Off is due
};

class EventsOnTime : public MidiPlayer, public testing::WithParamInterface<TDueCase> {};

TEST_P(EventsOnTime, AnEventGoesOutAtTheNanosecondItIsDue)
{
    DriveByHand();
    Player.SetTempoPercent(GetParam().TempoPercent);
    Load(HeldNoteTicks(1));
    Player.SetPlay(true);
    const int64_t Start = Now.load();
    const int64_t Wish = Player.TimerProc(); // the controller and the Note On, due at once
    EXPECT_EQ(Wish - Start, GetParam().DueNs);
    Loopback().ClearRecords();
    Now = Start + GetParam().DueNs - 1;
    Player.TimerProc();
    EXPECT_EQ(Sent(Synth), TMessages{}) << "one nanosecond early";
    Now = Start + GetParam().DueNs;
    Player.TimerProc();
    EXPECT_EQ(Sent(Synth), (TMessages{{0x80, 0x3C, 0}}));
}

INSTANTIATE_TEST_SUITE_P(Tempi, EventsOnTime,
    testing::Values(TDueCase{100, 5208334}, TDueCase{50, 10416668}, TDueCase{300, 1736112}));

// One tick a quarter of 16.777 s: the Note Off 2^28 - 1 ticks after the Note On
// is due 142 years on, and the step wishes to run then.
TEST_F(MidiPlayer, AnEventDueInYearsIsWishedForWhenItIsDue)
{
    DriveByHand();
    Load(Concat({Header(0, 1, 1), Track({0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF, 0x00, 0x90, 0x3C, 0x64, 0xFF, 0xFF,
                                      0xFF, 0x7F, 0x80, 0x3C, 0x00})}));
    Player.SetPlay(true);
    const int64_t Start = Now.load();
    EXPECT_EQ(Player.TimerProc() - Start, int64_t{0x0FFFFFFF} * 16777 * NsPerMs);
}

// At 96 ppqn and 500 ms a quarter: Note 60 held from 0 to 10 s, Note 62 from
// 0.5 s to 0.75 s, controller 7 to 100 at 2.5 s, Note 64 from 3 s to 3.5 s.
const TBytes NotesAroundAController = Concat({Header(0, 1, 96),
    Track({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xB0, 0x07, 0x50, 0x00, 0x90, 0x3C, 0x64, 0x60, 0x90, 0x3E,
        0x64, 0x30, 0x80, 0x3E, 0x00, 0x82, 0x50, 0xB0, 0x07, 0x64, 0x60, 0x90, 0x40, 0x64, 0x60, 0x80, 0x40, 0x00, 0x89,
        0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00})});

struct TGapCase {
    std::string Name;
    int64_t GapMs; // between two steps, 4 ms into the song
    TMessages Sent;
    int32_t Position;
    TPlayerState State;
};

class GapsBetweenSteps : public MidiPlayer, public testing::WithParamInterface<TGapCase> {};

// A late step plays what fell due meanwhile; after a stall of the process (a
// suspended machine, a debugger) the song goes on where the clock says, as a
// seek would take it there, instead of sending all it missed in one burst.
TEST_P(GapsBetweenSteps, SendWhatFellDueOrChaseAfterAStall)
{
    const auto& Case = GetParam();
    DriveByHand();
    Load(NotesAroundAController);
    Player.SetPlay(true);
    Step(4 * NsPerMs);
    Loopback().ClearRecords();
    Step(Case.GapMs * NsPerMs);
    EXPECT_EQ(Sent(Synth), Case.Sent);
    EXPECT_EQ(Player.Position(), Case.Position);
    EXPECT_EQ(Player.State(), Case.State);
}

INSTANTIATE_TEST_SUITE_P(Cases, GapsBetweenSteps,
    testing::Values(TGapCase{"ALateStepPlaysWhatFellDue", 1000, {{0x90, 0x3E, 0x64}, {0x80, 0x3E, 0}}, 192, psPlaying},
        TGapCase{"AStallChasesToTheClock", 6000, {{0x80, 0x3C, 0}, {0xB0, 7, 100}}, 1152, psPlaying},
        TGapCase{"AStallPastTheEndStops", 20000, {{0x80, 0x3C, 0}, {0xB0, 7, 100}}, 3840, psStopped}),
    [](const testing::TestParamInfo<TGapCase>& Info) { return Info.param.Name; });
