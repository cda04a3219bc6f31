// The bar of clicks the sequencer plays ahead of a song: what goes out and when,
// in song time, with the timer waking exactly when each message is due; and no
// click left sounding when playback pauses, stops or seeks in the middle of it.
#include "CountIn.h"

#include "PlayerFixture.h"

#include <optional>
#include <utility>

namespace {

using TTimed = std::pair<int64_t, std::vector<uint8_t>>; // ms of clock time from the start, the message
using TTimedMessages = std::vector<TTimed>;

constexpr uint8_t Click = TCountIn::ClickKey;

// One track at 96 ppqn: the meter and the tempo when given, then a quarter note of key 60.
TBytes SongWith(std::optional<std::pair<uint8_t, uint8_t>> Meter, std::optional<uint32_t> MicrosecondsPerQuarter)
{
    TBytes Events;
    if (Meter)
        Events.insert(Events.end(), {0x00, 0xFF, 0x58, 0x04, Meter->first, Meter->second, 24, 8});
    if (MicrosecondsPerQuarter)
        Events.insert(Events.end(), {0x00, 0xFF, 0x51, 0x03, static_cast<uint8_t>(*MicrosecondsPerQuarter >> 16),
                                        static_cast<uint8_t>(*MicrosecondsPerQuarter >> 8), static_cast<uint8_t>(*MicrosecondsPerQuarter)});
    Events.insert(Events.end(), {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00});
    return Concat({Header(0, 1, 96), Track(Events)});
}

// Beats clicks BeatMs apart, each released half a beat later, the first accented; then the song's Note On.
TTimedMessages BarThenSong(int Beats, int64_t BeatMs)
{
    TTimedMessages Expected;
    for (int Beat = 0; Beat < Beats; ++Beat) {
        const uint8_t Velocity = Beat == 0 ? TCountIn::AccentVelocity : TCountIn::BeatVelocity;
        Expected.push_back({Beat * BeatMs, {0x99, Click, Velocity}});
        Expected.push_back({Beat * BeatMs + BeatMs / 2, {0x89, Click, 0}});
    }
    Expected.push_back({Beats * BeatMs, {0x90, 60, 100}});
    return Expected;
}

struct TBarCase {
    const char* Name;
    TBytes Song;
    int TempoPercent;
    TTimedMessages Expected;
};

std::ostream& operator<<(std::ostream& Out, const TBarCase& Case) { return Out << Case.Name; }

class CountIn : public MidiPlayer {
protected:
    void SetUp() override
    {
        MidiPlayer::SetUp();
        Player.OnCountIn = [this](const TEventData& Message) { Device.SendEvent(Message); };
    }
    void TearDown() override
    {
        MidiPlayer::TearDown();
        Player.OnCountIn = nullptr;
    }

    void StartCounted(const TBytes& File)
    {
        DriveByHand();
        Load(File);
        Player.SetCountIn(TCountIn::ForSong(*Song));
        Player.SetPlay(true);
    }

    // Runs the steps when the timer wishes to, until the song's Note On has been sent.
    void RunToTheSong()
    {
        const auto SongStarted = [] {
            const TMessages Out = Sent(Synth);
            return std::any_of(Out.begin(), Out.end(), [](const std::vector<uint8_t>& Message) { return Message[0] == 0x90; });
        };
        for (int Steps = 0; Steps < 100 && !SongStarted(); ++Steps)
            Now = Player.TimerProc();
    }

    // Runs the steps when the timer wishes to, stamping what each sends, until the song's Note On.
    TTimedMessages Follow()
    {
        const int64_t Start = Now.load();
        TTimedMessages Out;
        for (int Steps = 0; Steps < 100 && (Out.empty() || Out.back().second[0] != 0x90); ++Steps) {
            const int64_t Wish = Player.TimerProc();
            for (const auto& Message : Sent(Synth))
                Out.push_back({(Now.load() - Start) / NsPerMs, Message});
            Loopback().ClearRecords();
            Now = Wish;
        }
        return Out;
    }
};

class CountInBar : public CountIn, public testing::WithParamInterface<TBarCase> {};

} // namespace

