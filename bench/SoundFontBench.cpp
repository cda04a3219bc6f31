// The built-in synthesizer's sound font: a load through the program's own file
// callbacks, the check that refuses a file declaring more than it holds, and how
// long a cancelled load of a large sound font keeps its canceller waiting.
#include "SoundFontBytes.h"
#include "TempDir.h"
#include "platform/FluidLog.h"
#include "platform/SoundFontCheck.h"
#include "platform/SoundFontLoad.h"

#include <benchmark/benchmark.h>
#include <fluidsynth.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char* const InstalledSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

bool Installed(benchmark::State& State)
{
    if (::access(InstalledSoundFont, R_OK) == 0)
        return true;
    State.SkipWithError("the small sound font is missing: scripts/setup installs it");
    return false;
}

// The small installed sound font, loaded into a synthesizer of its own.
void BM_LoadInstalledSoundFont(benchmark::State& State)
{
    if (!Installed(State))
        return;
    RouteFluidLog("bench");
    const std::atomic<bool> Cancelled{false};
    for (auto _ : State) {
        TLoadedSoundFont Loaded = LoadSoundFont(InstalledSoundFont, Cancelled);
        if (!Loaded.Synth)
            State.SkipWithError(Loaded.Error.c_str());
    }
}
BENCHMARK(BM_LoadInstalledSoundFont)->Unit(benchmark::kMillisecond);

// The same by FluidSynth's own loader, unchecked, for comparison.
void BM_LoadInstalledSoundFontByFluidSynthAlone(benchmark::State& State)
{
    if (!Installed(State))
        return;
    RouteFluidLog("bench");
    for (auto _ : State) {
        fluid_settings_t* Settings = new_fluid_settings();
        fluid_synth_t* Synth = new_fluid_synth(Settings);
        if (fluid_synth_sfload(Synth, InstalledSoundFont, 1) == FLUID_FAILED)
            State.SkipWithError("FluidSynth did not load it");
        delete_fluid_synth(Synth);
        delete_fluid_settings(Settings);
    }
}
BENCHMARK(BM_LoadInstalledSoundFontByFluidSynthAlone)->Unit(benchmark::kMillisecond);

// The check alone, on the installed sound font.
void BM_CheckInstalledSoundFont(benchmark::State& State)
{
    if (!Installed(State))
        return;
    const int Fd = ::open(InstalledSoundFont, O_RDONLY | O_CLOEXEC);
    for (auto _ : State)
        benchmark::DoNotOptimize(CheckSoundFont(Fd));
    ::close(Fd);
}
BENCHMARK(BM_CheckInstalledSoundFont)->Unit(benchmark::kMicrosecond);

// A version 3 file whose samples all lie over the same data: refused before FluidSynth reads it.
void BM_RefuseOverlappingSamples(benchmark::State& State)
{
    RouteFluidLog("bench");
    const TTempDir Dir;
    const std::string Path = Dir.Write("overlapping.sf3", SoundFontBytes::SoundFont({3, 0, 200}));
    const std::atomic<bool> Cancelled{false};
    for (auto _ : State)
        benchmark::DoNotOptimize(LoadSoundFont(Path, Cancelled));
}
BENCHMARK(BM_RefuseOverlappingSamples)->Unit(benchmark::kMicrosecond);

// A whole sound font with SampleBytes of silent samples: the small one's lists around
// a sample chunk that a sparse file holds without writing it.
std::string LargeSoundFont(const TTempDir& Dir, uint32_t SampleBytes)
{
    const TBytes Small = SoundFontBytes::SoundFont();
    const auto ListAt = [&Small](const std::string& Type) {
        return static_cast<size_t>(std::search(Small.begin(), Small.end(), Type.begin(), Type.end()) - Small.begin()) - 8;
    };
    const TBytes Info(Small.begin() + 12, Small.begin() + static_cast<std::ptrdiff_t>(ListAt("sdta")));
    const TBytes PresetData(Small.begin() + static_cast<std::ptrdiff_t>(ListAt("pdta")), Small.end());
    TBytes Head;
    AppendText(Head, "RIFF");
    SoundFontBytes::AppendLittleEndian(Head, static_cast<uint32_t>(4 + Info.size() + 20 + SampleBytes + PresetData.size()), 4);
    AppendText(Head, "sfbk");
    Head.insert(Head.end(), Info.begin(), Info.end());
    AppendText(Head, "LIST");
    SoundFontBytes::AppendLittleEndian(Head, 12 + SampleBytes, 4);
    AppendText(Head, "sdtasmpl");
    SoundFontBytes::AppendLittleEndian(Head, SampleBytes, 4);
    const std::string Path = (Dir.Path() / "large.sf2").string();
    const int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool Written = ::pwrite(Fd, Head.data(), Head.size(), 0) == static_cast<ssize_t>(Head.size())
        && ::pwrite(Fd, PresetData.data(), PresetData.size(), static_cast<off_t>(Head.size() + SampleBytes))
            == static_cast<ssize_t>(PresetData.size());
    ::close(Fd);
    return Written ? Path : std::string();
}

constexpr uint32_t LargeSampleBytes = 512u << 20;

// The whole load of 512 MB of samples, for the cancel below to be measured against.
void BM_LoadLargeSoundFont(benchmark::State& State)
{
    RouteFluidLog("bench");
    const TTempDir Dir;
    const std::string Path = LargeSoundFont(Dir, LargeSampleBytes);
    const std::atomic<bool> Cancelled{false};
    for (auto _ : State) {
        TLoadedSoundFont Loaded = LoadSoundFont(Path, Cancelled);
        if (!Loaded.Synth)
            State.SkipWithError(Loaded.Error.c_str());
    }
}
BENCHMARK(BM_LoadLargeSoundFont)->Unit(benchmark::kMillisecond)->Iterations(3);

// A load of the same file cancelled 50 ms in, as a close or another sound font does:
// the time the canceller waits for the loading thread to stop.
void BM_CancelLargeLoad(benchmark::State& State)
{
    RouteFluidLog("bench");
    const TTempDir Dir;
    const std::string Path = LargeSoundFont(Dir, LargeSampleBytes);
    for (auto _ : State) {
        auto Load = std::make_unique<TSoundFontLoad>(Path, [](TLoadedSoundFont) {});
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto Start = std::chrono::steady_clock::now();
        Load.reset();
        State.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
    }
}
BENCHMARK(BM_CancelLargeLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
