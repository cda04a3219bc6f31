#include "SynthJackAudio.h"

#include "DeviceLog.h"
#include "JackServer.h"
#include "PeriodicTimer.h"
#include "QueuedSynthAudio.h"

#include <jack/jack.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// How long the render must have rested (0.2 s after the last sound died away) before
// the client sleeps. Long enough that the pauses of live playing and a song's rests do
// not put it to sleep, so that their next note pays no wake; short enough that a
// paused player soon costs nothing.
constexpr int64_t RestBeforeSleepNs = 1500000000;
// How soon the keeper looks again when the time to sleep has come but the render has
// not rested (no cycle has run since, as while the server stalls).
constexpr auto LookAgain = 100ms;
// How long a dead client's last cycle may take to end before the client is closed.
constexpr auto LastCycleLimit = 1s;
constexpr int Outputs = 2;
constexpr std::array<const char*, Outputs> PortNames{"left", "right"};
constexpr int64_t NsPerSecond = 1000000000;

// The physical ports that play what they are given.
std::vector<std::string> PlaybackPorts(jack_client_t* Client)
{
    std::vector<std::string> Names;
    if (const char** Ports = jack_get_ports(Client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput | JackPortIsPhysical)) {
        for (const char** Port = Ports; *Port != nullptr; ++Port)
            Names.emplace_back(*Port);
        jack_free(Ports);
    }
    return Names;
}

// How long after a cycle's start its frames are heard on the slowest of Ports.
int64_t PlaybackLatencyNs(jack_client_t* Client, const std::vector<std::string>& Ports)
{
    jack_nframes_t Frames = 0;
    for (const std::string& Name : Ports) {
        jack_latency_range_t Range{0, 0};
        if (jack_port_t* Port = jack_port_by_name(Client, Name.c_str()))
            jack_port_get_latency_range(Port, JackPlaybackLatency, &Range);
        Frames = std::max(Frames, Range.max);
    }
    return int64_t{Frames} * NsPerSecond / jack_get_sample_rate(Client);
}

// The synthesizer renders at the server's rate, as FluidSynth's own driver has it.
void FollowServerRate(fluid_settings_t* Settings, jack_client_t* Client)
{
    double Rate = 0;
    fluid_settings_getnum(Settings, "synth.sample-rate", &Rate);
    const jack_nframes_t ServerRate = jack_get_sample_rate(Client);
    if (Rate != ServerRate)
        fluid_settings_setnum(Settings, "synth.sample-rate", ServerRate);
}

class TSynthJackAudio : public TQueuedSynthAudio {
public:
    // Takes Client, whose physical playback ports are Playback.
    TSynthJackAudio(jack_client_t* Client, fluid_synth_t* Synth, const std::vector<std::string>& Playback)
        : TQueuedSynthAudio(std::make_unique<TQuietRender>(Synth, static_cast<int>(jack_get_sample_rate(Client)),
              PlaybackLatencyNs(Client, Playback))),
          FClient(Client)
    {
    }
    ~TSynthJackAudio() override
    {
        {
            const std::lock_guard<std::mutex> Guard(FWakeLock);
            FStopping = true;
        }
        FWake.notify_one();
        if (FKeeper.joinable())
            FKeeper.join();
        if (FClient != nullptr)
            CloseJackClient(FClient);
    }
    TSynthJackAudio(const TSynthJackAudio&) = delete;
    TSynthJackAudio& operator=(const TSynthJackAudio&) = delete;

