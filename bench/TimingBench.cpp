// Timing of delivered events: plays a dense song (16 channels of 32nd notes at
// 180 bpm for 20 s) and reports, for every Note On and Note Off, its lateness
// against the ideal time the tempo map gives, and the CPU time the process used
// per second of playback, for two designs: a timer that also wakes when the next
// event is due, and fixed steps only.
//
//   timing_bench [ms...]         the loopback device, time-stamped as it is sent
//   timing_bench --jack [ms...]  a JACK client of the bench's own, time-stamped
//                                to the frame as it arrives (a running server,
//                                JACK_DEFAULT_SERVER names it)
//
// ms: the timer resolutions to measure (default 4 and 1).
#include "cmpMidiPlayer.h"
#include "platform/MidiDevices.h"
#include "platform/MidiDevicesLoopback.h"

#include "SmfBytes.h"
#include "jack/JackPeer.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

namespace {

constexpr int Channels = 16;
constexpr int NotesPerChannel = 480;      // 20 s of 32nd notes at 180 bpm
constexpr uint32_t TempoUs = 333333;      // 180 bpm
constexpr int32_t TicksPerNote = 60;      // a 32nd note at 480 ppqn

// A delivered message: when it reached the device after the start, and its status.
struct TArrival {
    int64_t Ns;
    uint8_t Status;
};

// Where the player's messages go and how their arrival is seen.
class TTarget {
public:
    virtual ~TTarget() = default;
    virtual int32_t PortId() = 0;
    virtual int64_t NowNs() = 0; // on the clock of the arrivals
    virtual std::vector<TArrival> Arrivals(int64_t StartNs) = 0;
};

class TLoopbackTarget : public TTarget {
public:
    TLoopbackTarget() { LoopbackMidiDevices()->ClearRecords(); }
    int32_t PortId() override { return 0; }
    int64_t NowNs() override { return MonotonicNanoseconds(); }
    std::vector<TArrival> Arrivals(int64_t StartNs) override
    {
        std::vector<TArrival> Result;
        for (const TRecordedMessage& Message : LoopbackMidiDevices()->Recorded(0))
            Result.push_back({Message.TimeNs - StartNs, static_cast<uint8_t>(Message.Short)});
        return Result;
    }
};

class TJackTarget : public TTarget {
public:
    int32_t PortId() override { return DeviceIndex(MidiDevices().OutputNames(), FRecorder.Name() + ":in"); }
    int64_t NowNs() override { return static_cast<int64_t>(jack_get_time()) * 1000; }
    std::vector<TArrival> Arrivals(int64_t StartNs) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the last cycles
        const auto Messages = FRecorder.WaitForEvents(0);
        const auto Times = FRecorder.ArrivalTimes();
        std::vector<TArrival> Result;
        for (size_t I = 0; I < Messages.size() && I < Times.size(); ++I)
            Result.push_back({static_cast<int64_t>(Times[I]) * 1000 - StartNs, Messages[I].front()});
        return Result;
    }

private:
    TJackPeer FRecorder{"timing recorder"};
};

