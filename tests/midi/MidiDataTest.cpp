/*
 * Tests how TMidiData loads songs: a file name is set, then SetActive(true) reads a standard MIDI
 * file or a RIFF-wrapped one, picked by the name's extension. A failed load throws an Exception
 * and leaves the song inactive, with no tracks and 180 PPQN. The tests also cover reloading only
 * after SetActive(false), memory limits for very large songs, the measured length matching a seek
 * to the end, and LoadFirstTrackFromStream reporting every track while keeping only the first.
 * Songs are built from byte helpers and written into a temporary directory.
 */
#include "cmpMidiData.h"
#include "cmpMidiIterator.h"
#include "unitSongLength.h"

#include "SmfBytes.h"
#include "SongFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <malloc.h>

namespace {

// Delta 0 note-on of key 0x3C, note-off after 0x60 (96) ticks, then end of track: three events,
// with the note ending on the last tick.
const TBytes NoteTrack = Track({0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00});
// Format 1 with two tracks at 96 ticks a quarter. Track 0 holds only its end of track, and track 1
// is the three-event note track.
const TBytes TwoTrackSong = Concat({Header(1, 2, 96), Track({0x00, 0xFF, 0x2F, 0x00}), NoteTrack});
// The same song inside a RIFF form of type RMID, in a "data" chunk.
const TBytes RiffSong = Riff("RMID", RiffChunk("data", TwoTrackSong));

// The message of the failed load, or "loaded: <tracks> tracks, PPQN <n>".
std::string LoadResult(TMidiData& Song, const std::string& Path)
{
    // The path is only stored here; the file is read when the song is activated.
    Song.SetFileName(Path);
    try {
        Song.SetActive(true);
        return "loaded: " + std::to_string(Song.TrackCount()) + " tracks, PPQN " + std::to_string(Song.PPQN());
    } catch (const Exception& Error) {
        // A failed load must undo everything: not active, no tracks, and PPQN back to its default
        // of 180.
        EXPECT_FALSE(Song.Active());
        EXPECT_EQ(Song.TrackCount(), 0);
        EXPECT_EQ(Song.PPQN(), 180);
        return Error.what();
    }
}

// Name becomes the test's name through the generator at the end of the instantiation. FileName's
// extension decides whether a RIFF wrapper is expected.
struct TFileCase {
    std::string Name;
    std::string FileName;
    TBytes Bytes;
    std::string Result;
};

class SongFiles : public testing::TestWithParam<TFileCase> {};

} // namespace

TEST_P(SongFiles, LoadOrFailWithTheirMessage)
{
    const TFileCase& Case = GetParam();
    TTempDir Dir;
    TMidiData Song(nullptr);
    EXPECT_EQ(LoadResult(Song, Dir.Write(Case.FileName, Case.Bytes)), Case.Result);
}

