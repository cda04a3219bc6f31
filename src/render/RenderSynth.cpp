#include "RenderSynth.h"

#include "RenderError.h"
#include "platform/FluidLog.h"
#include "platform/FluidMessages.h"
#include "platform/SynthOutput.h"

#include <fluidsynth.h>

#include <string>
#include <vector>

namespace {

// What an output port sends, played on the synthesizer at once.
class TRenderSynthDevice : public TMidiOutputDevice {
public:
    explicit TRenderSynthDevice(fluid_synth_t* Synth) : FSynth(Synth) {}

    void ShortMessage(uint32_t Message) override { PlayFluidMessage(FSynth, Message); }

    void LongMessage(TMidiBuffer& Buffer) override
    {
        std::vector<std::vector<uint8_t>> Bodies;
        const bool WellFormed = SplitSysex(Buffer.Data, Buffer.Length, Bodies);
        for (const std::vector<uint8_t>& Body : Bodies)
            if (WellFormed)
                PlayFluidSysex(FSynth, Body);
        Buffer.Flags.fetch_or(WellFormed ? mbDone : mbDone | mbFailed);
    }

    // A port closing at the render's end: its notes have had their Note Offs, and the tails stay.
    void Reset() override {}
    void SetVolume(uint32_t) override {}

private:
    fluid_synth_t* FSynth;
};

// One thread, no memory locked, every sample loaded at once: nothing that could
// make two renders of a song differ, nor hold the machine's memory.
void RenderSettings(fluid_settings_t* Settings, int SampleRate)
{
    fluid_settings_setnum(Settings, "synth.sample-rate", SampleRate);
    fluid_settings_setint(Settings, "synth.cpu-cores", 1);
    fluid_settings_setint(Settings, "synth.threadsafe-api", 0);
    fluid_settings_setint(Settings, "synth.lock-memory", 0);
    fluid_settings_setint(Settings, "synth.dynamic-sample-loading", 0);
}

std::string FailureText(const TLoadedSoundFont& Loaded)
{
    switch (Loaded.Failure) {
    case TSynthFailure::Synthesizer: return "Nie można uruchomić syntezatora FluidSynth.";
    case TSynthFailure::SoundFontMissing: return "Nie ma banku brzmień " + Loaded.Path + ".";
    case TSynthFailure::SoundFontUnreadable: return "Nie można odczytać banku brzmień " + Loaded.Path + ".";
    case TSynthFailure::SoundFontOverstated:
        return "Bank brzmień " + Loaded.Path + " jest uszkodzony: deklaruje więcej danych, niż zawiera.";
    default: return "Nie można wczytać banku brzmień " + Loaded.Path + ".";
    }
}

// FluidSynth's warnings (a preset missing from the sound font) go to the device log, as the built-in synthesizer's do.
TLoadedSoundFont LoadRouted(const std::string& Path, const std::atomic<bool>& Cancelled, const TFluidSettingsTweak& Tweak)
{
    RouteFluidLog(BuiltInSynthName);
    return LoadSoundFont(Path, Cancelled, Tweak);
}

} // namespace

TRenderSynth::TRenderSynth(const std::string& SoundFont, const TSynthEffects& Effects, int SampleRate, const std::atomic<bool>& Cancelled)
    : FLoaded(LoadRouted(SoundFont.empty() ? DefaultSoundFontPath : SoundFont, Cancelled,
          [SampleRate](fluid_settings_t* Settings) { RenderSettings(Settings, SampleRate); }))
{
    if (Cancelled.load())
        throw ERender("Przerwano.");
    if (!FLoaded.Synth)
        throw ERender(FailureText(FLoaded));
    SetBookControllers(FLoaded.Synth.get());
    ApplySynthEffects(FLoaded.Synth.get(), Effects);
}

std::unique_ptr<TMidiOutputDevice> TRenderSynth::NewDevice()
{
    return std::make_unique<TRenderSynthDevice>(FLoaded.Synth.get());
}

void TRenderSynth::Render(int Frames, float* Out)
{
    fluid_synth_write_float(FLoaded.Synth.get(), Frames, Out, 0, 2, Out, 1, 2);
}

bool TRenderSynth::Sounding() const { return fluid_synth_get_active_voice_count(FLoaded.Synth.get()) > 0; }