double CpuSeconds()
{
    rusage Usage;
    ::getrusage(RUSAGE_SELF, &Usage);
    return static_cast<double>(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec)
        + static_cast<double>(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
}

// Ideal time in ns after the start of the song of the k-th message of a channel:
// Note Ons at k/2 notes, Note Offs half a note later.
double IdealNs(size_t K)
{
    const double Tick = static_cast<double>(K / 2) * TicksPerNote + (K % 2) * (TicksPerNote / 2);
    return Tick * (TempoUs / 1000 * 1000.0) / 480.0 * 1000.0; // the tempo map keeps whole ms per quarter
}

double Percentile(std::vector<double> Values, double Fraction)
{
    std::sort(Values.begin(), Values.end());
    return Values[std::min(Values.size() - 1, static_cast<size_t>(Fraction * static_cast<double>(Values.size())))];
}

std::vector<double> LatenessMs(const std::vector<TArrival>& Arrivals)
{
    std::vector<double> Lateness;
    std::vector<size_t> PerChannel(Channels, 0);
    for (const TArrival& Arrival : Arrivals) {
        if ((Arrival.Status & 0xE0) != 0x80)
            continue; // Note On and Note Off only
        const size_t K = PerChannel[static_cast<size_t>(Arrival.Status & 0x0F)]++;
        Lateness.push_back((static_cast<double>(Arrival.Ns) - IdealNs(K)) / 1e6);
    }
    return Lateness;
}

void Measure(bool Jack, int32_t Resolution, bool SleepUntilDue, const TMidiData& Song)
{
    std::unique_ptr<TTarget> Target;
    if (Jack)
        Target = std::make_unique<TJackTarget>();
    else
        Target = std::make_unique<TLoopbackTarget>();
    TMidiOutputPort Device(nullptr);
    Device.SetSysexLatency(0);
    Device.SetPortId(Target->PortId());
    Device.SetActive(true);
    VirtualMIDIPort.OnShortMessage = [&](int32_t, const TEventData& Data) { Device.SendEvent(Data); };
    TTrackOutputs Routing(nullptr);
    Routing.SetDefaultOutputPort(VirtualPortId);
    Routing.SetMidiData(const_cast<TMidiData*>(&Song));
    Routing.SetActive(true);
    TMidiPlayer Player(nullptr);
    Player.SetTimerResolution(Resolution);
    Player.SetBoostPriority(true);
    Player.SetSleepUntilDue(SleepUntilDue);
    Player.SetTrackOutputs(&Routing);
    std::mutex Lock;
    std::condition_variable Stopped;
    bool Done = false;
    Player.OnStop = [&](void*) {
        std::lock_guard<std::mutex> Guard(Lock);
        Done = true;
        Stopped.notify_all();
    };

    const double CpuBefore = CpuSeconds();
    const int64_t WallStart = MonotonicNanoseconds();
    const int64_t Start = Target->NowNs();
    Player.SetPlay(true);
    {
        std::unique_lock<std::mutex> Guard(Lock);
        Stopped.wait(Guard, [&] { return Done; });
    }
    const double WallSeconds = static_cast<double>(MonotonicNanoseconds() - WallStart) / 1e9;
    const double CpuUsed = CpuSeconds() - CpuBefore;
    const std::vector<double> Lateness = LatenessMs(Target->Arrivals(Start));
    Routing.SetActive(false);
    VirtualMIDIPort.OnShortMessage = nullptr;

    std::printf("%-14s TimerResolution %2d ms: %zu events, lateness p50 %.3f ms, p99 %.3f ms, max %.3f ms; "
                "CPU %.1f ms per second of playback (%.2f %%)\n",
        SleepUntilDue ? "wake when due" : "fixed steps", Resolution, Lateness.size(), Percentile(Lateness, 0.5),
        Percentile(Lateness, 0.99), *std::max_element(Lateness.begin(), Lateness.end()), CpuUsed / WallSeconds * 1000.0,
        CpuUsed / WallSeconds * 100.0);
}

} // namespace

int main(int argc, char** argv)
{
    const bool Jack = argc > 1 && std::strcmp(argv[1], "--jack") == 0;
    ::setenv("BIVOXA_MIDI_API", Jack ? "jack" : "loopback", 1);
    if (!Jack)
        LoopbackMidiDevices()->SetDevices({"Recorder"}, {});
    TMidiData Song(nullptr);
    const TBytes File = DenseSong(Channels, NotesPerChannel, TempoUs);
    TMemoryStream Stream(File.data(), static_cast<int64_t>(File.size()));
    Song.LoadFromStream(Stream);
    std::vector<int32_t> Resolutions;
    for (int I = Jack ? 2 : 1; I < argc; ++I)
        Resolutions.push_back(std::atoi(argv[I]));
    if (Resolutions.empty())
        Resolutions = {4, 1};
    for (int32_t Resolution : Resolutions) {
        Measure(Jack, Resolution, true, Song);
        Measure(Jack, Resolution, false, Song);
    }
    return 0;
}