// The extension test is case-insensitive and covers both .rmi and .riff, and a dot in a folder
// does not count. A RIFF of any form type loads if it has a data chunk. A header longer than 6
// bytes skips its extra bytes; shorter or negative lengths are refused. Lengths beyond the file
// end in a read error, but a data chunk length beyond the file still loads. Only the announced
// number of tracks is read. The division word is unsigned: 0xE728 gives 59176.
INSTANTIATE_TEST_SUITE_P(Cases, SongFiles,
    testing::Values(
        TFileCase{"PlainMid", "song.mid", TwoTrackSong, "loaded: 2 tracks, PPQN 96"},
        TFileCase{"PlainKar", "song.kar", TwoTrackSong, "loaded: 2 tracks, PPQN 96"},
        TFileCase{"PlainWithoutExtension", "song", TwoTrackSong, "loaded: 2 tracks, PPQN 96"},
        TFileCase{"RiffByMixedCaseExtension", "song.Rmi", RiffSong, "loaded: 2 tracks, PPQN 96"},
        TFileCase{"RiffByRiffExtension", "song.riff", RiffSong, "loaded: 2 tracks, PPQN 96"},
        TFileCase{"RiffOfAnotherFormType", "song.rmi", Riff("WAVE", RiffChunk("data", TwoTrackSong)),
            "loaded: 2 tracks, PPQN 96"},
        TFileCase{"RiffDataThatIsNoSong", "song.rmi", Riff("WAVE", RiffChunk("data", {1, 2, 3, 4, 5, 6, 7, 8})),
            "Invalid MIDI file ID"},
        TFileCase{"RiffNamedMid", "song.mid", RiffSong, "Invalid MIDI file ID"},
        TFileCase{"PlainNamedRmi", "song.rmi", TwoTrackSong, "Unable to descend into RMID"},
        TFileCase{"RiffWithoutData", "song.rmi", Riff("RMID", RiffChunk("LIST", {1, 2})), "Unable to descend into data"},
        TFileCase{"DotInFolderOnly", "a.rmi.d/song", TwoTrackSong, "loaded: 2 tracks, PPQN 96"},
        TFileCase{"HeaderLength8", "song.mid",
            Concat({Chunk("MThd", {0, 1, 0, 1, 0x01, 0xE0, 0xAA, 0xBB}), NoteTrack}), "loaded: 1 tracks, PPQN 480"},
        TFileCase{"HeaderLength5", "song.mid", Concat({Chunk("MThd", {0, 1, 0, 1, 0}), NoteTrack}),
            "Invalid MIDI header size"},
        TFileCase{"HeaderLengthNegative", "song.mid", {'M', 'T', 'h', 'd', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0},
            "Invalid MIDI header size"},
        TFileCase{"HeaderLengthBeyondFile", "song.mid", {'M', 'T', 'h', 'd', 0x00, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0},
            "Stream read error"},
        TFileCase{"TrackLengthOf4GBInASmallFile", "song.mid",
            Concat({Header(1, 1, 96), {'M', 'T', 'r', 'k', 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0x2F, 0x00}}),
            "Stream read error"},
        TFileCase{"RiffDataLengthOf4GBInASmallFile", "song.rmi",
            Riff("RMID", Concat({{'d', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0xFF}, TwoTrackSong})), "loaded: 2 tracks, PPQN 96"},
        TFileCase{"NoTracks", "song.mid", Header(1, 0, 96), "loaded: 0 tracks, PPQN 96"},
        TFileCase{"FewerTracksThanAnnounced", "song.mid", Concat({Header(1, 3, 96), NoteTrack, NoteTrack}),
            "Stream read error"},
        TFileCase{"BytesAfterTheLastTrackAreNotRead", "song.mid", Concat({Header(1, 1, 96), NoteTrack, {'x', 'y'}}),
            "loaded: 1 tracks, PPQN 96"},
        TFileCase{"FormatZero", "song.mid", Concat({Header(0, 1, 96), NoteTrack}), "loaded: 1 tracks, PPQN 96"},
        TFileCase{"FormatTwo", "song.mid", Concat({Header(2, 2, 96), NoteTrack, NoteTrack}), "loaded: 2 tracks, PPQN 96"},
        TFileCase{"DivisionReadUnsigned", "song.mid", Header(1, 0, 0xE728), "loaded: 0 tracks, PPQN 59176"},
        TFileCase{"NotAMidiFile", "song.mid", {'R', 'I', 'F', 'X', 0, 0, 0, 6, 0, 0, 0, 0, 0, 0}, "Invalid MIDI file ID"},
        TFileCase{"EmptyFile", "song.mid", {}, "Stream read error"},
        TFileCase{"SecondChunkIsNoTrack", "song.mid", Concat({Header(1, 2, 96), NoteTrack, Chunk("XFIH", {})}),
            "Invalid track start ID"},
        TFileCase{"BrokenTrack", "song.mid", Concat({Header(1, 2, 96), NoteTrack, Track({0x00, 0x40})}),
            "Error in Running Status"}),
    [](const testing::TestParamInfo<TFileCase>& Info) { return Info.param.Name; });

// Plain and RIFF files are opened by different code, so a missing file gives a different message
// for each.
TEST(MidiData, MissingFilesRaiseTheFileOpenErrorOfTheirWrapper)
{
    TMidiData Song(nullptr);
    EXPECT_EQ(LoadResult(Song, "/nonexistent/a.mid"), "Cannot open file \"/nonexistent/a.mid\". No such file or directory");
    EXPECT_EQ(LoadResult(Song, "/nonexistent/a.rmi"), "Unable to open /nonexistent/a.rmi");
}

