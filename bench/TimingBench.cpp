// Timing of delivered events: plays a dense song (16 channels of 32nd notes at
// 180 bpm for 20 s) and reports, for every Note On and Note Off, its lateness
// against the ideal time the tempo map gives, and the CPU time the process used
// per second of playback, for two designs: a timer that also wakes when the next
// event is due, and fixed steps only.
//
//   timing_bench [ms...]         the loopback device, time-stamped as it is sent
//   timing_bench --jack [ms...]  a JACK client of the bench's own, time-stamped
//                                to the frame as it arrives (a running server,
//                                JACK_DEFAULT_SERVER names it); the events are
//                                handed a look-ahead before their time, one JACK
//                                period and BIVOXA_LOOKAHEAD_MS (default 10, as the
//                                player's) more,
//                                or none with BIVOXA_LOOKAHEAD_MS=off
//   timing_bench --loop [ms...]  the loopback device, the song with a pitch bend
//                                before each note, looping bars 9 and 10 until it
//                                has gone back to bar 9 LoopJumps times: the
//                                lateness also of the first notes after each jump,
//                                whose chase sends again the bends of 8 bars
//
// ms: the timer resolutions to measure (default 4 and 1).
#include "cmpMidiPlayer.h"
#include "platform/MidiDevices.h"
#include "platform/MidiDevicesLoopback.h"

#include "SmfBytes.h"
#include "jack/JackPeer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <sys/resource.h>

