#include "SynthAudio.h"

#include "FluidLog.h"
#include "JackServer.h"
#include "PeriodicTimer.h"
#include "QueuedSynthAudio.h"
#include "QuietRender.h"
#include "SynthJackAudio.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Small enough for live playing from MIDI In: 3 periods of 128 frames are 8 ms.
constexpr int SampleRate = 48000;
constexpr int PeriodFrames = 128;
constexpr int Periods = 3;
// A file has no device buffer to fill: it is rendered in FluidSynth's own blocks,
// so that a message lands at most 1.3 ms after the sample of its time (FluidSynth
// applies what it is given at the start of its next block of 64 frames).
constexpr int FilePeriodFrames = 64;
// A file is rendered this far behind real time, which nobody listens to: a message
// handed up to this late for its time still lands on its block.
constexpr int64_t FileLatencyNs = 100000000;

// One of FluidSynth's drivers that takes a callback (ALSA, PulseAudio, PipeWire),
// rendering through a TQuietRender.
class TCallbackDriverAudio : public TQueuedSynthAudio {
public:
    TCallbackDriverAudio(std::unique_ptr<TQuietRender> Render, fluid_settings_t* Settings)
        : TQueuedSynthAudio(std::move(Render)),
          FDriver(new_fluid_audio_driver2(Settings, &TQuietRender::Callback, &this->Render()))
    {
    }
    ~TCallbackDriverAudio() override
    {
        if (FDriver != nullptr)
            delete_fluid_audio_driver(FDriver);
    }
    TCallbackDriverAudio(const TCallbackDriverAudio&) = delete;
    TCallbackDriverAudio& operator=(const TCallbackDriverAudio&) = delete;

    bool Opened() const { return FDriver != nullptr; }

private:
    fluid_audio_driver_t* FDriver;
};

// One of FluidSynth's drivers that renders on its own: messages play at once.
class TPlainDriverAudio : public TSynthAudio {
public:
    explicit TPlainDriverAudio(fluid_audio_driver_t* Driver) : FDriver(Driver) {}
    ~TPlainDriverAudio() override { delete_fluid_audio_driver(FDriver); }
    TPlainDriverAudio(const TPlainDriverAudio&) = delete;
    TPlainDriverAudio& operator=(const TPlainDriverAudio&) = delete;

private:
    fluid_audio_driver_t* FDriver;
};

// How long after a driver's callback its first frame is heard: the periods its buffer holds.
int64_t OutputLatencyNs(fluid_settings_t* Settings)
{
    int Frames = PeriodFrames, Count = Periods;
    fluid_settings_getint(Settings, "audio.period-size", &Frames);
    fluid_settings_getint(Settings, "audio.periods", &Count);
    return int64_t{Frames} * Count * 1000000000 / SampleRate;
}

// The driver asked for in Settings, rendering through a TQuietRender where it can.
std::unique_ptr<TSynthAudio> NewDriver(fluid_settings_t* Settings, fluid_synth_t* Synth, TComplaintsScope& Complaints)
{
    auto Render = std::make_unique<TQuietRender>(Synth, SampleRate, OutputLatencyNs(Settings));
    auto Driver = std::make_unique<TCallbackDriverAudio>(std::move(Render), Settings);
    if (Driver->Opened())
        return Driver;
    Complaints.Take(); // a driver without a callback mode says so, and is opened the usual way
    if (fluid_audio_driver_t* Plain = new_fluid_audio_driver(Settings, Synth))
        return std::make_unique<TPlainDriverAudio>(Plain);
    return nullptr;
}

constexpr size_t WavHeaderBytes = 44;

// A 16-bit stereo PCM WAV header for DataBytes bytes of samples.
std::array<uint8_t, WavHeaderBytes> WavHeader(uint32_t DataBytes)
{
    std::array<uint8_t, WavHeaderBytes> Header{};
    size_t At = 0;
    const auto Put = [&Header, &At](uint32_t Value, int Count) {
        for (int I = 0; I < Count; ++I)
            Header[At++] = static_cast<uint8_t>(Value >> (8 * I));
    };
    const auto Tag = [&Header, &At](const char* Text) {
        for (int I = 0; I < 4; ++I)
            Header[At++] = static_cast<uint8_t>(Text[I]);
    };
    Tag("RIFF");
    Put(WavHeaderBytes - 8 + DataBytes, 4);
    Tag("WAVE");
    Tag("fmt ");
    Put(16, 4);
    Put(1, 2); // PCM
    Put(2, 2);
    Put(SampleRate, 4);
    Put(SampleRate * 4, 4);
    Put(4, 2);
    Put(16, 2);
    Tag("data");
    Put(DataBytes, 4);
    return Header;
}