// Out of 180, 2 and 1 tracks, this follows which file each activation actually read.
TEST(MidiData, ActiveTakesANewFileNameOnlyAfterBeingFalse)
{
    TTempDir Dir;
    const std::string First = Dir.Write("first.mid", TwoTrackSong);
    const std::string Second = Dir.Write("second.mid", Concat({Header(1, 1, 480), NoteTrack}));
    TMidiData Song(nullptr);
    EXPECT_EQ(Song.PPQN(), 180);
    Song.SetFileName(First);
    Song.SetActive(true);
    Song.SetFileName(Second);
    // The second name is kept but not read, so the counts still describe the first file.
    Song.SetActive(true); // already active: nothing happens
    EXPECT_EQ(Song.TrackCount(), 2);
    EXPECT_EQ(Song.Tracks(1)->EventCount(), 3);
    // The index past the last track yields nullptr rather than failing.
    EXPECT_EQ(Song.Tracks(2), nullptr);

    // Deactivating drops the tracks and the PPQN but keeps the file name, so the next activation
    // reads the second file.
    Song.SetActive(false);
    EXPECT_EQ(Song.TrackCount(), 0);
    EXPECT_EQ(Song.PPQN(), 180);
    EXPECT_EQ(Song.FileName(), Second);
    Song.SetActive(true);
    EXPECT_EQ(Song.PPQN(), 480);
    EXPECT_EQ(Song.TrackCount(), 1);
}

TEST(MidiData, EmptyFileNameMakesAnEmptyActiveSong)
{
    TMidiData Song(nullptr);
    Song.SetPPQN(96);
    // Activating with an empty name loads nothing and still succeeds. It resets PPQN to 180, so
    // the 96 set before is lost.
    Song.SetActive(true);
    EXPECT_TRUE(Song.Active());
    EXPECT_EQ(Song.TrackCount(), 0);
    EXPECT_EQ(Song.PPQN(), 180);
    Song.SetPPQN(0x12345);
    EXPECT_EQ(Song.PPQN(), 0x2345); // the low 16 bits are stored
}

namespace {

// Lines of /proc/self/maps: the memory mappings of this process.
int MappingCount()
{
    // Each line of this Linux file is one mapping, so counting lines counts mappings.
    std::ifstream Maps("/proc/self/maps");
    int Count = 0;
    for (std::string Line; std::getline(Maps, Line);)
        ++Count;
    return Count;
}

// Track T holds one note that ends at tick 10 + T, then its end of track.
TBytes ManyTrackSong(int Tracks)
{
    TBytes File = Header(1, static_cast<uint16_t>(Tracks), 96);
    for (int T = 0; T < Tracks; ++T) {
        // The note lasts 10 to 109 ticks. Each length is below 0x80, so it fits in a one-byte
        // delta time.
        const auto Length = static_cast<uint8_t>(10 + T % 100);
        const TBytes Song = Track({0x00, 0x90, 0x3C, 0x40, Length, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00});
        File.insert(File.end(), Song.begin(), Song.end());
    }
    return File;
}

} // namespace

// The mapping limit of a process (65,530 by default) is far below the 65,535
// tracks a file may announce: a song's storage must not take mappings per track.
TEST(MidiData, SongOfFortyThousandTracksLoadsWithoutAMappingPerTrack)
{
    constexpr int Tracks = 40000;
    const TBytes File = ManyTrackSong(Tracks);
    const int MappingsBefore = MappingCount();
    const auto Song = SongFrom(File);
    // Fewer than 100 new mappings for 40,000 tracks, so the count cannot grow by one per track.
    EXPECT_LT(MappingCount() - MappingsBefore, 100);
    ASSERT_EQ(Song->TrackCount(), Tracks);
    // Tracks is zero-based, so Tracks - 1 is the last track. Its T is 39,999, and 39,999 % 100 =
    // 99 gives it the longest note, 109 ticks.
    EXPECT_EQ(Song->Tracks(Tracks - 1)->EventCount(), 3);
    EXPECT_EQ(Song->Tracks(Tracks - 1)->Events(1)->Data.Status, 0x80);

    TMidiPosition Position(nullptr);
    Position.SetMidiData(Song.get());
    // The last event of all is at tick 109, from the longest notes, since every end of track comes
    // right after its note-off.
    EXPECT_EQ(Position.LastEventTick(), 109);
    Position.SeekToEnd();
    // Without a tempo event a quarter takes 600 ms, so 109 ticks at 96 a quarter make 109 * 600 /
    // 96 = 681 ms in integer arithmetic.
    EXPECT_EQ(Position.Time(), 109 * 600 / 96);
}

// An empty meta event takes four bytes of the file; storing it must not cost a
// heap block of its own (tens of bytes each).
TEST(MidiData, MetaEventBlocksTakeNoHeapBlockEach)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator does not report to mallinfo2";
#endif
    // Each event is delta 0, FF 01, length 0: four bytes. The file is about 360,000 bytes, so the
    // limit below is roughly two heap bytes per event.
    constexpr int Events = 90000;
    TBytes Body;
    for (int I = 0; I < Events; ++I)
        Body.insert(Body.end(), {0x00, 0xFF, 0x01, 0x00});
    Body.insert(Body.end(), {0x00, 0xFF, 0x2F, 0x00});
    const TBytes File = Concat({Header(1, 1, 96), Track(Body)});

    // uordblks is the number of heap bytes in use, so the difference is what loading the song
    // kept.
    const size_t HeapBefore = ::mallinfo2().uordblks;
    const auto Song = SongFrom(File);
    const size_t HeapAfter = ::mallinfo2().uordblks;
    // The count includes the end of track, hence Events + 1.
    ASSERT_EQ(Song->Tracks(0)->EventCount(), Events + 1);
    EXPECT_LT(HeapAfter - HeapBefore, File.size() / 2) << "heap bytes kept by the song";
}