TEST_P(CountInBar, ClicksEveryBeatAtTheSongsFirstTempoAndMeterThenTheSongStarts)
{
    Player.SetTempoPercent(GetParam().TempoPercent);
    StartCounted(GetParam().Song);
    EXPECT_EQ(Follow(), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Songs, CountInBar,
    testing::Values(TBarCase{"4/4 at 120", SongWith({{4, 2}}, 500000), 100, BarThenSong(4, 500)},
        TBarCase{"nothing set: 4/4 at 120", SongWith({}, {}), 100, BarThenSong(4, 500)},
        TBarCase{"3/4 at 150", SongWith({{3, 2}}, 400000), 100, BarThenSong(3, 400)},
        TBarCase{"6/8 counts eighths", SongWith({{6, 3}}, 600000), 100, BarThenSong(6, 300)},
        TBarCase{"2/2 counts halves", SongWith({{2, 1}}, 500000), 100, BarThenSong(2, 1000)},
        TBarCase{"at 50 % the bar lasts twice as long", SongWith({{4, 2}}, 500000), 50, BarThenSong(4, 1000)},
        TBarCase{"at 200 % half as long", SongWith({{3, 2}}, 400000), 200, BarThenSong(3, 200)}),
    [](const testing::TestParamInfo<TBarCase>& Info) {
        std::string Name = Info.param.Name;
        for (char& Character : Name)
            if (!std::isalnum(static_cast<unsigned char>(Character)))
                Character = '_';
        return Name;
    });

// With a look-ahead the song's first note is due a look-ahead after the bar's end, and
// so is each click after its beat: handed ahead with its due time, as the song's events.
TEST_F(CountIn, WithALookAheadTheClicksAreDueALookAheadAfterTheirBeatsAsTheSongIs)
{
    constexpr int64_t LookAheadNs = 20 * NsPerMs;
    Player.SetLookAheadNs(LookAheadNs);
    const int64_t Start = Now.load();
    StartCounted(SongWith({{4, 2}}, 500000));
    RunToTheSong();
    TTimedMessages Due;
    for (const TRecordedMessage& Message : Loopback().Recorded(Synth)) {
        ASSERT_NE(Message.DueNs, TRecordedMessage::SentAtOnce) << "sent unstamped: " << std::hex << Message.Short;
        Due.push_back({(Message.DueNs - Start - LookAheadNs) / NsPerMs, Message.Bytes()});
    }
    EXPECT_EQ(Due, BarThenSong(4, 500));
}

// A click handed ahead and not yet due when playback stops never sounds.
TEST_F(CountIn, AStopWithdrawsTheClickHandedAhead)
{
    Player.SetLookAheadNs(20 * NsPerMs);
    StartCounted(SongWith({{4, 2}}, 500000));
    Step(0);
    Player.Stop();
    const std::vector<TRecordedMessage> Recorded = Loopback().Recorded(Synth);
    ASSERT_FALSE(Recorded.empty());
    EXPECT_EQ(Recorded.front().Bytes(), (std::vector<uint8_t>{0x99, Click, TCountIn::AccentVelocity}));
    EXPECT_TRUE(Recorded.front().Withdrawn);
    EXPECT_EQ(Device.NoteCount(9, Click), 0);
}

// A click sounding when playback pauses is released then, and the bar goes on
// where it was when playback resumes: the paused time is not counted.
TEST_F(CountIn, APauseReleasesTheClickAndHoldsTheBar)
{
    StartCounted(SongWith({{4, 2}}, 500000));
    Step(100 * NsPerMs);
    Player.SetPaused(true);
    EXPECT_EQ(Sent(Synth), (TMessages{{0x99, Click, TCountIn::AccentVelocity}, {0x89, Click, 0}}));
    EXPECT_EQ(Device.NoteCount(9, Click), 0);
    Loopback().ClearRecords();
    Step(5000 * NsPerMs);
    Player.SetPaused(false);
    Step(300 * NsPerMs); // 400 ms into the bar: the early release is not sent again
    EXPECT_EQ(Sent(Synth), TMessages{});
    Step(100 * NsPerMs);
    EXPECT_EQ(Sent(Synth), (TMessages{{0x99, Click, TCountIn::BeatVelocity}}));
}

// A stop or a seek ends the bar: its click is released, and a seek goes on
// in the song at once.
TEST_F(CountIn, AStopOrASeekEndsTheBar)
{
    StartCounted(SongWith({{4, 2}}, 500000));
    Step(600 * NsPerMs);
    Loopback().ClearRecords();
    Player.SetPosition(48);
    EXPECT_EQ(Sent(Synth), (TMessages{{0x89, Click, 0}}));
    Loopback().ClearRecords();
    Step(250 * NsPerMs); // to tick 96, where the Note Off of key 60 is due
    EXPECT_EQ(Sent(Synth), (TMessages{{0x80, 60, 0}}));
    EXPECT_EQ(Device.NoteCount(9, Click), 0);

    Player.Stop();
    Player.Rewind();
    Player.SetCountIn(TCountIn::ForSong(*Song));
    Player.SetPlay(true);
    Step(0);
    Player.Stop();
    Step(5000 * NsPerMs);
    EXPECT_EQ(Device.NoteCount(9, Click), 0);
    Player.SetPlay(true); // a start without a new bar plays the song at once
    Loopback().ClearRecords();
    Step(0);
    EXPECT_EQ(Sent(Synth), (TMessages{{0x90, 60, 100}}));
}