// Renders to a WAV file at playback speed, in blocks of FilePeriodFrames: block K
// is rendered FileLatencyNs after its start time has come. Actions wait in a queue,
// in order of the time they were asked at or are due at, for the first block that
// starts at or after that time, so they land on its block (at most one block late)
// even when they come late or rendering runs late. At the close the blocks up to
// the close are rendered at once.
// FluidSynth's own file driver renders as fast as it can, which would place them
// wherever its rendering happened to be.
class TWavFileAudio : public TSynthAudio {
public:
    TWavFileAudio(std::FILE* File, fluid_synth_t* Synth) : FFile(File), FSynth(Synth) { WriteHeader(0); }
    ~TWavFileAudio() override
    {
        FStopAt.store(MonotonicNanoseconds());
        if (FThread.joinable())
            FThread.join();
        WriteHeader(static_cast<uint32_t>(FBlocks * FilePeriodFrames * 4));
        std::fclose(FFile);
    }
    TWavFileAudio(const TWavFileAudio&) = delete;
    TWavFileAudio& operator=(const TWavFileAudio&) = delete;

    // The file's time starts here, as late in the open as can be, so that it starts
    // when the device's user gets the device.
    void Start() override
    {
        FOriginNs = MonotonicNanoseconds();
        FThread = std::thread(&TWavFileAudio::Run, this);
    }

    // The time is read under the lock, so the queue stays in time order.
    void Now(std::function<void()> Action) override
    {
        std::lock_guard<std::mutex> Guard(FLock);
        Queue({MonotonicNanoseconds(), 0, std::move(Action)});
    }

    void PlayAt(uint32_t Message, int64_t DueNs) override
    {
        std::lock_guard<std::mutex> Guard(FLock);
        Queue({DueNs, Message, [this, Message] { FPlayer(Message); }});
    }

    void WithdrawAhead(uint16_t Channels, int64_t NowNs) override
    {
        std::lock_guard<std::mutex> Guard(FLock);
        std::erase_if(FQueue, [Channels, NowNs](const TTimedAction& Waiting) {
            const bool NoteOn = (Waiting.Message & 0xF0) == 0x90 && (Waiting.Message >> 16 & 0x7F) != 0;
            return NoteOn && Waiting.TimeNs > NowNs && (Channels >> (Waiting.Message & 0x0F) & 1) != 0;
        });
    }

private:
    struct TTimedAction {
        int64_t TimeNs;
        uint32_t Message; // the short message it plays, 0 for others
        std::function<void()> Action;
    };

    // After those of its time or earlier, under the lock.
    void Queue(TTimedAction Action)
    {
        const auto Later = std::upper_bound(FQueue.begin(), FQueue.end(), Action.TimeNs,
            [](int64_t TimeNs, const TTimedAction& Waiting) { return TimeNs < Waiting.TimeNs; });
        FQueue.insert(Later, std::move(Action));
    }

    void Run()
    {
        std::vector<int16_t> Samples(FilePeriodFrames * 2);
        for (;; ++FBlocks) {
            const int64_t BlockStartNs = FOriginNs + FBlocks * FilePeriodFrames * int64_t{1000000000} / SampleRate;
            const int64_t StopAt = FStopAt.load();
            if (BlockStartNs > StopAt)
                break;
            if (StopAt == Running)
                SleepUntil(BlockStartNs + FileLatencyNs);
            for (const TTimedAction& Due : TakeDue(BlockStartNs))
                Due.Action();
            fluid_synth_write_s16(FSynth, FilePeriodFrames, Samples.data(), 0, 2, Samples.data(), 1, 2);
            std::fwrite(Samples.data(), sizeof(int16_t), Samples.size(), FFile);
        }
    }

    std::vector<TTimedAction> TakeDue(int64_t UntilNs)
    {
        std::vector<TTimedAction> Due;
        std::lock_guard<std::mutex> Guard(FLock);
        while (!FQueue.empty() && FQueue.front().TimeNs <= UntilNs) {
            Due.push_back(std::move(FQueue.front()));
            FQueue.pop_front();
        }
        return Due;
    }

    static void SleepUntil(int64_t DeadlineNs)
    {
        const timespec Deadline{static_cast<time_t>(DeadlineNs / 1000000000), static_cast<long>(DeadlineNs % 1000000000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &Deadline, nullptr) != 0) {
        }
    }

