/*
 * Checks how TMidiPosition turns ticks into milliseconds, nanoseconds and zero-based bar:beat:tick
 * places, with and without a song bound. Each test builds a one-track song with SongFrom from a
 * conductor track of tempo and time-signature meta events, binds it with SetMidiData, moves by
 * SetTick, SetTime or SetBarBeatTick, and compares a TPlace snapshot. Without a tempo map the
 * expectations show 180 ppqn, 600 ms a quarter and four quarter-note beats a bar.
 */
#include "cmpMidiIterator.h"

#include "SongFixture.h"

#include <gtest/gtest.h>

namespace {

// A song whose first track holds the given events (a conductor track).
std::unique_ptr<TMidiData> ConductorSong(uint16_t Ppqn, const TBytes& Events)
{
    return SongFrom(Concat({Header(1, 1, Ppqn), Track(Events)}));
}

// Builds a tempo meta event (FF 51 03) with the 24-bit microseconds per quarter high byte first,
// so bits above 0xFFFFFF are dropped; Delta0 is a single delta byte, so it stays below 0x80.
TBytes Tempo(uint32_t Microseconds, uint8_t Delta0 = 0)
{
    return {Delta0, 0xFF, 0x51, 0x03, static_cast<uint8_t>(Microseconds >> 16), static_cast<uint8_t>(Microseconds >> 8),
        static_cast<uint8_t>(Microseconds)};
}

// Builds a time-signature meta event (FF 58 04); DenominatorPower is the power of two of the
// beat's note value, so 2 means quarter-note beats. Delta holds raw variable-length bytes, so it
// may span several bytes.
TBytes TimeSignature(uint8_t Numerator, uint8_t DenominatorPower, TBytes Delta = {0x00})
{
    TBytes Event = Delta;
    Event.insert(Event.end(), {0xFF, 0x58, 0x04, Numerator, DenominatorPower, 24, 8});
    return Event;
}

// Defaulted == and the stream operator let EXPECT_EQ compare and print a whole place at once.
struct TPlace {
    int32_t Tick;
    int64_t Time;
    int32_t Bar, Beat, BeatTick;
    friend bool operator==(const TPlace&, const TPlace&) = default;
    friend std::ostream& operator<<(std::ostream& Out, const TPlace& P)
    {
        return Out << "{tick " << P.Tick << ", time " << P.Time << ", " << P.Bar << ":" << P.Beat << ":" << P.BeatTick << "}";
    }
};

TPlace PlaceOf(const TMidiPosition& Position)
{
    return {Position.Tick(), Position.Time(), Position.Bar(), Position.Beat(), Position.BeatTick()};
}

} // namespace

TEST(MidiPosition, WithoutASongUsesTheDefaults)
{
    TMidiPosition Position(nullptr);
    EXPECT_EQ(Position.PPQN(), 180);
    EXPECT_EQ(Position.Tempo(), 600);
    EXPECT_EQ(Position.TicksPerBar(), 720);
    Position.SetTick(960);
    // 960 * 600 / 180 = 3200 ms; 960 ticks are one 720-tick bar plus 240, that is beat 1 and 60
    // ticks.
    EXPECT_EQ(PlaceOf(Position), (TPlace{960, 3200, 1, 1, 60}));
    Position.MoveToTime(5000); // without a song only the time moves
    EXPECT_EQ(PlaceOf(Position), (TPlace{960, 5000, 1, 1, 60}));
    Position.SetTick(-5); // backwards to the start, and no further
    EXPECT_EQ(PlaceOf(Position), (TPlace{0, 0, 0, 0, 0}));
    Position.SetBarBeatTick(2, 1, 10);
    // 2 * 720 + 180 + 10 = 1630 ticks, and 1630 * 600 / 180 = 5433.3 ms, truncated to 5433.
    EXPECT_EQ(PlaceOf(Position), (TPlace{1630, 5433, 2, 1, 10}));
}

struct TConversionCase {
    std::string Name;
    uint16_t Ppqn;
    TBytes Conductor;
    bool ByTime; // move by time instead of by tick
    int64_t Target;
    TPlace Expected;
};

class Conversions : public testing::TestWithParam<TConversionCase> {};

TEST_P(Conversions, FollowTheTempoMap)
{
    const auto& Case = GetParam();
    const auto Song = ConductorSong(Case.Ppqn, Case.Conductor);
    TMidiPosition Position(nullptr);
    Position.SetMidiData(Song.get());
    if (Case.ByTime)
        Position.SetTime(Case.Target);
    else
        Position.SetTick(Case.Target);
    EXPECT_EQ(PlaceOf(Position), Case.Expected);
}

