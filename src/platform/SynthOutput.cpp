#include "SynthOutput.h"

#include "DeviceLog.h"
#include "FluidLog.h"
#include "FluidMessages.h"
#include "SynthAudio.h"
#include "SynthEffects.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cstdint>
#include <atomic>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

const char* const BuiltInSynthName = "Syntezator wbudowany";
const char* const DefaultSoundFontPath = "/usr/share/sounds/sf2/default-GM.sf2";

namespace {

constexpr uint16_t AllChannels = 0xFFFF;

std::mutex StateLock;
std::string ChosenSoundFont;
std::string LastOpenError;
TSynthFailure LastOpenFailure = TSynthFailure::None;
TLoadedSoundFont Waiting; // what a load left for the next open; its Path is empty when nothing waits

class TSynthOutput;
// The reverb and chorus chosen, and the synthesizers open, which take a new choice at once.
std::mutex EffectsLock;
TSynthEffects ChosenEffects;
std::vector<TSynthOutput*> OpenOutputs;

std::string ChosenPathLocked() { return ChosenSoundFont.empty() ? DefaultSoundFontPath : ChosenSoundFont; }

// Keeps what a load left for the next open, while its sound font is the chosen one.
void KeepLoaded(TLoadedSoundFont Loaded)
{
    TLoadedSoundFont Replaced; // destroyed after the lock is released
    std::lock_guard<std::mutex> Guard(StateLock);
    if (Loaded.Path == ChosenPathLocked())
        Replaced = std::exchange(Waiting, std::move(Loaded));
}

// What a load left for the chosen sound font, else the sound font loaded now, on this thread.
TLoadedSoundFont TakeLoaded()
{
    {
        std::lock_guard<std::mutex> Guard(StateLock);
        if (!Waiting.Path.empty() && Waiting.Path == ChosenPathLocked())
            return std::exchange(Waiting, {});
    }
    const std::atomic<bool> NeverCancelled{false};
    return LoadSoundFont(SoundFontPath(), NeverCancelled);
}

class TSynthOutput : public TMidiOutputDevice {
public:
    TSynthOutput(TFluidSettings Settings, TFluidSynth Synth, std::unique_ptr<TSynthAudio> Audio, TMidiNotify Notify,
        uintptr_t Instance)
        : FSettings(std::move(Settings)), FSynth(std::move(Synth)), FAudio(std::move(Audio)), FNotify(Notify),
          FInstance(Instance), FFullGain(fluid_synth_get_gain(FSynth.get()))
    {
        SetBookControllers(FSynth.get());
        {
            std::lock_guard<std::mutex> Guard(EffectsLock);
            KeepLevels(ChosenEffects);
            ApplySynthEffects(FSynth.get(), ChosenEffects);
            OpenOutputs.push_back(this);
        }
        FAudio->SetPlayer([this](uint32_t Message) { Play(Message); });
        FNotify(mnOutputOpen, FInstance, 0, 0);
        FAudio->Start();
    }
    ~TSynthOutput() override
    {
        {
            std::lock_guard<std::mutex> Guard(EffectsLock);
            std::erase(OpenOutputs, this);
        }
        FAudio.reset();
        FNotify(mnOutputClose, FInstance, 0, 0);
    }
    TSynthOutput(const TSynthOutput&) = delete;
    TSynthOutput& operator=(const TSynthOutput&) = delete;

    void ShortMessage(uint32_t Message) override { FAudio->Play(Message); }

    void ShortMessageAt(uint32_t Message, int64_t DueNs) override { FAudio->PlayAt(Message, DueNs); }

    void WithdrawAhead(uint16_t Channels, int64_t NowNs) override { FAudio->WithdrawAhead(Channels, NowNs); }

    int64_t LeadNs() const override { return FAudio->LeadNs(); }

    // The data is copied, so the buffer is done with at once.
    void LongMessage(TMidiBuffer& Buffer) override
    {
        std::vector<std::vector<uint8_t>> Bodies;
        const bool WellFormed = SplitSysex(Buffer.Data, Buffer.Length, Bodies);
        if (WellFormed)
            FAudio->Now([this, Bodies = std::move(Bodies)] {
                for (const std::vector<uint8_t>& Body : Bodies)
                    PlayFluidSysex(FSynth.get(), Body);
            });
        Buffer.Flags.fetch_or(WellFormed ? mbDone : mbDone | mbFailed);
        FNotify(mnOutputDone, FInstance, reinterpret_cast<uintptr_t>(&Buffer), 0);
    }