    // Registers the ports, activates the client and connects them to Playback; false
    // with Error set when it fails.
    bool Activate(const std::vector<std::string>& Playback, std::string& Error)
    {
        for (int Output = 0; Output < Outputs; ++Output) {
            FPorts[Output] = jack_port_register(FClient, PortNames[Output], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
            if (FPorts[Output] == nullptr) {
                Error = "the JACK ports cannot be registered";
                return false;
            }
        }
        jack_set_process_callback(FClient, &TSynthJackAudio::Process, this);
        jack_on_shutdown(FClient, &TSynthJackAudio::Shutdown, this);
        if (jack_activate(FClient) != 0) {
            Error = "the JACK client cannot be activated";
            return false;
        }
        for (int Output = 0; Output < Outputs && !Playback.empty(); ++Output)
            jack_connect(FClient, jack_port_name(FPorts[Output]), Playback[Output % Playback.size()].c_str());
        FLastSoundNs.store(MonotonicNanoseconds());
        FKeeper = std::thread(&TSynthJackAudio::Keep, this);
        return true;
    }

protected:
    // A sender that finds the client asleep asks the keeper to wake it, and goes on.
    void NoteHanded() override
    {
        FHanded.fetch_add(1);
        if (FAsleep.load())
            AskToWake();
    }

private:
    static int Process(jack_nframes_t Frames, void* Self)
    {
        static_cast<TSynthJackAudio*>(Self)->Cycle(Frames);
        return 0;
    }

    // While the client wakes, the cycles run before its connections are back: they hand
    // back silence and leave the ring for the first cycle that is heard.
    void Cycle(jack_nframes_t Frames)
    {
        FInCycle.store(true);
        std::array<float*, Outputs> Out{};
        for (int Output = 0; Output < Outputs; ++Output)
            Out[Output] = static_cast<float*>(jack_port_get_buffer(FPorts[Output], Frames));
        if (FAsleep.load()) {
            for (float* Buffer : Out)
                std::memset(Buffer, 0, sizeof(float) * Frames);
        } else {
            const int64_t NowNs = MonotonicNanoseconds();
            FTaken.store(FHanded.load());
            Render().Render(static_cast<int>(Frames), Outputs, Out.data(), NowNs);
            if (!Render().Resting())
                FLastSoundNs.store(NowNs);
        }
        FInCycle.store(false);
    }

    static void Shutdown(void* Self)
    {
        auto& Audio = *static_cast<TSynthJackAudio*>(Self);
        ReportJackServerGone();
        {
            const std::lock_guard<std::mutex> Guard(Audio.FWakeLock);
            Audio.FServerGone = true;
        }
        Audio.FWake.notify_one();
    }

    void AskToWake()
    {
        {
            const std::lock_guard<std::mutex> Guard(FWakeLock);
            FWakeWanted = true;
        }
        FWake.notify_one();
    }

    // The keeper's thread: puts the client to sleep once the render has rested long
    // enough, wakes it when something is handed, and closes it once its server has gone.
    void Keep()
    {
        while (WaitForWork()) {
            if (ServerGone())
                CloseDeadClient();
            else if (FAsleep.load())
                WakeUp();
            else if (RestedLongEnough())
                FallAsleep();
        }
    }

    // Until there may be something to do; false once the output closes.
    bool WaitForWork()
    {
        std::unique_lock<std::mutex> Guard(FWakeLock);
        if (FClient == nullptr)
            FWake.wait(Guard, [this] { return FStopping; });
        else if (FAsleep.load())
            FWake.wait(Guard, [this] { return FStopping || FServerGone || FWakeWanted; });
        else
            FWake.wait_for(Guard, std::max<std::chrono::nanoseconds>(std::chrono::nanoseconds(TimeToSleepNs()), LookAgain),
                [this] { return FStopping || FServerGone; });
        FWakeWanted = false;
        return !FStopping;
    }

    bool ServerGone()
    {
        const std::lock_guard<std::mutex> Guard(FWakeLock);
        return FServerGone && FClient != nullptr;
    }

    int64_t TimeToSleepNs() const
    {
        return std::max<int64_t>(0, FLastSoundNs.load() + RestBeforeSleepNs - MonotonicNanoseconds());
    }
    bool RestedLongEnough() const { return Render().Resting() && TimeToSleepNs() == 0; }

    // A sender that saw the client awake may have handed something after the last
    // cycle took the ring: the client wakes again at once for it.
    void FallAsleep()
    {
        RememberConnections();
        FAsleep.store(true);
        jack_deactivate(FClient);
        if (FHanded.load() != FTaken.load())
            AskToWake();
    }

    // A client that cannot be activated stays asleep until the next message asks again.
    void WakeUp()
    {
        if (jack_activate(FClient) != 0) {
            DeviceLog("JACK: the synthesizer's client cannot be activated again");
            return;
        }
        RestoreConnections();
        FLastSoundNs.store(MonotonicNanoseconds());
        FAsleep.store(false);
    }

    void RememberConnections()
    {
        for (int Output = 0; Output < Outputs; ++Output) {
            FConnections[Output].clear();
            if (const char** Ports = jack_port_get_connections(FPorts[Output])) {
                for (const char** Port = Ports; *Port != nullptr; ++Port)
                    FConnections[Output].emplace_back(*Port);
                jack_free(Ports);
            }
        }
    }

    // A port that went away meanwhile is left out, as it would have been awake.
    void RestoreConnections()
    {
        for (int Output = 0; Output < Outputs; ++Output)
            for (const std::string& Other : FConnections[Output])
                jack_connect(FClient, jack_port_name(FPorts[Output]), Other.c_str());
    }

    // The cycle in progress is let end first: the close would cancel its thread.
    void CloseDeadClient()
    {
        DeviceLog("JACK: the server has shut down; the built-in synthesizer is silent until it is opened again");
        const auto Deadline = std::chrono::steady_clock::now() + LastCycleLimit;
        while (FInCycle.load() && std::chrono::steady_clock::now() < Deadline)
            std::this_thread::sleep_for(1ms);
        CloseJackClient(FClient);
        const std::lock_guard<std::mutex> Guard(FWakeLock);
        FClient = nullptr;
    }

    jack_client_t* FClient; // the keeper's once it runs; nullptr once a dead one is closed
    std::array<jack_port_t*, Outputs> FPorts{};
    std::array<std::vector<std::string>, Outputs> FConnections; // the keeper's: those remembered at the last sleep
    // The sleep, and what the senders handed: a sender counts before it looks whether the
    // client sleeps, the keeper deactivates before it looks whether the last cycle took
    // everything counted, so that one of them sees the other.
    std::atomic<bool> FAsleep{false};
    std::atomic<uint64_t> FHanded{0};
    std::atomic<uint64_t> FTaken{0};       // the count the last cycle that rendered saw before taking the ring
    std::atomic<int64_t> FLastSoundNs{0}; // the start of the last cycle that rendered, or of the last wake
    std::atomic<bool> FInCycle{false};
    // What wakes the keeper, under FWakeLock, which is never held while JACK is called.
    std::mutex FWakeLock;
    std::condition_variable FWake;
    bool FWakeWanted = false;
    bool FServerGone = false;
    bool FStopping = false;
    std::thread FKeeper; // last: it starts once the rest is made
};

// The name the settings give the client.
std::string ClientName(fluid_settings_t* Settings)
{
    std::array<char, 256> Name{};
    fluid_settings_copystr(Settings, "audio.jack.id", Name.data(), static_cast<int>(Name.size()));
    return Name.data();
}

} // namespace

std::unique_ptr<TSynthAudio> OpenSynthJackAudio(fluid_settings_t* Settings, fluid_synth_t* Synth, std::string& Error)
{
    jack_client_t* Client = OpenJackClient(ClientName(Settings));
    if (Client == nullptr) {
        Error = "cannot connect to the JACK server";
        return nullptr;
    }
    FollowServerRate(Settings, Client);
    const std::vector<std::string> Playback = PlaybackPorts(Client);
    auto Audio = std::make_unique<TSynthJackAudio>(Client, Synth, Playback);
    if (!Audio->Activate(Playback, Error))
        return nullptr;
    return Audio;
}
