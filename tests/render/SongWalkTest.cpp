// The song walked as the sequencer plays it: each event's sample from the tempo
// map, the tempo percentage and the sample rate, the tracks' order at one tick,
// and the routes of a song that names its ports.
#include "RenderSongs.h"
#include "midi/ChannelSplit.h"
#include "render/SongWalk.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace RenderSongs;

// Writes Bytes as song.mid in Dir, overwriting any earlier one, and returns a TMidiData that names
// the file and is set active, ready for WalkSong.
std::unique_ptr<TMidiData> Loaded(const TTempDir& Dir, const TBytes& Bytes)
{
    auto Song = std::make_unique<TMidiData>(nullptr);
    Song->SetFileName(Dir.Write("song.mid", Bytes));
    Song->SetActive(true);
    return Song;
}

// Keeps note-on events on any channel by the high nibble of the status. This drops the controller
// events that Song puts on all 16 channels at tick 0.
std::vector<TSongEvent> NoteOns(const std::vector<TSongEvent>& Events)
{
    std::vector<TSongEvent> Found;
    for (const TSongEvent& Event : Events)
        if ((Event.Data.Status & 0xF0) == 0x90)
            Found.push_back(Event);
    return Found;
}

struct TTiming {
    const char* Name;
    std::vector<TTempo> Tempi;
    int32_t Tick;
    int32_t TempoPercent;
    int SampleRate;
    // Example: 481 ticks at 500,000 µs per 480-tick quarter is 501.0417 ms, which is 24050 frames
    // at 48 kHz. At 44.1 kHz it is 22095.9 frames, and the expected 22096 shows that the result is
    // not truncated.
    int64_t Sample; // worked out by hand
};

class SongWalkTiming : public testing::TestWithParam<TTiming> {};

TEST_P(SongWalkTiming, PutsTheNoteOnItsSample)
{
    const TTiming& Case = GetParam();
    const TTempDir Dir;
    const auto Song = Loaded(Dir, RenderSongs::Song(Case.Tempi, {{Case.Tick, 0, 60}}));
    // Default options leave out system-exclusive events and give each event the matrix route.
    const std::vector<TSongEvent> Notes = NoteOns(WalkSong(*Song, {}));
    ASSERT_EQ(Notes.size(), 1u);
    // SongNs is song time at the file's own tempi; SampleOfSongTime applies the percentage and the
    // rate. At 75%, 1250.52 ms becomes 1667.36 ms, which is 73530.6 frames, expected as 73531.
    EXPECT_EQ(SampleOfSongTime(Notes[0].SongNs, Case.SampleRate, Case.TempoPercent), Case.Sample);
}

INSTANTIATE_TEST_SUITE_P(TempiAndPercentages, SongWalkTiming,
    testing::Values(
        // 481 ticks at 500 ms a quarter: 501.041 6 ms.
        TTiming{"Tempo120At100", {{0, 500000}}, 481, 100, 48000, 24050},
        TTiming{"Tempo120At50", {{0, 500000}}, 481, 50, 48000, 48100},
        TTiming{"Tempo120At200", {{0, 500000}}, 481, 200, 48000, 12025},
        TTiming{"Tempo120At100Rate44100", {{0, 500000}}, 481, 100, 44100, 22096},
        // 720 ticks at 400 ms a quarter: 600 ms, played in 400 ms.
        TTiming{"Tempo150At150", {{0, 400000}}, 720, 150, 48000, 19200},
        TTiming{"Tempo150At150Rate44100", {{0, 400000}}, 720, 150, 44100, 17640},
        TTiming{"Tempo150At25", {{0, 400000}}, 720, 25, 44100, 105840},
        // 1,000 ms to tick 960, then 480 ticks at 250 ms a quarter: 1,250 ms.
        TTiming{"TempoChangeAt100", {{0, 500000}, {960, 250000}}, 1440, 100, 48000, 60000},
        TTiming{"TempoChangeAt75", {{0, 500000}, {960, 250000}}, 1440, 75, 48000, 80000},
        TTiming{"TempoChangeAt75Rate44100", {{0, 500000}, {960, 250000}}, 1441, 75, 44100, 73531}),
    [](const testing::TestParamInfo<TTiming>& Info) { return std::string(Info.param.Name); });