// 3/4 then, at 2 bars and a beat (mid-bar) of 480 ppqn, 4/4: the new meter starts bar 3.
const TBytes ThreeFourThenFourFour = Concat({TimeSignature(3, 2), TimeSignature(4, 2, {0x9A, 0x20})});

// Worked cases: the second tempo sits at tick 100 (delta 0x64), so 300 ticks are 100 * 5 ms + 200
// * 2.5 ms = 1000 ms. 468750 us truncates to 468 ms, so 1000 ticks at 100 ppqn are 4680 ms. 0 ppqn
// counts as 1, so 10 ticks are 5000 ms. A tempo under 1 ms counts as 1 ms, so 50 ms reach tick
// 4800. A zero numerator gives a one-beat 96-tick bar (500 = 5 * 96 + 20); a beat that rounds to 0
// ticks counts as 1, so 4/2^40 bars are 4 ticks.
INSTANTIATE_TEST_SUITE_P(Cases, Conversions,
    testing::Values(
        TConversionCase{"TempoAtTickZeroAppliesAtZero", 96, Tempo(500000), false, 0, {0, 0, 0, 0, 0}},
        TConversionCase{"TickToTime", 96, Tempo(500000), false, 96, {96, 500, 0, 1, 0}},
        TConversionCase{"TimeToTick", 96, Tempo(500000), true, 1000, {192, 1000, 0, 2, 0}},
        TConversionCase{"TempoTruncatedToWholeMilliseconds", 100, Tempo(468750), false, 1000, {1000, 4680, 2, 2, 0}},
        TConversionCase{"TempoChangeMidSong", 100, Concat({Tempo(500000), Tempo(250000, 0x64)}), false, 300,
            {300, 1000, 0, 3, 0}},
        TConversionCase{"TempoChangeByTime", 100, Concat({Tempo(500000), Tempo(250000, 0x64)}), true, 1000,
            {300, 1000, 0, 3, 0}},
        TConversionCase{"NewMeterStartsANewBar", 480, ThreeFourThenFourFour, false, 3360, {3360, 4200, 3, 0, 0}},
        TConversionCase{"BeatsOfTheNewMeter", 480, ThreeFourThenFourFour, false, 3360 + 1920 + 500, {5780, 7225, 4, 1, 20}},
        TConversionCase{"EighthNoteBeats", 480, TimeSignature(3, 3), false, 1000, {1000, 1250, 1, 1, 40}},
        TConversionCase{"HalfNoteBeats", 480, TimeSignature(2, 1), false, 2000, {2000, 2500, 1, 0, 80}},
        TConversionCase{"HoursLongSongsDoNotOverflow", 96, Tempo(500000), false, 100000000, {100000000, 520833333, 260416, 2, 64}},
        // 16.777 s a quarter: 58 days, past what 32 bits of milliseconds hold.
        TConversionCase{"MonthsLongSongsByTick", 96, Tempo(0xFFFFFF), false, 96 * 300000, {96 * 300000, 5033100000, 75000, 0, 0}},
        TConversionCase{"MonthsLongSongsByTime", 96, Tempo(0xFFFFFF), true, 5033100000, {96 * 300000, 5033100000, 75000, 0, 0}},
        TConversionCase{"ZeroPpqnDividesByOne", 0, Tempo(500000), false, 10, {10, 5000, 2, 2, 0}},
        TConversionCase{"TempoBelowOneMillisecond", 96, Tempo(999), true, 50, {4800, 50, 12, 2, 0}},
        TConversionCase{"NumeratorZero", 96, TimeSignature(0, 2), false, 500, {500, 3125, 5, 0, 20}},
        TConversionCase{"BeatLengthZero", 96, TimeSignature(4, 40), false, 500, {500, 3125, 125, 0, 0}}),
    [](const testing::TestParamInfo<TConversionCase>& Info) { return Info.param.Name; });

// One tick a quarter of 16.777 s, the tempo set again 3 * (2^28 - 1) ticks in
// (428 years): the last tick a position reaches lies 1,100 years in. The
// milliseconds hold it; the nanoseconds, past the 292 years 64 bits hold, stay
// at their largest.
TEST(MidiPosition, TheLongestSongKeepsItsMillisecondsAndTheLargestNanoseconds)
{
    const TBytes Filler{0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00};
    const TBytes LateTempo{0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF};
    const auto Song = ConductorSong(1, Concat({Tempo(0xFFFFFF), Filler, Filler, LateTempo}));
    TMidiPosition Position(nullptr);
    Position.SetMidiData(Song.get());
    // INT32_MAX ticks at 16777 ms each are about 3.6e13 ms, which int64 milliseconds hold, but
    // about 3.6e19 ns, so TimeNs saturates instead of wrapping.
    Position.SetTick(INT32_MAX);
    EXPECT_EQ(Position.Time(), int64_t{INT32_MAX} * 16777);
    EXPECT_EQ(Position.TimeNs(), INT64_MAX);
    Position.SetTime(int64_t{INT32_MAX} * 16777);
    EXPECT_EQ(Position.TimeNs(), INT64_MAX);
}