    // Cuts every voice off at once, rather than letting the notes release, and mutes
    // the reverb and chorus, whose tails would ring on; the next note brings them back.
    // Notes handed ahead and not yet played are dropped.
    void Reset() override
    {
        FAudio->WithdrawAhead(AllChannels, INT64_MIN);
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

    // Effects muted by a reset stay muted until the next note, which brings them back at the new levels.
    void SetEffects(const TSynthEffects& Effects)
    {
        KeepLevels(Effects);
        FAudio->Now([this, Effects] {
            if (FEffectsMuted)
                ApplySynthEffects(FSynth.get(), {Effects.Reverb, 0, Effects.Chorus, 0});
            else
                ApplySynthEffects(FSynth.get(), Effects);
        });
    }

private:
    void Play(uint32_t Message)
    {
        if ((Message & 0xF0) == 0x90 && ((Message >> 16) & 0x7F) != 0)
            UnmuteEffects();
        PlayFluidMessage(FSynth.get(), Message);
    }

    void SetEffectLevels(double Reverb, double Chorus)
    {
        fluid_synth_set_reverb_group_level(FSynth.get(), -1, Reverb);
        fluid_synth_set_chorus_group_level(FSynth.get(), -1, Chorus);
    }

    void KeepLevels(const TSynthEffects& Effects)
    {
        FReverbLevel = Effects.ReverbGroupLevel();
        FChorusLevel = Effects.ChorusGroupLevel();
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
    // The levels a note brings back after a reset; set by the controller's thread, read by the player's.
    std::atomic<double> FReverbLevel{0};
    std::atomic<double> FChorusLevel{0};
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

void SetLastOpenError(const std::string& Error, TSynthFailure Failure)
{
    std::lock_guard<std::mutex> Guard(StateLock);
    LastOpenError = Error;
    LastOpenFailure = Failure;
}

std::unique_ptr<TMidiOutputDevice> OpenOrExplain(TMidiNotify Notify, uintptr_t Instance, std::string& Error, TSynthFailure& Failure)
{
    TLoadedSoundFont Loaded = TakeLoaded();
    if (!Loaded.Synth) {
        Error = Loaded.Error;
        Failure = Loaded.Failure;
        return nullptr;
    }
    std::unique_ptr<TSynthAudio> Audio = OpenSynthAudio(Loaded.Settings.get(), Loaded.Synth.get(), Error);
    if (!Audio) {
        Failure = TSynthFailure::NoAudioOutput;
        KeepLoaded(std::move(Loaded)); // trying again needs no load
        return nullptr;
    }
    return std::make_unique<TSynthOutput>(
        std::move(Loaded.Settings), std::move(Loaded.Synth), std::move(Audio), Notify, Instance);
}

} // namespace

void SetSoundFontPath(const std::string& Path)
{
    TLoadedSoundFont Dropped; // destroyed after the lock is released
    std::lock_guard<std::mutex> Guard(StateLock);
    ChosenSoundFont = Path;
    if (Waiting.Path != ChosenPathLocked())
        Dropped = std::exchange(Waiting, {});
}

void SetSynthEffects(const TSynthEffects& Effects)
{
    std::lock_guard<std::mutex> Guard(EffectsLock);
    ChosenEffects = Effects;
    for (TSynthOutput* Output : OpenOutputs)
        Output->SetEffects(Effects);
}

TSynthEffects SynthEffects()
{
    std::lock_guard<std::mutex> Guard(EffectsLock);
    return ChosenEffects;
}

std::string SoundFontPath()
{
    std::lock_guard<std::mutex> Guard(StateLock);
    return ChosenPathLocked();
}

std::unique_ptr<TSoundFontLoad> StartSoundFontLoad(std::function<void()> Finished)
{
    RouteFluidLog(BuiltInSynthName);
    return std::make_unique<TSoundFontLoad>(SoundFontPath(), [Finished = std::move(Finished)](TLoadedSoundFont Loaded) {
        KeepLoaded(std::move(Loaded));
        Finished();
    });
}

bool ChosenSoundFontLoaded()
{
    std::lock_guard<std::mutex> Guard(StateLock);
    return !Waiting.Path.empty() && Waiting.Path == ChosenPathLocked();
}

void DropLoadedSoundFont()
{
    TLoadedSoundFont Dropped;
    std::lock_guard<std::mutex> Guard(StateLock);
    Dropped = std::exchange(Waiting, {});
}

std::string LastSynthOpenError()
{
    std::lock_guard<std::mutex> Guard(StateLock);
    return LastOpenError;
}

TSynthFailure LastSynthOpenFailure()
{
    std::lock_guard<std::mutex> Guard(StateLock);
    return LastOpenFailure;
}

bool LastSynthOpenFailedOnSoundFont() { return IsSoundFontFailure(LastSynthOpenFailure()); }

std::unique_ptr<TMidiOutputDevice> OpenSynthOutput(TMidiNotify Notify, uintptr_t Instance)
{
    RouteFluidLog(BuiltInSynthName);
    std::string Error;
    TSynthFailure Failure = TSynthFailure::None;
    auto Device = OpenOrExplain(Notify, Instance, Error, Failure);
    if (!Device) {
        Error = std::string(BuiltInSynthName) + ": " + Error;
        DeviceLog(Error);
    }
    SetLastOpenError(Device ? "" : Error, Device ? TSynthFailure::None : Failure);
    return Device;
}

std::unique_ptr<TMidiDeviceLayer> WithBuiltInSynth(std::unique_ptr<TMidiDeviceLayer> Inner)
{
    return std::make_unique<TWithBuiltInSynth>(std::move(Inner));
}
