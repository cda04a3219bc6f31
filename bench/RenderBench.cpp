// A song rendered to a WAV file by the renderer and by "fluidsynth -F" (FluidSynth's
// own command-line synthesizer) with the same sound font: how long each takes, the
// time and the processor, and where their notes start, one file against the other.
//
//     build/bench/render_bench [SONG [SOUND_FONT]]    (SONG "": the dense song)
//
// Without arguments: a dense song of its own (sixteen channels of short notes at
// 120 beats a minute, two minutes) and FluidR3_GM (the small sound font when it is
// not installed). fluidsynth comes with the package fluidsynth. A song without a
// tempo event plays here at 100 beats a minute, as the player plays it, and at 120
// in fluidsynth: its onsets do not compare.
#include "SmfBytes.h"
#include "render/RenderJob.h"

#include <fstream>

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int Rate = 44100;
constexpr int Runs = 3;
constexpr size_t OnsetBlock = 64; // frames: the energy is looked at in FluidSynth's blocks

struct TCost {
    double Seconds = 1e9;
    double Processor = 1e9; // user and system time
};

double Seconds(const timeval& Time) { return static_cast<double>(Time.tv_sec) + Time.tv_usec / 1e6; }

TCost Better(const TCost& A, const TCost& B) { return A.Seconds <= B.Seconds ? A : B; }

TCost RenderHere(const std::string& Song, const std::string& SoundFont, const std::string& Target)
{
    TRenderRequest Request;
    Request.Song = Song;
    Request.SoundFont = SoundFont;
    Request.Target = Target;
    Request.SampleRate = Rate;
    rusage Before{}, After{};
    getrusage(RUSAGE_SELF, &Before);
    const auto Start = std::chrono::steady_clock::now();
    const std::atomic<bool> Cancel{false};
    const TRenderResult Result = RenderSong(Request, {}, Cancel);
    const auto End = std::chrono::steady_clock::now();
    getrusage(RUSAGE_SELF, &After);
    if (Result.Outcome != TRenderOutcome::Written) {
        std::fprintf(stderr, "render failed: %s\n", Result.Error.c_str());
        std::exit(1);
    }
    return {std::chrono::duration<double>(End - Start).count(),
        Seconds(After.ru_utime) - Seconds(Before.ru_utime) + Seconds(After.ru_stime) - Seconds(Before.ru_stime)};
}

TCost RenderByFluidSynth(const std::string& Song, const std::string& SoundFont, const std::string& Target)
{
    const std::string RateText = std::to_string(Rate);
    std::vector<std::string> Words{"fluidsynth", "-n", "-i", "-q", "-F", Target, "-r", RateText, "-T", "wav", "-O", "s16",
        SoundFont, Song};
    std::vector<char*> Arguments;
    for (std::string& Word : Words)
        Arguments.push_back(Word.data());
    Arguments.push_back(nullptr);
    const auto Start = std::chrono::steady_clock::now();
    pid_t Child = 0;
    if (posix_spawnp(&Child, "fluidsynth", nullptr, nullptr, Arguments.data(), environ) != 0) {
        std::fprintf(stderr, "fluidsynth is not installed (apt package fluidsynth)\n");
        std::exit(1);
    }
    int Status = 0;
    rusage Usage{};
    wait4(Child, &Status, 0, &Usage);
    const auto End = std::chrono::steady_clock::now();
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
        std::fprintf(stderr, "fluidsynth failed\n");
        std::exit(1);
    }
    return {std::chrono::duration<double>(End - Start).count(), Seconds(Usage.ru_utime) + Seconds(Usage.ru_stime)};
}

// The energy of each block of OnsetBlock frames, both channels.
std::vector<double> BlockEnergies(const std::string& Path, int& SampleRate)
{
    SF_INFO Info{};
    SNDFILE* File = sf_open(Path.c_str(), SFM_READ, &Info);
    std::vector<double> Energies;
    if (File == nullptr)
        return Energies;
    SampleRate = Info.samplerate;
    std::vector<float> Block(OnsetBlock * static_cast<size_t>(Info.channels));
    while (sf_readf_float(File, Block.data(), OnsetBlock) == static_cast<sf_count_t>(OnsetBlock)) {
        double Sum = 0;
        for (const float Sample : Block)
            Sum += double(Sample) * Sample;
        Energies.push_back(Sum);
    }
    sf_close(File);
    return Energies;
}

