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

struct TRun {
    int Status = -1;
    std::string Errors; // standard error
    std::string Output; // standard output
};

std::string Contents(const std::string& Path)
{
    std::ifstream In(Path);
    return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

class RenderCommand : public testing::Test {
protected:
    // Runs the program in the test's folder with Arguments (no quoting needed), without a display.
    TRun Run(const std::string& Arguments) const
    {
        const std::string Folder = Dir.Path().string();
        const std::string Command = "cd " + Folder + " && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= " BIVOXA_PROGRAM " "
            + Arguments + " >" + Folder + "/stdout.txt 2>" + Folder + "/stderr.txt";
        const int Raw = std::system(Command.c_str());
        TRun Result;
        Result.Status = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1;
        Result.Errors = Contents(Folder + "/stderr.txt");
        Result.Output = Contents(Folder + "/stdout.txt");
        std::filesystem::remove(Folder + "/stderr.txt");
        std::filesystem::remove(Folder + "/stdout.txt");
        return Result;
    }

    bool Exists(const std::string& Name) const { return std::filesystem::exists(Dir.Path() / Name); }

    TTempDir Dir;
    const std::string SoundFont = Dir.Write("tiny.sf2", SoundFontBytes::SoundFont());
    const std::string Song = Dir.Write("song.mid", RenderSongs::Song({{0, 500000}}, {{0, 0, 60}, {1920, 0, 64}}));
};

TEST_F(RenderCommand, WritesTheFileTheExtensionNames)
{
    for (const std::string Name : {"out.wav", "out.flac", "out.ogg"}) {
        const TRun Result = Run("--render song.mid -o " + Name + " --sound-font tiny.sf2");
        EXPECT_EQ(Result.Status, 0) << Result.Errors;
        EXPECT_EQ(Result.Errors, "");
        EXPECT_EQ(Result.Output, "");
        const TAudio Audio = ReadAudio((Dir.Path() / Name).string());
        EXPECT_EQ(Audio.SampleRate, 44100) << Name;
        EXPECT_EQ(Onsets(Audio, 0.01f).size(), 2u) << Name;
    }
}

TEST_F(RenderCommand, TakesTheTempoAndTranspositionInEitherForm)
{
    ASSERT_EQ(Run("--render song.mid -o plain.wav --sound-font tiny.sf2").Status, 0);
    ASSERT_EQ(Run("--render=song.mid --output=slow.wav --sound-font=tiny.sf2 --tempo=50 --transpose -12").Status, 0);
    const std::vector<size_t> Plain = Onsets(ReadAudio((Dir.Path() / "plain.wav").string()), 0.01f);
    const std::vector<size_t> Slow = Onsets(ReadAudio((Dir.Path() / "slow.wav").string()), 0.01f);
    ASSERT_EQ(Plain.size(), 2u);
    ASSERT_EQ(Slow.size(), 2u);
    EXPECT_NEAR(static_cast<double>(Plain[1]), 88200, 441); // two seconds in, give or take the attack
    EXPECT_NEAR(static_cast<double>(Slow[1]), 176400, 441); // at half the tempo, four
}

struct TBadCommand {
    const char* Name;
    std::string Arguments;
    int Status;
    std::string Error;
};

class RenderCommandFault : public RenderCommand, public testing::WithParamInterface<TBadCommand> {};

TEST_P(RenderCommandFault, IsToldInOneLineAndLeavesNoFile)
{
    Dir.Write("broken.sf2", {'R', 'I', 'F', 'F'});
    const TRun Result = Run(GetParam().Arguments);
    EXPECT_EQ(Result.Status, GetParam().Status);
    EXPECT_EQ(Result.Errors, "bivoxa: " + GetParam().Error + "\n");
    EXPECT_FALSE(Exists("out.wav"));
}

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
