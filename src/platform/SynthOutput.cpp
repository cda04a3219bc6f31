#include "SynthOutput.h"

#include "DeviceLog.h"
#include "JackServer.h"
#include "PeriodicTimer.h"

#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>
#include <sys/stat.h>

const char* const BuiltInSynthName = "Syntezator wbudowany";
const char* const DefaultSoundFontPath = "/usr/share/sounds/sf2/default-GM.sf2";

namespace {

// Small enough for live playing from MIDI In: 3 periods of 128 frames are 8 ms.
constexpr int SampleRate = 48000;
constexpr int PeriodFrames = 128;
constexpr int Periods = 3;
// A file has no device buffer to fill: it is rendered in FluidSynth's own blocks,
// so that a message lands at most 1.3 ms after the sample of its time.
constexpr int FilePeriodFrames = 64;

std::mutex StateLock;
std::string ChosenSoundFont;
std::string LastOpenError;
bool LastOpenFailedOnSoundFont = false;

// While an open runs, FluidSynth's complaints on that thread are gathered here as
// the reason of a failure instead of going to the log one by one.
thread_local std::string* OpenComplaints = nullptr;

std::mutex LogLock;
std::string LastLogged; // a failing send repeats its error at every message

// Later warnings concern single notes (polyphony exceeded, a missing preset) and
// would flood the log; errors go there, each once in a row.
void ReceiveFluidLog(int Level, const char* Message, void*)
{
    if (OpenComplaints != nullptr) {
        if (!OpenComplaints->empty())
            OpenComplaints->append("; ");
        OpenComplaints->append(Message);
        return;
    }
    if (Level > FLUID_ERR)
        return;
    {
        std::lock_guard<std::mutex> Guard(LogLock);
        if (LastLogged == Message)
            return;
        LastLogged = Message;
    }
    DeviceLog(std::string(BuiltInSynthName) + ": " + Message);
}

void RouteFluidLog()
{
    static std::once_flag Once;
    std::call_once(Once, [] {
        for (int Level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN})
            fluid_set_log_function(Level, &ReceiveFluidLog, nullptr);
        for (int Level : {FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(Level, nullptr, nullptr);
    });
}

class TComplaintsScope {
public:
    TComplaintsScope() { OpenComplaints = &FText; }
    ~TComplaintsScope() { OpenComplaints = nullptr; }
    TComplaintsScope(const TComplaintsScope&) = delete;
    TComplaintsScope& operator=(const TComplaintsScope&) = delete;

    // What FluidSynth said since the last Take, as ": text", or nothing.
    std::string Take()
    {
        std::string Said = FText.empty() ? "" : ": " + FText;
        FText.clear();
        return Said;
    }

private:
    std::string FText;
};

struct TSettingsDeleter {
    void operator()(fluid_settings_t* Settings) const { delete_fluid_settings(Settings); }
};
struct TSynthDeleter {
    void operator()(fluid_synth_t* Synth) const { delete_fluid_synth(Synth); }
};
using TFluidSettings = std::unique_ptr<fluid_settings_t, TSettingsDeleter>;
using TFluidSynth = std::unique_ptr<fluid_synth_t, TSynthDeleter>;

// Where the synthesizer's sound goes; destroying it stops the rendering.
class TSynthAudio {
public:
    virtual ~TSynthAudio() = default;
    // Starts the sound where it does not start on creation.
    virtual void Start() {}
    // Runs Action on the synthesizer as of now: at once for a sound card, at the
    // sample of this moment for a file.
    virtual void Now(std::function<void()> Action) { Action(); }
};

class TDriverAudio : public TSynthAudio {
public:
    explicit TDriverAudio(fluid_audio_driver_t* Driver) : FDriver(Driver) {}
    ~TDriverAudio() override { delete_fluid_audio_driver(FDriver); }
    TDriverAudio(const TDriverAudio&) = delete;
    TDriverAudio& operator=(const TDriverAudio&) = delete;

private:
    fluid_audio_driver_t* FDriver;
};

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
// is rendered once its start time has come. Actions wait in a queue, with the time
// they were asked at, for the first block that starts at or after that time, so they
// land at their own sample (at most one block late) even when rendering runs late.
// FluidSynth's own file driver renders as fast as it can, which would place them
// wherever its rendering happened to be.
class TWavFileAudio : public TSynthAudio {
public:
    TWavFileAudio(std::FILE* File, fluid_synth_t* Synth) : FFile(File), FSynth(Synth) { WriteHeader(0); }
    ~TWavFileAudio() override
    {
        FStop.store(true);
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
        FQueue.push_back({MonotonicNanoseconds(), std::move(Action)});
    }

private:
    struct TTimedAction {
        int64_t TimeNs;
        std::function<void()> Action;
    };

    void Run()
    {
        std::vector<int16_t> Samples(FilePeriodFrames * 2);
        for (; !FStop.load(); ++FBlocks) {
            const int64_t BlockStartNs = FOriginNs + FBlocks * FilePeriodFrames * int64_t{1000000000} / SampleRate;
            SleepUntil(BlockStartNs);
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
    std::atomic<bool> FStop{false};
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
    for (const char* Driver : {"pipewire", "pulseaudio", "alsa", "jack"}) {
        const bool Built = std::find(Available.begin(), Available.end(), Driver) != Available.end();
        // FluidSynth's JACK client would start a server of its own.
        if (Built && (std::string(Driver) != "jack" || JackServerRunning()))
            Drivers.push_back(Driver);
    }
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

std::unique_ptr<TSynthAudio> OpenAudioDriver(const std::string& Asked, fluid_settings_t* Settings, fluid_synth_t* Synth,
    std::string& Error)
{
    const std::vector<std::string> Drivers = Asked.empty() ? AutomaticDrivers(Settings) : std::vector{Asked};
    TComplaintsScope Complaints;
    Error = "no audio output could be opened";
    for (const std::string& Driver : Drivers) {
        fluid_settings_setstr(Settings, "audio.driver", Driver.c_str());
        if (fluid_audio_driver_t* Opened = new_fluid_audio_driver(Settings, Synth))
            return std::make_unique<TDriverAudio>(Opened);
        Error += " (" + Driver + Complaints.Take() + ")";
    }
    if (Drivers.empty())
        Error += " (no audio driver available)";
    return nullptr;
}

// The audio output that BIVOXA_SYNTH_AUDIO asks for, else the first that opens.
std::unique_ptr<TSynthAudio> OpenAudio(fluid_settings_t* Settings, fluid_synth_t* Synth, std::string& Error)
{
    const char* Chosen = std::getenv("BIVOXA_SYNTH_AUDIO");
    const std::string Asked = Chosen != nullptr ? Chosen : "";
    const std::string FilePrefix = "file:";
    if (Asked.rfind(FilePrefix, 0) == 0)
        return OpenWavFile(Asked.substr(FilePrefix.size()), Synth, Error);
    return OpenAudioDriver(Asked, Settings, Synth, Error);
}

bool LoadSoundFont(fluid_synth_t* Synth, const std::string& Path, std::string& Error)
{
    struct stat Status {};
    if (::stat(Path.c_str(), &Status) != 0) {
        Error = "the sound font " + Path + " does not exist";
        return false;
    }
    // A FIFO or a device would be read until it ends, which may be never.
    if (!S_ISREG(Status.st_mode)) {
        Error = "the sound font " + Path + " is not a file";
        return false;
    }
    TComplaintsScope Complaints;
    if (fluid_synth_sfload(Synth, Path.c_str(), 1) != FLUID_FAILED)
        return true;
    Error = "the sound font " + Path + " cannot be loaded" + Complaints.Take();
    return false;
}

TFluidSettings NewSettings()
{
    TFluidSettings Settings(new_fluid_settings());
    if (Settings) {
        fluid_settings_setnum(Settings.get(), "synth.sample-rate", SampleRate);
        fluid_settings_setint(Settings.get(), "audio.period-size", PeriodFrames);
        fluid_settings_setint(Settings.get(), "audio.periods", Periods);
        fluid_settings_setint(Settings.get(), "audio.jack.autoconnect", 1);
        fluid_settings_setstr(Settings.get(), "audio.jack.id", "Bivoxa synthesizer");
    }
    return Settings;
}

// Where FluidSynth's reset leaves a channel other than the output ports' books
// take a device to start: volume 100 and no reverb send there, 90 and 40 in the
// books. The books restore their values after a song, so without these the first
// song after an open or a reset would play louder and drier than the next one.
constexpr std::pair<int, int> BookControllers[] = {{7, 90}, {91, 40}};

// GM System On (any device number), without F0 and F7: FluidSynth resets itself on it.
bool IsGmSystemOn(const uint8_t* Body, uint32_t Length)
{
    return Length == 4 && Body[0] == 0x7E && Body[2] == 0x09 && Body[3] == 0x01;
}

// GS Reset (Roland, any device number) or XG System On (Yamaha), without F0 and F7.
bool IsGsOrXgReset(const uint8_t* Body, uint32_t Length)
{
    const auto Matches = [Body, Length](std::initializer_list<uint8_t> Tail) {
        return Length == Tail.size() + 2 && std::equal(Tail.begin(), Tail.end(), Body + 2);
    };
    if (Length < 2)
        return false;
    if (Body[0] == 0x41 && Body[1] < 0x20)
        return Matches({0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41});
    return Body[0] == 0x43 && (Body[1] & 0xF0) == 0x10 && Matches({0x4C, 0x00, 0x00, 0x7E, 0x00});
}

// The bodies (without F0 and F7) of the F0 ... F7 messages in the bytes; false when
// there is none or one is cut short.
bool SplitSysex(const uint8_t* Bytes, uint32_t Count, std::vector<std::vector<uint8_t>>& Bodies)
{
    for (uint32_t Start = 0; Start < Count;) {
        uint32_t End = Start + 1;
        while (End < Count && Bytes[End] != 0xF7)
            ++End;
        if (Bytes[Start] != 0xF0 || End == Count)
            return false;
        Bodies.emplace_back(Bytes + Start + 1, Bytes + End);
        Start = End + 1;
    }
    return !Bodies.empty();
}

class TSynthOutput : public TMidiOutputDevice {
public:
    TSynthOutput(TFluidSettings Settings, TFluidSynth Synth, std::unique_ptr<TSynthAudio> Audio, TMidiNotify Notify,
        uintptr_t Instance)
        : FSettings(std::move(Settings)), FSynth(std::move(Synth)), FAudio(std::move(Audio)), FNotify(Notify),
          FInstance(Instance), FFullGain(fluid_synth_get_gain(FSynth.get()))
    {
        fluid_synth_get_reverb_group_level(FSynth.get(), 0, &FReverbLevel);
        fluid_synth_get_chorus_group_level(FSynth.get(), 0, &FChorusLevel);
        SetBookControllers();
        FNotify(mnOutputOpen, FInstance, 0, 0);
        FAudio->Start();
    }
    ~TSynthOutput() override
    {
        FAudio.reset();
        FNotify(mnOutputClose, FInstance, 0, 0);
    }
    TSynthOutput(const TSynthOutput&) = delete;
    TSynthOutput& operator=(const TSynthOutput&) = delete;

    void ShortMessage(uint32_t Message) override
    {
        FAudio->Now([this, Message] { Play(Message); });
    }

    // The data is copied, so the buffer is done with at once.
    void LongMessage(TMidiBuffer& Buffer) override
    {
        std::vector<std::vector<uint8_t>> Bodies;
        const bool WellFormed = SplitSysex(Buffer.Data, Buffer.Length, Bodies);
        if (WellFormed)
            FAudio->Now([this, Bodies = std::move(Bodies)] {
                for (const std::vector<uint8_t>& Body : Bodies)
                    PlaySysex(Body);
            });
        Buffer.Flags.fetch_or(WellFormed ? mbDone : mbDone | mbFailed);
        FNotify(mnOutputDone, FInstance, reinterpret_cast<uintptr_t>(&Buffer), 0);
    }

    // Cuts every voice off at once, rather than letting the notes release, and mutes
    // the reverb and chorus, whose tails would ring on; the next note brings them back.
    void Reset() override
    {
        FAudio->Now([this] {
            fluid_synth_all_sounds_off(FSynth.get(), -1);
            SetEffectLevels(0, 0);
            FEffectsMuted = true; // after the mute, so that a note racing with it cannot leave them muted for good
        });
    }

    // Volume holds the left level in its low word and the right one in its high word.
    void SetVolume(uint32_t Volume) override
    {
        const double Level = ((Volume & 0xFFFF) + (Volume >> 16)) / (2.0 * 0xFFFF);
        FAudio->Now([this, Level] { fluid_synth_set_gain(FSynth.get(), static_cast<float>(FFullGain * Level)); });
    }

private:
    void Play(uint32_t Message)
    {
        fluid_synth_t* Synth = FSynth.get();
        const int Status = Message & 0xFF, Channel = Status & 0x0F;
        const int Data1 = (Message >> 8) & 0x7F, Data2 = (Message >> 16) & 0x7F;
        switch (Status & 0xF0) {
        case 0x80: fluid_synth_noteoff(Synth, Channel, Data1); break;
        case 0x90:
            if (Data2 != 0)
                UnmuteEffects();
            fluid_synth_noteon(Synth, Channel, Data1, Data2); // velocity 0 is a Note Off there too
            break;
        case 0xA0: fluid_synth_key_pressure(Synth, Channel, Data1, Data2); break;
        case 0xB0: fluid_synth_cc(Synth, Channel, Data1, Data2); break;
        case 0xC0: fluid_synth_program_change(Synth, Channel, Data1); break;
        case 0xD0: fluid_synth_channel_pressure(Synth, Channel, Data1); break;
        case 0xE0: fluid_synth_pitch_bend(Synth, Channel, Data1 | Data2 << 7); break;
        default:
            if (Status == 0xFF)
                SystemReset();
            break; // timing and song position mean nothing to a synthesizer
        }
    }

    // FluidSynth resets itself on GM System On only; GS and XG songs begin with resets of their own.
    void PlaySysex(const std::vector<uint8_t>& Body)
    {
        const auto Length = static_cast<uint32_t>(Body.size());
        if (IsGsOrXgReset(Body.data(), Length)) {
            SystemReset();
            return;
        }
        fluid_synth_sysex(FSynth.get(), reinterpret_cast<const char*>(Body.data()), static_cast<int>(Length), nullptr,
            nullptr, nullptr, 0);
        if (IsGmSystemOn(Body.data(), Length))
            SetBookControllers();
    }

    void SystemReset()
    {
        fluid_synth_system_reset(FSynth.get());
        SetBookControllers();
    }

    // Voices still sounding are cut first, as a reset on hardware does: set anew,
    // the volume would bring back notes that a volume of 0 kept silent.
    void SetBookControllers()
    {
        fluid_synth_all_sounds_off(FSynth.get(), -1);
        for (int Channel = 0; Channel < fluid_synth_count_midi_channels(FSynth.get()); ++Channel)
            for (const auto& [Controller, Value] : BookControllers)
                fluid_synth_cc(FSynth.get(), Channel, Controller, Value);
    }

    void SetEffectLevels(double Reverb, double Chorus)
    {
        fluid_synth_set_reverb_group_level(FSynth.get(), -1, Reverb);
        fluid_synth_set_chorus_group_level(FSynth.get(), -1, Chorus);
    }

    void UnmuteEffects()
    {
        if (FEffectsMuted.exchange(false))
            SetEffectLevels(FReverbLevel, FChorusLevel);
    }

    TFluidSettings FSettings;
    TFluidSynth FSynth;
    std::unique_ptr<TSynthAudio> FAudio;
    TMidiNotify FNotify;
    uintptr_t FInstance;
    float FFullGain;
    double FReverbLevel = 0;
    double FChorusLevel = 0;
    std::atomic<bool> FEffectsMuted{false};
};

class TWithBuiltInSynth : public TMidiDeviceLayer {
public:
    explicit TWithBuiltInSynth(std::unique_ptr<TMidiDeviceLayer> Inner) : FInner(std::move(Inner)) {}

    std::vector<std::string> OutputNames() override
    {
        std::vector<std::string> Names{BuiltInSynthName};
        const std::vector<std::string> Others = FInner->OutputNames();
        Names.insert(Names.end(), Others.begin(), Others.end());
        return Names;
    }

    std::vector<std::string> InputNames() override { return FInner->InputNames(); }

    std::unique_ptr<TMidiOutputDevice> OpenOutput(int Id, const std::string& Role, TMidiNotify Notify, uintptr_t Instance) override
    {
        if (Id == 0)
            return OpenSynthOutput(Notify, Instance);
        return FInner->OpenOutput(Id == -1 ? -1 : Id - 1, Role, Notify, Instance);
    }

    std::unique_ptr<TMidiInputDevice> OpenInput(int Id, TMidiNotify Notify, uintptr_t Instance) override
    {
        return FInner->OpenInput(Id, Notify, Instance);
    }

private:
    std::unique_ptr<TMidiDeviceLayer> FInner;
};

void SetLastOpenError(const std::string& Error, bool OnSoundFont)
{
    std::lock_guard<std::mutex> Guard(StateLock);
    LastOpenError = Error;
    LastOpenFailedOnSoundFont = OnSoundFont;
}

std::unique_ptr<TMidiOutputDevice> OpenOrExplain(TMidiNotify Notify, uintptr_t Instance, std::string& Error, bool& OnSoundFont)
{
    TFluidSettings Settings = NewSettings();
    TFluidSynth Synth(Settings ? new_fluid_synth(Settings.get()) : nullptr);
    if (!Synth) {
        Error = "FluidSynth cannot be started";
        return nullptr;
    }
    OnSoundFont = !LoadSoundFont(Synth.get(), SoundFontPath(), Error);
    if (OnSoundFont)
        return nullptr;
    std::unique_ptr<TSynthAudio> Audio = OpenAudio(Settings.get(), Synth.get(), Error);
    if (!Audio)
        return nullptr;
    return std::make_unique<TSynthOutput>(std::move(Settings), std::move(Synth), std::move(Audio), Notify, Instance);
}

} // namespace

void SetSoundFontPath(const std::string& Path)
{
    std::lock_guard<std::mutex> Guard(StateLock);
    ChosenSoundFont = Path;
}

std::string SoundFontPath()
{
    std::lock_guard<std::mutex> Guard(StateLock);
    return ChosenSoundFont.empty() ? DefaultSoundFontPath : ChosenSoundFont;
}

std::string LastSynthOpenError()
{
    std::lock_guard<std::mutex> Guard(StateLock);
    return LastOpenError;
}

bool LastSynthOpenFailedOnSoundFont()
{
    std::lock_guard<std::mutex> Guard(StateLock);
    return LastOpenFailedOnSoundFont;
}

std::unique_ptr<TMidiOutputDevice> OpenSynthOutput(TMidiNotify Notify, uintptr_t Instance)
{
    RouteFluidLog();
    std::string Error;
    bool OnSoundFont = false;
    auto Device = OpenOrExplain(Notify, Instance, Error, OnSoundFont);
    if (!Device) {
        Error = std::string(BuiltInSynthName) + ": " + Error;
        DeviceLog(Error);
    }
    SetLastOpenError(Device ? "" : Error, !Device && OnSoundFont);
    return Device;
}

std::unique_ptr<TMidiDeviceLayer> WithBuiltInSynth(std::unique_ptr<TMidiDeviceLayer> Inner)
{
    return std::make_unique<TWithBuiltInSynth>(std::move(Inner));
}