TEST(SongWalk, KeepsTrackOrderAtOneTickAndLeadsWithEachTracksFirstProgram)
{
    const TTempDir Dir;
    // The first track holds only the tempo, and the song walk yields no event for it. The second
    // track plays a note at tick 480 and changes program at tick 960; the third plays a note at
    // tick 480.
    const TBytes Bytes = Concat({Header(1, 3, Ppqn), TrackOf({{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}}}),
        TrackOf({{480, {0x91, 64, 100}}, {960, {0xC1, 5}}}), TrackOf({{480, {0x92, 67, 100}}})});
    const auto Song = Loaded(Dir, Bytes);
    const std::vector<TSongEvent> Events = WalkSong(*Song, {});
    ASSERT_EQ(Events.size(), 4u);
    // The program change is also copied to time 0, ahead of every note, so the channel starts with
    // that program.
    EXPECT_EQ(Events[0].Data.Status, 0xC1); // the track's first program, at the start
    EXPECT_EQ(Events[0].SongNs, 0);
    EXPECT_EQ(Events[1].Data.Status, 0x91);
    // Both notes share tick 480 and come out in track order.
    EXPECT_EQ(Events[2].Data.Status, 0x92);
    EXPECT_EQ(Events[3].Data.Status, 0xC1);
    // 960 ticks at 120 beats a minute is 1 s, and the program change is kept there as well.
    EXPECT_EQ(Events[3].SongNs, 1000000000);
}

TEST(SongWalk, SendsSystemExclusiveEventsOnlyWhenAsked)
{
    const TTempDir Dir;
    const TBytes Bytes = Concat({Header(1, 1, Ppqn), TrackOf({{0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}}, {10, {0x90, 60, 1}}})});
    const auto Song = Loaded(Dir, Bytes);
    // The first option asks for system-exclusive events; without it only the note remains.
    EXPECT_EQ(WalkSong(*Song, {false, false}).size(), 1u);
    const std::vector<TSongEvent> WithSysex = WalkSong(*Song, {true, false});
    ASSERT_EQ(WithSysex.size(), 2u);
    EXPECT_EQ(WithSysex[0].Data.Status, 0xF0);
    // Block holds the bytes after the length byte, up to and including the closing 0xF7.
    EXPECT_EQ(TBytes(WithSysex[0].Block, WithSysex[0].Block + WithSysex[0].Length), (TBytes{0x7E, 0x7F, 0x09, 0x01, 0xF7}));
}

TEST(SongWalk, RoutesEachTrackByItsPortEventWhenTheSongPlaysOnItsOwnPorts)
{
    const TTempDir Dir;
    // Each track starts with a port event, and the second track changes port at tick 10, before
    // its second note.
    const TBytes Bytes = Concat({Header(1, 2, Ppqn), TrackOf({{0, {0xFF, 0x21, 0x01, 0x00}}, {0, {0x90, 60, 100}}}),
        TrackOf({{0, {0xFF, 0x21, 0x01, 0x01}}, {0, {0x90, 62, 100}}, {10, {0xFF, 0x21, 0x01, 0x02}}, {20, {0x90, 64, 100}}})});
    const auto Song = Loaded(Dir, Bytes);
    std::vector<int32_t> Routes;
    for (const TSongEvent& Event : WalkSong(*Song, {false, true}))
        Routes.push_back(Event.Route);
    // Only the three notes are yielded, each routed by the port in force on its track at its time.
    EXPECT_EQ(Routes, (std::vector<int32_t>{0, 1, 2}));
    // When the song's own ports are not used, the port events are ignored and every event goes
    // through the channel split's matrix.
    for (const TSongEvent& Event : WalkSong(*Song, {false, false}))
        EXPECT_EQ(Event.Route, TChannelSplit::MatrixRoute);
}

} // namespace