// Track 0: 500 ms a quarter from tick 0, 250 ms from tick 192 (two quarters at 96
// ticks), and a tempo change after the end that must not count. Track 1 ends
// with a meta event at tick 960, which is not a message and does not count either.
// Track 2's last note ends at tick 384: 2 quarters at 500 ms and 2 at 250 ms.
TEST(MidiData, MeasuredLengthFollowsTheFirstTracksTempoToTheLastMessage)
{
    // Tempo 0x07A120 (500,000 us) at tick 0, and 0x03D090 (250,000 us) after delta 0x81 0x40 =
    // 192. Then 0x0F4240 comes after delta 0x83 0x00 = 384, at tick 576, past the last message.
    const TBytes TempoTrack = Track({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x81, 0x40, 0xFF, 0x51, 0x03, 0x03, 0xD0,
        0x90, 0x83, 0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x00, 0xFF, 0x2F, 0x00});
    // Note from tick 0 to 0x10 (16), then a one-byte text after delta 0x87 0x30 = 944, at tick
    // 960.
    const TBytes TextTrack = Track({0x00, 0x90, 0x40, 0x40, 0x10, 0x80, 0x40, 0x00, 0x87, 0x30, 0xFF, 0x01, 0x01, 0x41,
        0x00, 0xFF, 0x2F, 0x00});
    // Note-off after delta 0x83 0x00 = 384 ticks, the last message of the song.
    const TBytes LongNoteTrack = Track({0x00, 0x90, 0x3C, 0x40, 0x83, 0x00, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00});
    TTempDir Dir;
    const std::string Path = Dir.Write("song.mid", Concat({Header(1, 3, 96), TempoTrack, TextTrack, LongNoteTrack}));
    // 192 ticks at 500 ms a quarter give 1000 ms, and 192 more at 250 ms give 500 ms: 1500 ms in
    // all, from the file path alone.
    EXPECT_EQ(MeasureSongLength(Path), 1500);

    TMidiData Song(nullptr);
    Song.SetFileName(Path);
    Song.SetActive(true);
    TMidiPosition Position(nullptr);
    Position.SetMidiData(&Song);
    Position.SeekToEnd();
    // Seeking a loaded song to its end must reach the same time as measuring the file.
    EXPECT_EQ(Position.Time(), 1500);
}

TEST(MidiData, MeasuringRefusesWhatLoadingRefuses)
{
    TTempDir Dir;
    // The second track starts with the data byte 0x40 and no status before it, so there is no
    // running status to apply.
    const std::string Path = Dir.Write("song.mid", Concat({Header(1, 2, 96), NoteTrack, Track({0x00, 0x40})}));
    try {
        MeasureSongLength(Path);
        FAIL() << "measured";
    } catch (const Exception& Error) {
        EXPECT_STREQ(Error.what(), "Error in Running Status");
    }
}

// What measuring relies on to stay small: the tracks after the first are shown
// one by one and not kept.
TEST(MidiData, LoadingTheFirstTrackShowsEveryTrackAndKeepsOnlyTheFirst)
{
    // Three tracks whose note-offs fall at ticks 10, 11 and 12.
    const TBytes File = ManyTrackSong(3);
    TMemoryStream Stream(File.data(), static_cast<int64_t>(File.size()));
    TMidiData Song(nullptr);
    std::vector<int32_t> NoteOffTicks;
    // The callback runs once for each track as it is read, including the first.
    Song.LoadFirstTrackFromStream(Stream, [&NoteOffTicks](const TMidiTrackStream& Track) {
        NoteOffTicks.push_back(int32_t{Track.Events(1)->Tick});
    });
    EXPECT_EQ(NoteOffTicks, (std::vector<int32_t>{10, 11, 12}));
    ASSERT_EQ(Song.TrackCount(), 1);
    EXPECT_EQ(int32_t{Song.Tracks(0)->Events(1)->Tick}, 10); // a copy: the record is packed
    EXPECT_TRUE(Song.Active());
}
