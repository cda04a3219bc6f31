// "bivoxa --render" as a script runs it: no display, the file written, and each
// bad option or missing file told in one line on standard error with exit status 2,
// a render that fails with status 1.
#include "RenderSongs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

namespace {

using namespace RenderSongs;

// Status stays -1 when the program did not exit normally, for example when a signal ended it.
struct TRun {
    int Status = -1;
    std::string Errors; // standard error
    std::string Output; // standard output
};

// Reads the whole file as text; a file that cannot be opened gives an empty string.
std::string Contents(const std::string& Path)
{
    std::ifstream In(Path);
    return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

class RenderCommand : public testing::Test {
protected:
    // Runs the program in the test's folder with Arguments (no quoting needed), without a display,
    // its settings folder inside the test's folder.
    TRun Run(const std::string& Arguments) const
    {
        const std::string Folder = Dir.Path().string();
        // Unsetting DISPLAY and WAYLAND_DISPLAY and emptying QT_QPA_PLATFORM leave the program no
        // display. XDG_CONFIG_HOME points its settings at Folder/config, so only the files that
        // WriteSettings writes are read. BIVOXA_PROGRAM is joined to the adjacent literals, so it
        // must be defined as a string literal.
        const std::string Command = "cd " + Folder + " && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= XDG_CONFIG_HOME=" + Folder
            + "/config " BIVOXA_PROGRAM " "
            + Arguments + " >" + Folder + "/stdout.txt 2>" + Folder + "/stderr.txt";
        // std::system returns a wait status rather than the exit code, so the status is taken
        // apart with the macros below.
        const int Raw = std::system(Command.c_str());
        TRun Result;
        Result.Status = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1;
        Result.Errors = Contents(Folder + "/stderr.txt");
        Result.Output = Contents(Folder + "/stdout.txt");
        // The capture files are removed so that a later Run starts without them and they are never
        // mistaken for the program's own output.
        std::filesystem::remove(Folder + "/stderr.txt");
        std::filesystem::remove(Folder + "/stdout.txt");
        return Result;
    }

    // Writes config.xml with these elements of the MIDI settings.
    void WriteSettings(const std::string& MidiSettings) const
    {
        // This is the folder under XDG_CONFIG_HOME where the test expects the program to read
        // config.xml; calling again overwrites the file.
        const std::filesystem::path Folder = Dir.Path() / "config" / "Marvessa" / "Bivoxa OEM";
        std::filesystem::create_directories(Folder);
        // MidiSettings is inserted as it is, with no escaping.
        std::ofstream(Folder / "config.xml")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!--Do not remove comment lines! Nie usuwaj komentarzy-->\r\n"
               "<!--Bivoxa OEM-->\r\n<Settings><MIDISettings>"
            << MidiSettings << "</MIDISettings></Settings>\r\n";
    }

    bool Exists(const std::string& Name) const { return std::filesystem::exists(Dir.Path() / Name); }

    // Dir must be declared before SoundFont and Song, because their initialisers write into it.
    TTempDir Dir;
    const std::string SoundFont = Dir.Write("tiny.sf2", SoundFontBytes::SoundFont());
    // Two notes on channel 0 at ticks 0 and 1920. At 480 ticks a quarter and 500,000 µs a quarter,
    // the second note falls 4 × 0.5 s = 2 s in, which is frame 88200 at 44.1 kHz.
    const std::string Song = Dir.Write("song.mid", RenderSongs::Song({{0, 500000}}, {{0, 0, 60}, {1920, 0, 64}}));
};

TEST_F(RenderCommand, WritesTheFileTheExtensionNames)
{
    for (const std::string Name : {"out.wav", "out.flac", "out.ogg"}) {
        const TRun Result = Run("--render song.mid -o " + Name + " --sound-font tiny.sf2");
        EXPECT_EQ(Result.Status, 0) << Result.Errors;
        // A script expects a successful run to be silent on both streams.
        EXPECT_EQ(Result.Errors, "");
        EXPECT_EQ(Result.Output, "");
        const TAudio Audio = ReadAudio((Dir.Path() / Name).string());
        EXPECT_EQ(Audio.SampleRate, 44100) << Name;
        // A threshold of 0.01 counts only the two notes, not low-level noise.
        EXPECT_EQ(Onsets(Audio, 0.01f).size(), 2u) << Name;
    }
}

TEST_F(RenderCommand, TakesTheTempoAndTranspositionInEitherForm)
{
    ASSERT_EQ(Run("--render song.mid -o plain.wav --sound-font tiny.sf2").Status, 0);
    // The equals-sign and the separate-value forms are mixed in one command. The transposition is
    // given only to show that it is accepted, since it moves no onset.
    ASSERT_EQ(Run("--render=song.mid --output=slow.wav --sound-font=tiny.sf2 --tempo=50 --transpose -12").Status, 0);
    const std::vector<size_t> Plain = Onsets(ReadAudio((Dir.Path() / "plain.wav").string()), 0.01f);
    const std::vector<size_t> Slow = Onsets(ReadAudio((Dir.Path() / "slow.wav").string()), 0.01f);
    ASSERT_EQ(Plain.size(), 2u);
    ASSERT_EQ(Slow.size(), 2u);
    // The tolerance of 441 frames is 10 ms. At 50% tempo, 2 s becomes 4 s, which is 176400 frames.
    EXPECT_NEAR(static_cast<double>(Plain[1]), 88200, 441); // two seconds in, give or take the attack
    EXPECT_NEAR(static_cast<double>(Slow[1]), 176400, 441); // at half the tempo, four
}

TEST_F(RenderCommand, TakesTheSoundFontOfTheSettingsWhenNoneIsGiven)
{
    // Dir.Write returns the path that the settings name, and no --sound-font is passed.
    WriteSettings("<SoundFont>" + SoundFont + "</SoundFont>");
    const TRun Taken = Run("--render song.mid -o out.wav");
    EXPECT_EQ(Taken.Status, 0) << Taken.Errors;
    EXPECT_EQ(Onsets(ReadAudio((Dir.Path() / "out.wav").string()), 0.01f).size(), 2u);
    // Only a four-byte header, so the file exists but fails to load. That gives status 1 rather
    // than 2, and the error names the file.
    const std::string Broken = Dir.Write("broken.sf2", {'R', 'I', 'F', 'F'});
    WriteSettings("<SoundFont>" + Broken + "</SoundFont>");
    const TRun Failed = Run("--render song.mid -o failed.wav");
    EXPECT_EQ(Failed.Status, 1);
    EXPECT_NE(Failed.Errors.find(Broken), std::string::npos) << Failed.Errors;
    // The sound font given wins over the settings'.
    EXPECT_EQ(Run("--render song.mid -o given.wav --sound-font tiny.sf2").Status, 0);
}

TEST_F(RenderCommand, TakesTheReverbOfTheSettings)
{
    // An eighth note with its reverb send full up: the reverb rings on after it.
    Dir.Write("ringing.mid", Concat({Header(0, 1, Ppqn), TrackOf({{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},
                                                          {0, {0xB0, 91, 127}}, {0, {0x90, 60, 127}}, {240, {0x80, 60, 0}}})}));
    // The eighth note ends at 44100 / 4 = 11025 frames. Adding 4410 frames (0.1 s) passes the
    // 2,000 frames in which the small sound font's saw dies away, so any sound from frame 15435 on
    // is reverb.
    const size_t AfterTheNote = 44100 / 4 + 4410;
    auto Tail = [this](const std::string& Name) {
        const TAudio Audio = ReadAudio((Dir.Path() / Name).string());
        float Peak = 0;
        for (size_t Frame = AfterTheNote; Frame < Audio.Frames(); ++Frame)
            Peak = std::max(Peak, Audio.Peak(Frame));
        return Peak;
    };
    // A settings file with no Reverb element, so the program's default reverb applies.
    WriteSettings("");
    ASSERT_EQ(Run("--render ringing.mid -o on.wav --sound-font tiny.sf2").Status, 0);
    // This overwrites the same config.xml, so the second render sees only Reverb 0.
    WriteSettings("<Reverb>0</Reverb>");
    ASSERT_EQ(Run("--render ringing.mid -o off.wav --sound-font tiny.sf2").Status, 0);
    EXPECT_GT(Tail("on.wav"), Audible);
    EXPECT_LT(Tail("off.wav"), Audible);
}

// Error is the expected message without the "bivoxa: " prefix and the newline, which the test
// adds.
struct TBadCommand {
    const char* Name;
    std::string Arguments;
    int Status;
    std::string Error;
};

class RenderCommandFault : public RenderCommand, public testing::WithParamInterface<TBadCommand> {};

TEST_P(RenderCommandFault, IsToldInOneLineAndLeavesNoFile)
{
    // Only the SoundFontThatDoesNotLoad case uses this file; the other cases ignore it.
    Dir.Write("broken.sf2", {'R', 'I', 'F', 'F'});
    const TRun Result = Run(GetParam().Arguments);
    EXPECT_EQ(Result.Status, GetParam().Status);
    // An exact comparison, so the message must be exactly one line.
    EXPECT_EQ(Result.Errors, "bivoxa: " + GetParam().Error + "\n");
    // Even the load failure, which passes the option checks, must leave no output file.
    EXPECT_FALSE(Exists("out.wav"));
}

// Faults in options or missing files exit with 2; only a sound font that exists but does not load
// exits with 1.
INSTANTIATE_TEST_SUITE_P(Options, RenderCommandFault,
    testing::Values(TBadCommand{"UnknownOption", "--render song.mid -o out.wav --speed 50", 2, "nieznana opcja --speed"},
        TBadCommand{"StrayArgument", "--render song.mid other.mid -o out.wav", 2, "nieoczekiwany argument other.mid"},
        TBadCommand{"OptionWithoutItsValue", "--render song.mid -o", 2, "opcja -o wymaga wartości"},
        TBadCommand{"NoOutput", "--render song.mid", 2, "brak pliku wyjściowego (-o PLIK.wav|.flac|.ogg)"},
        TBadCommand{"OutputOfAnotherKind", "--render song.mid -o out.mp3", 2,
            "plik wyjściowy out.mp3 musi mieć rozszerzenie .wav, .flac lub .ogg"},
        TBadCommand{"OutputInAMissingFolder", "--render song.mid -o missing/out.wav", 2,
            "nie ma folderu pliku wyjściowego missing/out.wav"},
        TBadCommand{"TempoOutOfRange", "--render song.mid -o out.wav --tempo 201", 2,
            "--tempo musi być liczbą całkowitą od 25 do 200, a nie „201”"},
        TBadCommand{"TranspositionNotANumber", "--render song.mid -o out.wav --transpose up", 2,
            "--transpose musi być liczbą całkowitą od -12 do 12, a nie „up”"},
        TBadCommand{"MissingSong", "--render missing.mid -o out.wav", 2, "nie ma pliku utworu missing.mid"},
        TBadCommand{"MissingSoundFont", "--render song.mid -o out.wav --sound-font missing.sf2", 2,
            "nie ma pliku banku brzmień missing.sf2"},
        TBadCommand{"SoundFontThatDoesNotLoad", "--render song.mid -o out.wav --sound-font broken.sf2", 1,
            "Nie można wczytać banku brzmień broken.sf2."}),
    [](const testing::TestParamInfo<TBadCommand>& Info) { return std::string(Info.param.Name); });

} // namespace