// Blocks where the energy jumps to three times the four blocks before, out of near silence
// or quieter sound: where notes start, at most one every 30 ms.
std::vector<double> OnsetMilliseconds(const std::string& Path)
{
    int SampleRate = Rate;
    const std::vector<double> Energies = BlockEnergies(Path, SampleRate);
    const double Floor = 1e-6;
    std::vector<double> Found;
    const double BlockMs = 1000.0 * OnsetBlock / SampleRate;
    for (size_t Block = 4; Block < Energies.size(); ++Block) {
        const double Before = std::max({Energies[Block - 1], Energies[Block - 2], Energies[Block - 3], Energies[Block - 4]});
        if (Energies[Block] > Floor && Energies[Block] > 3 * Before) {
            if (Found.empty() || Block * BlockMs - Found.back() > 30)
                Found.push_back(static_cast<double>(Block) * BlockMs);
        }
    }
    return Found;
}

void CompareOnsets(const std::string& Ours, const std::string& Theirs)
{
    const std::vector<double> A = OnsetMilliseconds(Ours), B = OnsetMilliseconds(Theirs);
    std::vector<double> Differences;
    for (const double Onset : B) {
        const auto Nearest = std::min_element(A.begin(), A.end(),
            [Onset](double X, double Y) { return std::fabs(X - Onset) < std::fabs(Y - Onset); });
        if (Nearest != A.end())
            Differences.push_back(*Nearest - Onset);
    }
    std::vector<double> Sizes;
    for (const double Difference : Differences)
        Sizes.push_back(std::fabs(Difference));
    std::sort(Sizes.begin(), Sizes.end());
    const auto Within = [&Sizes](double Ms) {
        return static_cast<double>(std::upper_bound(Sizes.begin(), Sizes.end(), Ms) - Sizes.begin());
    };
    std::printf("onsets: ours %zu, fluidsynth %zu\n", A.size(), B.size());
    if (Sizes.empty())
        return;
    const double Count = static_cast<double>(Sizes.size());
    std::printf("fluidsynth's onsets with one of ours within 1.5 ms: %.1f %%, 3 ms: %.1f %%, 10 ms: %.1f %%\n",
        100 * Within(1.5) / Count, 100 * Within(3) / Count, 100 * Within(10) / Count);
    std::sort(Differences.begin(), Differences.end());
    std::printf("distance to ours: median %.2f ms, 95th percentile %.2f ms; ours later by %.2f ms in the median\n",
        Sizes[Sizes.size() / 2], Sizes[static_cast<size_t>(0.95 * (Count - 1))], Differences[Differences.size() / 2]);
}

} // namespace

int main(int argc, char** argv)
{
    const char* FluidR3 = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    const std::string SoundFont = argc > 2 ? argv[2] : (::access(FluidR3, R_OK) == 0 ? FluidR3 : "/usr/share/sounds/sf2/TimGM6mb.sf2");
    char Folder[] = "/tmp/bivoxa-render-bench-XXXXXX";
    if (::mkdtemp(Folder) == nullptr)
        return 1;
    const std::string Dense = std::string(Folder) + "/dense.mid";
    const std::string Song = argc > 1 && *argv[1] != 0 ? argv[1] : Dense;
    if (Song == Dense) {
        const TBytes Bytes = DenseSong(16, 1920, 500000);
        std::ofstream(Dense, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
    }
    const std::string Ours = std::string(Folder) + "/ours.wav", Theirs = std::string(Folder) + "/fluidsynth.wav";
    TCost Here, There;
    for (int Run = 0; Run < Runs; ++Run) {
        Here = Better(Here, RenderHere(Song, SoundFont, Ours));
        There = Better(There, RenderByFluidSynth(Song, SoundFont, Theirs));
    }
    SF_INFO Info{};
    SNDFILE* File = sf_open(Ours.c_str(), SFM_READ, &Info);
    const double Length = File != nullptr ? static_cast<double>(Info.frames) / Info.samplerate : 0;
    if (File != nullptr)
        sf_close(File);
    std::printf("song %s, sound font %s, %.1f s of sound at %d Hz; best of %d runs, sound font load included\n",
        Song.c_str(), SoundFont.c_str(), Length, Rate, Runs);
    std::printf("ours:       %6.2f s, processor %6.2f s, %5.1f times real time\n", Here.Seconds, Here.Processor, Length / Here.Seconds);
    std::printf("fluidsynth: %6.2f s, processor %6.2f s, %5.1f times real time\n", There.Seconds, There.Processor, Length / There.Seconds);
    CompareOnsets(Ours, Theirs);
    std::remove(Ours.c_str());
    std::remove(Theirs.c_str());
    std::remove(Dense.c_str());
    ::rmdir(Folder);
    return 0;
}
