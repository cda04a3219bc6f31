// Every public test file either loads or fails with one of the loader's own messages.
#include "cmpMidiData.h"
#include "cmpMidiIterator.h"
#include "unitSongLength.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cctype>
#include <set>

namespace {

// The exact what() strings the loader throws; a refusal with any other message fails the test.
const std::set<std::string> LoaderMessages = {
    "Invalid MIDI file ID", "Invalid MIDI header size", "Invalid track start ID", "Error in Running Status",
    "Error in Sysex", "Size exceeds capacity", "Stream read error", "Unexpected end of track chunk",
    "System exclusive packet too long", "Meta event too long", "System error inserting event",
};

// The test files' directory, under the data directory that the build passes in as
// BIVOXA_TESTDATA_DIR.
std::filesystem::path JazzSoft() { return std::filesystem::path(BIVOXA_TESTDATA_DIR) / "jazz-soft"; }

} // namespace

TEST(SongBreadth, EveryTestFileLoadsOrFailsCleanly)
{
    ASSERT_TRUE(std::filesystem::is_directory(JazzSoft())) << JazzSoft();
    int Loaded = 0, Refused = 0;
    // Only .mid files count; each must either load with at least one event in every track, or
    // throw one of LoaderMessages and leave the song inactive with no tracks.
    for (const auto& Entry : std::filesystem::directory_iterator(JazzSoft())) {
        if (Entry.path().extension() != ".mid")
            continue;
        TMidiData Song(nullptr);
        Song.SetFileName(Entry.path().string());
        try {
            Song.SetActive(true);
            for (int32_t T = 0; T < Song.TrackCount(); ++T)
                EXPECT_GT(Song.Tracks(T)->EventCount(), 0) << Entry.path();
            ++Loaded;
        } catch (const Exception& Error) {
            EXPECT_TRUE(LoaderMessages.count(Error.what())) << Entry.path() << ": " << Error.what();
            EXPECT_FALSE(Song.Active());
            EXPECT_EQ(Song.TrackCount(), 0);
            ++Refused;
        }
    }
    // More than 50 loads keeps the test from passing on a nearly empty directory.
    EXPECT_GT(Loaded, 50);
    std::printf("%d files loaded, %d refused\n", Loaded, Refused);
}

struct TKnownFile {
    const char* Name;
    const char* Message; // nullptr when the file loads
};

class KnownFiles : public testing::TestWithParam<TKnownFile> {};

// A null Message means the file must load; otherwise loading must throw exactly that message, and
// a load that throws nothing fails.
TEST_P(KnownFiles, LoadAsTheirFaultsSay)
{
    TMidiData Song(nullptr);
    Song.SetFileName((JazzSoft() / GetParam().Name).string());
    if (GetParam().Message == nullptr) {
        Song.SetActive(true);
        EXPECT_TRUE(Song.Active());
    } else {
        try {
            Song.SetActive(true);
            FAIL() << "loaded";
        } catch (const Exception& Error) {
            EXPECT_STREQ(Error.what(), GetParam().Message);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(JazzSoft, KnownFiles,
    testing::Values(TKnownFile{"test-empty-file.mid", "Stream read error"},
        TKnownFile{"test-not-a-midi-file.mid", "Invalid MIDI file ID"},
        TKnownFile{"test-non-midi-track.mid", "Invalid track start ID"},
        TKnownFile{"test-c-major-scale.mid", nullptr}, TKnownFile{"test-karaoke-kar.mid", nullptr},
        TKnownFile{"test-running-status-metaevent.mid", nullptr}, TKnownFile{"test-vlq-4-byte.mid", nullptr},
        TKnownFile{"test-2-tracks-type-2.mid", nullptr}),
    [](const testing::TestParamInfo<TKnownFile>& Info) {
        std::string Name = Info.param.Name;
        // Example: "test-c-major-scale.mid" loses its first 5 and last 4 characters, giving
        // "c-major-scale", and then becomes "c_major_scale", because test names allow only
        // letters, digits and underscores.
        Name = Name.substr(5, Name.size() - 9); // without "test-" and ".mid"
        for (char& C : Name)
            if (!std::isalnum(static_cast<unsigned char>(C)))
                C = '_';
        return Name;
    });

namespace {

// The length of a song as the player sees it: the whole song loaded, the
// position moved to its last event; 0 when the song does not load.
int64_t LengthByFullLoad(const std::string& Path)
{
    // Any std::exception gives 0, the same value LengthByMeasuring returns when it catches one.
    try {
        TMidiData Song(nullptr);
        Song.SetFileName(Path);
        Song.SetActive(true);
        TMidiPosition Position(nullptr);
        Position.SetMidiData(&Song);
        Position.MoveToTick(Position.LastEventTick());
        return Position.Time();
    } catch (const std::exception&) {
        return 0;
    }
}

int64_t LengthByMeasuring(const std::string& Path)
{
    try {
        return MeasureSongLength(Path);
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace

TEST(SongBreadth, MeasuredLengthsEqualThoseOfTheLoadedSongs)
{
    int Measured = 0;
    for (const auto& Entry : std::filesystem::directory_iterator(JazzSoft())) {
        if (Entry.path().extension() != ".mid")
            continue;
        const int64_t Expected = LengthByFullLoad(Entry.path().string());
        // A file for which both helpers return 0 still passes, but it is not counted in Measured.
        EXPECT_EQ(LengthByMeasuring(Entry.path().string()), Expected) << Entry.path();
        if (Expected > 0)
            ++Measured;
    }
    EXPECT_GT(Measured, 50); // most files have a length, so the comparison says something
}
