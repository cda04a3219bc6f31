// The built-in synthesizer's wake on JACK: how long from a Note On sent to the
// synthesizer whose client sleeps until a JACK port connected to its output first
// receives the note, beside the same for a client awake; and how long the
// synthesizer's close takes, asleep and awake. A running server is needed
// (JACK_DEFAULT_SERVER names it).
//
//   synth_wake_bench [ROUNDS] [SOUND_FONT]
#include "jack/JackRecorder.h"
#include "platform/PeriodicTimer.h"
#include "platform/SynthOutput.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr uint32_t NoteOn = 0x643C90;
constexpr uint32_t NoteOff = 0x003C80;
const std::string Left = "Bivoxa synthesizer:left";

void IgnoreNotify(uint32_t, uintptr_t, uintptr_t, uintptr_t) {}

void WaitFor(const std::function<bool()>& Condition)
{
    while (!Condition())
        std::this_thread::sleep_for(1ms);
}

bool Asleep(const TJackRecorder& Recorder) { return Recorder.Connections(Left).empty(); }

// Milliseconds from a Note On until the recorder hears it; the note is ended after.
double NoteHeardMs(TMidiOutputDevice& Synth, TJackRecorder& Recorder)
{
    Recorder.Forget();
    const int64_t SentNs = MonotonicNanoseconds();
    Synth.ShortMessage(NoteOn);
    WaitFor([&Recorder] { return Recorder.Heard(); });
    Synth.ShortMessage(NoteOff);
    return static_cast<double>(Recorder.HeardNs() - SentNs) / 1e6;
}

void Report(const char* What, std::vector<double> Ms)
{
    std::sort(Ms.begin(), Ms.end());
    std::printf("%s: median %.2f ms, min %.2f ms, max %.2f ms over %zu notes\n", What, Ms[Ms.size() / 2], Ms.front(),
        Ms.back(), Ms.size());
}

} // namespace

std::unique_ptr<TMidiOutputDevice> OpenSynth()
{
    auto Synth = OpenSynthOutput(&IgnoreNotify, 0);
    if (!Synth) {
        std::fprintf(stderr, "the synthesizer did not open: %s\n", LastSynthOpenError().c_str());
        std::exit(1);
    }
    return Synth;
}

// Milliseconds the close of Synth takes.
double CloseMs(std::unique_ptr<TMidiOutputDevice>& Synth)
{
    const int64_t StartNs = MonotonicNanoseconds();
    Synth.reset();
    return static_cast<double>(MonotonicNanoseconds() - StartNs) / 1e6;
}

int main(int argc, char** argv)
{
    const int Rounds = argc > 1 ? std::atoi(argv[1]) : 10;
    SetSoundFontPath(argc > 2 ? argv[2] : "/usr/share/sounds/sf2/TimGM6mb.sf2");
    ::setenv("BIVOXA_SYNTH_AUDIO", "jack", 1);
    auto Synth = OpenSynth();
    TJackRecorder Recorder;
    Recorder.ConnectFrom(Left);
    std::vector<double> Awake, Waking;
    for (int Round = 0; Round < Rounds; ++Round) {
        std::this_thread::sleep_for(300ms);
        Awake.push_back(NoteHeardMs(*Synth, Recorder));
        WaitFor([&Recorder] { return Asleep(Recorder); });
        std::this_thread::sleep_for(100ms);
        Waking.push_back(NoteHeardMs(*Synth, Recorder));
    }
    Report("awake ", Awake);
    Report("asleep", Waking);
    WaitFor([&Recorder] { return Asleep(Recorder); });
    std::printf("close asleep: %.2f ms\n", CloseMs(Synth));
    Synth = OpenSynth();
    Synth->ShortMessage(NoteOn);
    std::printf("close playing: %.2f ms\n", CloseMs(Synth));
    return 0;
}