namespace {

constexpr int Channels = 16;
constexpr int NotesPerChannel = 480;      // 20 s of 32nd notes at 180 bpm
constexpr uint32_t TempoUs = 333333;      // 180 bpm
constexpr int32_t TicksPerNote = 60;      // a 32nd note at 480 ppqn
constexpr int32_t TicksPerBar = 4 * 480;
constexpr TLoopRange Bars9And10 = {8 * TicksPerBar, 10 * TicksPerBar};
constexpr uint32_t LoopJumps = 5;

// A delivered message: when it reached the device after the start, its status and first data byte.
struct TArrival {
    int64_t Ns;
    uint8_t Status;
    uint8_t Key;
};

// Where the player's messages go and how their arrival is seen.
class TTarget {
public:
    virtual ~TTarget() = default;
    virtual int32_t PortId() = 0;
    virtual int64_t NowNs() = 0; // on the clock of the arrivals
    // Where the monotonic clock's MonotonicNs falls on the clock of the arrivals.
    int64_t FromMonotonic(int64_t MonotonicNs) { return MonotonicNs + NowNs() - MonotonicNanoseconds(); }
    virtual std::vector<TArrival> Arrivals(int64_t StartNs) = 0;
    // Cycles the device's server ran late, when it has one.
    virtual uint64_t Xruns() { return 0; }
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
            Result.push_back({Message.TimeNs - StartNs, static_cast<uint8_t>(Message.Short), static_cast<uint8_t>(Message.Short >> 8)});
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
            Result.push_back({static_cast<int64_t>(Times[I]) * 1000 - StartNs, Messages[I][0], Messages[I][1]});
        return Result;
    }
    uint64_t Xruns() override { return FRecorder.Xruns(); }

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

double TickNs(double Tick)
{
    return Tick * (TempoUs / 1000 * 1000.0) / 480.0 * 1000.0; // the tempo map keeps whole ms per quarter
}

// Ideal time in ns after the start of the song of the k-th message of a channel:
// Note Ons at k/2 notes, Note Offs half a note later.
double IdealNs(size_t K)
{
    return TickNs(static_cast<double>(K / 2) * TicksPerNote + static_cast<double>(K % 2) * (TicksPerNote / 2));
}

// The same with the song looping: the messages before the loop's end, then round
// after round those from its start, each round starting where the last ended.
// Sets AfterJump for the first message of a round.
double IdealLoopedNs(size_t K, const TLoopRange& Loop, bool& AfterJump)
{
    const auto MessagesBefore = [](int32_t Tick) { return static_cast<size_t>(Tick / TicksPerNote * 2); };
    const size_t FirstRound = MessagesBefore(Loop.EndTick);
    AfterJump = false;
    if (K < FirstRound)
        return IdealNs(K);
    const size_t Round = MessagesBefore(Loop.EndTick) - MessagesBefore(Loop.StartTick);
    const size_t Rounds = (K - FirstRound) / Round, Into = (K - FirstRound) % Round;
    AfterJump = Into == 0;
    const double RoundNs = TickNs(Loop.EndTick) - TickNs(Loop.StartTick);
    return TickNs(Loop.EndTick) + static_cast<double>(Rounds) * RoundNs + IdealNs(MessagesBefore(Loop.StartTick) + Into)
        - TickNs(Loop.StartTick);
}

double Percentile(std::vector<double> Values, double Fraction)
{
    std::sort(Values.begin(), Values.end());
    return Values[std::min(Values.size() - 1, static_cast<size_t>(Fraction * static_cast<double>(Values.size())))];
}

// The lateness of every Note On and Note Off, apart those of the first notes
// after a jump to the loop's start, and the messages that never arrived.
struct TLateness {
    std::vector<double> AllMs;
    std::vector<double> AfterJumpMs;
    size_t Lost = 0;
};

// The song's keys repeat every KeyCycle notes of a channel.
constexpr size_t KeyCycle = 12;

// The index among its channel's messages of a Note On or Note Off that arrived
// when Expected was the next: the first at or after it with its key, so that a
// message lost (in a cycle the JACK graph dropped) does not shift those after it.
size_t MessageIndex(const TArrival& Arrival, size_t Expected)
{
    const int Channel = Arrival.Status & 0x0F;
    const size_t NoteInCycle = static_cast<size_t>((Arrival.Key - 36 - Channel + 60) % 60 / 5);
    const size_t Off = (Arrival.Status & 0xF0) == 0x80 ? 1 : 0;
    size_t Note = Expected / 2 + (NoteInCycle + KeyCycle - Expected / 2 % KeyCycle) % KeyCycle;
    if (2 * Note + Off < Expected)
        Note += KeyCycle;
    return 2 * Note + Off;
}

TLateness LatenessMs(const std::vector<TArrival>& Arrivals, const TLoopRange& Loop)
{
    TLateness Lateness;
    std::vector<size_t> PerChannel(Channels, 0);
    for (const TArrival& Arrival : Arrivals) {
        if ((Arrival.Status & 0xE0) != 0x80)
            continue; // Note On and Note Off only
        size_t& Next = PerChannel[static_cast<size_t>(Arrival.Status & 0x0F)];
        // A loop plays its notes again: those are counted in order (its devices lose none).
        const size_t K = Loop.Empty() ? MessageIndex(Arrival, Next) : Next;
        Lateness.Lost += K - Next;
        Next = K + 1;
        bool AfterJump = false;
        const double Ideal = Loop.Empty() ? IdealNs(K) : IdealLoopedNs(K, Loop, AfterJump);
        const double Late = (static_cast<double>(Arrival.Ns) - Ideal) / 1e6;
        Lateness.AllMs.push_back(Late);
        if (AfterJump)
            Lateness.AfterJumpMs.push_back(Late);
    }
    return Lateness;
}

// Each chase sends the pitch bends before the loop's start again; playback sends one a note.
double ChasedPerJump(const std::vector<TArrival>& Arrivals)
{
    int64_t Bends = 0, NoteOns = 0;
    for (const TArrival& Arrival : Arrivals) {
        Bends += (Arrival.Status & 0xF0) == 0xE0 ? 1 : 0;
        NoteOns += (Arrival.Status & 0xF0) == 0x90 ? 1 : 0;
    }
    return static_cast<double>(Bends - NoteOns) / LoopJumps;
}

std::string Figures(const std::vector<double>& Ms)
{
    char Text[96];
    std::snprintf(Text, sizeof Text, "p50 %.3f ms, p99 %.3f ms, max %.3f ms", Percentile(Ms, 0.5), Percentile(Ms, 0.99),
        *std::max_element(Ms.begin(), Ms.end()));
    return Text;
}

// The look-ahead for the device: none for the loopback one, which sends at once.
int64_t LookAheadFor(bool Jack, const TMidiOutputDevice& Device)
{
    const char* Asked = std::getenv("BIVOXA_LOOKAHEAD_MS");
    if (!Jack || (Asked != nullptr && std::strcmp(Asked, "off") == 0))
        return 0;
    return Device.LeadNs() + (Asked != nullptr ? std::atoll(Asked) : 10) * 1000000;
}

// Plays the song to its end, or with a loop until it has gone back LoopJumps times.
void Measure(bool Jack, int32_t Resolution, bool SleepUntilDue, const TMidiData& Song, const TLoopRange& Loop)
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
    Player.SetLoop(Loop);
    Player.SetLookAheadNs(LookAheadFor(Jack, *Device.Handle()));
    // The song's time starts at the clock's reading in the start, a look-ahead later.
    std::atomic<int64_t> ClockAtStart{0};
    Player.Clock = [&ClockAtStart] {
        const int64_t Now = MonotonicNanoseconds();
        int64_t Unset = 0;
        ClockAtStart.compare_exchange_strong(Unset, Now);
        return Now;
    };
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
    Player.SetPlay(true);
    const int64_t Start = Target->FromMonotonic(ClockAtStart.load() + Player.LookAheadNs());
    int64_t StopNs = INT64_MAX; // the Note Offs of a stop are not the song's
    if (!Loop.Empty()) {
        while (Player.LoopJumps() < LoopJumps)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        StopNs = Target->NowNs() - Start;
        Player.Stop(); // a loop plays on until stopped
    }
    {
        std::unique_lock<std::mutex> Guard(Lock);
        Stopped.wait(Guard, [&] { return Done; });
    }
    const double WallSeconds = static_cast<double>(MonotonicNanoseconds() - WallStart) / 1e9;
    const double CpuUsed = CpuSeconds() - CpuBefore;
    std::vector<TArrival> Arrivals = Target->Arrivals(Start);
    std::erase_if(Arrivals, [StopNs](const TArrival& Arrival) { return Arrival.Ns >= StopNs; });
    const TLateness Lateness = LatenessMs(Arrivals, Loop);
    Routing.SetActive(false);
    VirtualMIDIPort.OnShortMessage = nullptr;