// At 480 ppqn a beat is 480 * 4 / 2^Power ticks and a bar is Numerator beats: 6/16 gives 120 and
// 720.
TEST(MidiPosition, BeatLengthFollowsTheDenominator)
{
    const struct {
        uint8_t Numerator, Power;
        int32_t Beat, Bar;
    } Cases[] = {{3, 3, 240, 720}, {2, 1, 960, 1920}, {4, 2, 480, 1920}, {6, 4, 120, 720}};
    for (const auto& Case : Cases) {
        const auto Song = ConductorSong(480, TimeSignature(Case.Numerator, Case.Power));
        TMidiPosition Position(nullptr);
        Position.SetMidiData(Song.get());
        Position.SetTick(0);
        EXPECT_EQ(Position.TicksPerBeat(), Case.Beat) << int(Case.Numerator) << "/" << int(Case.Power);
        EXPECT_EQ(Position.TicksPerBar(), Case.Bar) << int(Case.Numerator) << "/" << int(Case.Power);
    }
}

TEST(MidiPosition, BindingASongKeepsTheTickUnderItsTempoMap)
{
    const auto Song = ConductorSong(96, Tempo(500000));
    TMidiPosition Position(nullptr);
    Position.SetTick(192);
    Position.SetMidiData(Song.get());
    // Binding keeps tick 192 and recomputes the rest from the song's map: 2 quarters at 500 ms are
    // 1000 ms, beat 2 of bar 0.
    EXPECT_EQ(PlaceOf(Position), (TPlace{192, 1000, 0, 2, 0}));
    TMidiPosition Copy(nullptr);
    // Assign copies the place and the bound song; given a TComponent that is not a position it
    // throws EInvalidCast.
    Copy.Assign(&Position);
    EXPECT_EQ(PlaceOf(Copy), PlaceOf(Position));
    EXPECT_EQ(Copy.MidiData(), Song.get());
    TComponent Other(nullptr);
    EXPECT_THROW(Copy.Assign(&Other), EInvalidCast);
}

TEST(MidiPosition, BarBeatTickAcrossAMeterChange)
{
    const auto Song = ConductorSong(480, ThreeFourThenFourFour);
    TMidiPosition Position(nullptr);
    Position.SetMidiData(Song.get());
    // Bar 3 starts the 4/4 section at tick 3360, so beat 1 adds 480 and then 5 ticks.
    Position.SetBarBeatTick(3, 1, 5);
    EXPECT_EQ(Position.Tick(), 3360 + 480 + 5);
    Position.SetBarBeatTick(1, 2, 0); // backwards: from the start again
    // Bar 1 beat 2 of 3/4 is 1440 + 2 * 480, and TicksPerBar reads the 3/4 bar again.
    EXPECT_EQ(Position.Tick(), 1440 + 960);
    EXPECT_EQ(Position.TicksPerBar(), 1440);
}

TEST(MidiPosition, LastEventTickIgnoresTrailingMetaEvents)
{
    // Notes to tick 300 with the end of track at 500; a track of meta events only, from 384.
    const auto Song = SongFrom(Concat({Header(1, 2, 96),
        Track({0x00, 0x90, 0x3C, 0x40, 0x82, 0x2C, 0x80, 0x3C, 0x00, 0x81, 0x48, 0xFF, 0x01, 0x00, 0x00, 0xFF, 0x2F, 0x00}),
        Track({0x83, 0x00, 0xFF, 0x01, 0x00, 0x64, 0xFF, 0x2F, 0x00})}));
    TMidiPosition Position(nullptr);
    // With no song bound the answer is 0.
    EXPECT_EQ(Position.LastEventTick(), 0);
    Position.SetMidiData(Song.get());
    // The note track's Note Off lies at 300 (delta 0x82 0x2C) and its text and end of track at
    // 500; the second track's text lies at 384 and its end at 484. The expected 384 shows neither
    // the 500 nor the 484 is counted.
    EXPECT_EQ(Position.LastEventTick(), 384); // the meta-only track's first event
}