    void WriteHeader(uint32_t DataBytes)
    {
        const auto Header = WavHeader(DataBytes);
        std::fseek(FFile, 0, SEEK_SET);
        std::fwrite(Header.data(), 1, Header.size(), FFile);
        std::fseek(FFile, 0, SEEK_END);
    }

    std::FILE* FFile;
    fluid_synth_t* FSynth;
    int64_t FOriginNs = 0;
    std::mutex FLock; // the queue
    std::deque<TTimedAction> FQueue;
    static constexpr int64_t Running = INT64_MAX;
    std::atomic<int64_t> FStopAt{Running}; // the close's time
    int64_t FBlocks = 0; // the render thread's until it is joined
    std::thread FThread;
};

void CollectOption(void* Data, const char*, const char* Option)
{
    static_cast<std::vector<std::string>*>(Data)->push_back(Option);
}

// The drivers to try when none is asked for, in the order a desktop prefers them.
std::vector<std::string> AutomaticDrivers(fluid_settings_t* Settings)
{
    std::vector<std::string> Available;
    fluid_settings_foreach_option(Settings, "audio.driver", &Available, &CollectOption);
    std::vector<std::string> Drivers;
    for (const char* Driver : {"pipewire", "pulseaudio", "alsa"})
        if (std::find(Available.begin(), Available.end(), Driver) != Available.end())
            Drivers.push_back(Driver);
    // The synthesizer's own JACK client, last, where a server runs: a desktop's sound
    // server comes first.
    if (JackServerRunning())
        Drivers.push_back("jack");
    return Drivers;
}

std::unique_ptr<TSynthAudio> OpenWavFile(const std::string& Path, fluid_synth_t* Synth, std::string& Error)
{
    std::FILE* File = std::fopen(Path.c_str(), "wb");
    if (File == nullptr) {
        Error = "the audio file " + Path + " cannot be written";
        return nullptr;
    }
    return std::make_unique<TWavFileAudio>(File, Synth);
}

// JACK through the synthesizer's own client, the others through FluidSynth's drivers;
// Failure tells why it did not open.
std::unique_ptr<TSynthAudio> OpenDriver(const std::string& Driver, fluid_settings_t* Settings, fluid_synth_t* Synth,
    TComplaintsScope& Complaints, std::string& Failure)
{
    if (Driver == "jack") {
        std::unique_ptr<TSynthAudio> Opened = OpenSynthJackAudio(Settings, Synth, Failure);
        if (!Opened)
            Failure = ": " + Failure;
        return Opened;
    }
    fluid_settings_setstr(Settings, "audio.driver", Driver.c_str());
    std::unique_ptr<TSynthAudio> Opened = NewDriver(Settings, Synth, Complaints);
    Failure = Complaints.Take();
    return Opened;
}

std::unique_ptr<TSynthAudio> OpenAudioDriver(const std::string& Asked, fluid_settings_t* Settings, fluid_synth_t* Synth,
    std::string& Error)
{
    const std::vector<std::string> Drivers = Asked.empty() ? AutomaticDrivers(Settings) : std::vector{Asked};
    TComplaintsScope Complaints;
    Error = "no audio output could be opened";
    for (const std::string& Driver : Drivers) {
        std::string Failure;
        if (std::unique_ptr<TSynthAudio> Opened = OpenDriver(Driver, Settings, Synth, Complaints, Failure))
            return Opened;
        Error += " (" + Driver + Failure + ")";
    }
    if (Drivers.empty())
        Error += " (no audio driver available)";
    return nullptr;
}

} // namespace

void SetSynthAudioSettings(fluid_settings_t* Settings)
{
    fluid_settings_setnum(Settings, "synth.sample-rate", SampleRate);
    fluid_settings_setint(Settings, "audio.period-size", PeriodFrames);
    fluid_settings_setint(Settings, "audio.periods", Periods);
    fluid_settings_setstr(Settings, "audio.jack.id", "Bivoxa synthesizer");
}

std::unique_ptr<TSynthAudio> OpenSynthAudio(fluid_settings_t* Settings, fluid_synth_t* Synth, std::string& Error)
{
    const char* Chosen = std::getenv("BIVOXA_SYNTH_AUDIO");
    const std::string Asked = Chosen != nullptr ? Chosen : "";
    const std::string FilePrefix = "file:";
    if (Asked.rfind(FilePrefix, 0) == 0)
        return OpenWavFile(Asked.substr(FilePrefix.size()), Synth, Error);
    return OpenAudioDriver(Asked, Settings, Synth, Error);
}