    std::printf("%-14s TimerResolution %2d ms, look-ahead %.1f ms: %zu events (%zu lost, %llu xruns), lateness %s; "
                "CPU %.1f ms per second of playback (%.2f %%)\n",
        SleepUntilDue ? "wake when due" : "fixed steps", Resolution, static_cast<double>(Player.LookAheadNs()) / 1e6,
        Lateness.AllMs.size(), Lateness.Lost, static_cast<unsigned long long>(Target->Xruns()), Figures(Lateness.AllMs).c_str(),
        CpuUsed / WallSeconds * 1000.0, CpuUsed / WallSeconds * 100.0);
    if (!Loop.Empty())
        std::printf("%-14s   the first notes after %u jumps (%zu), each jump resending %.0f pitch bends (reset and chase): lateness %s\n", "",
            LoopJumps, Lateness.AfterJumpMs.size(), ChasedPerJump(Arrivals), Figures(Lateness.AfterJumpMs).c_str());
}

} // namespace

int main(int argc, char** argv)
{
    const bool Jack = argc > 1 && std::strcmp(argv[1], "--jack") == 0;
    const bool Looping = argc > 1 && std::strcmp(argv[1], "--loop") == 0;
    ::setenv("BIVOXA_MIDI_API", Jack ? "jack" : "loopback", 1);
    if (!Jack)
        LoopbackMidiDevices()->SetDevices({"Recorder"}, {});
    TMidiData Song(nullptr);
    const TBytes File = DenseSong(Channels, NotesPerChannel, TempoUs, Looping);
    TMemoryStream Stream(File.data(), static_cast<int64_t>(File.size()));
    Song.LoadFromStream(Stream);
    std::vector<int32_t> Resolutions;
    for (int I = Jack || Looping ? 2 : 1; I < argc; ++I)
        Resolutions.push_back(std::atoi(argv[I]));
    if (Resolutions.empty())
        Resolutions = {4, 1};
    const TLoopRange Loop = Looping ? Bars9And10 : TLoopRange{};
    for (int32_t Resolution : Resolutions) {
        Measure(Jack, Resolution, true, Song, Loop);
        Measure(Jack, Resolution, false, Song, Loop);
    }
    return 0;
}
