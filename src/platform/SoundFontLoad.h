// The built-in synthesizer's sound font loaded into a FluidSynth synthesizer of
// its own, ready for the synthesizer's open. The file is opened once and checked
// (SoundFontCheck) before FluidSynth reads it, through callbacks that read that one
// open file, a large read in pieces, and give up as soon as the load is cancelled.
// FluidSynth's other loaders are given a name no file has, so they never read it.
#pragma once

#include <fluidsynth/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

// What an open of the synthesizer failed on, for the application to tell the
// user in words of its own.
enum class TSynthFailure : uint8_t {
    None,                // the last open succeeded, or none was tried
    Synthesizer,         // FluidSynth itself could not be started
    SoundFontMissing,    // nothing at the sound font's path
    SoundFontUnreadable, // something there, but not a regular file, or one that may not be read
    SoundFontInvalid,    // a file FluidSynth cannot load as a sound font
    SoundFontOverstated, // a file that declares more than it holds (damaged, or forged)
    NoAudioOutput,       // no audio output opened (no sound server or card, an audio file that cannot be written)
};
bool IsSoundFontFailure(TSynthFailure Failure);

struct TFluidSettingsDeleter {
    void operator()(fluid_settings_t* Settings) const;
};
struct TFluidSynthDeleter {
    void operator()(fluid_synth_t* Synth) const;
};
using TFluidSettings = std::unique_ptr<fluid_settings_t, TFluidSettingsDeleter>;
using TFluidSynth = std::unique_ptr<fluid_synth_t, TFluidSynthDeleter>;

// A synthesizer with a sound font loaded, or why there is none.
struct TLoadedSoundFont {
    std::string Path; // the sound font's
    TFluidSettings Settings;
    TFluidSynth Synth; // nullptr when the load failed
    TSynthFailure Failure = TSynthFailure::None;
    std::string Error; // why it failed, for the log
};

// Changes the built-in synthesizer's settings before its synthesizer is made.
using TFluidSettingsTweak = std::function<void(fluid_settings_t* Settings)>;

// Loads Path into a new synthesizer on this thread, its settings the built-in
// synthesizer's as Tweak changes them. Cancelled, set by another thread, ends the
// load at its next read, as a failure. FluidSynth's complaints become the reason
// of a failure once RouteFluidLog routes them.
TLoadedSoundFont LoadSoundFont(const std::string& Path, const std::atomic<bool>& Cancelled,
    const TFluidSettingsTweak& Tweak = {});

// A load on a thread of its own.
class TSoundFontLoad {
public:
    using TDone = std::function<void(TLoadedSoundFont)>;

    // Loads Path and hands the result to Done on the loading thread, unless the load is cancelled first.
    TSoundFontLoad(const std::string& Path, TDone Done);
    // Cancels the load and waits for its thread, which stops at its next read.
    ~TSoundFontLoad();
    TSoundFontLoad(const TSoundFontLoad&) = delete;
    TSoundFontLoad& operator=(const TSoundFontLoad&) = delete;

private:
    std::atomic<bool> FCancelled{false};
    std::thread FThread;
};
