// The built-in software synthesizer: an output device that plays on FluidSynth,
// for machines with no MIDI synthesizer of their own. It is listed first among the
// outputs of every device layer but the loopback one, which lists it only when
// BIVOXA_LOOPBACK_SYNTH is "1" (for tests).
//
// Its sound goes to FluidSynth's own audio drivers, chosen in the order PipeWire,
// PulseAudio, ALSA, then to JACK through a client of its own when a server runs
// (SynthJackAudio: it sleeps while the synthesizer rests), or as BIVOXA_SYNTH_AUDIO
// says: a driver name ("pipewire", "pulseaudio", "alsa", "jack") or "file:PATH",
// which renders a 16-bit stereo WAV file at playback speed instead of a sound card.
#pragma once

#include "MidiDeviceLayer.h"
#include "SoundFontLoad.h"
#include "SynthEffects.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The synthesizer's name in the output lists.
extern const char* const BuiltInSynthName;

// Debian's default General MIDI sound font, an alternative of whichever GM sound font is installed.
extern const char* const DefaultSoundFontPath;
// The sound font that the next open loads; an empty path gives DefaultSoundFontPath.
// A synthesizer already open keeps the one it has; a sound font loaded beforehand
// for another path is dropped.
void SetSoundFontPath(const std::string& Path);
std::string SoundFontPath();

// The reverb and chorus of the synthesizer: taken at once by one that is open, and by the next open.
void SetSynthEffects(const TSynthEffects& Effects);
TSynthEffects SynthEffects();

// Loads the chosen sound font into a synthesizer on a thread of its own, for the
// next open to take instead of loading it (while it stays the chosen one); a load
// that fails leaves its failure for that open. Finished runs on the loading thread
// once the load has ended, unless it was cancelled; destroying the load cancels it.
std::unique_ptr<TSoundFontLoad> StartSoundFontLoad(std::function<void()> Finished);
// A load of the chosen sound font has ended, and what it left waits for the next open.
bool ChosenSoundFontLoaded();
// Drops what a load left for an open that did not come (at a close, or when the synthesizer is no longer wanted).
void DropLoadedSoundFont();

// Why the last open of the synthesizer failed (it is also written to the device
// log); empty when the last open succeeded or none was tried.
std::string LastSynthOpenError();
TSynthFailure LastSynthOpenFailure();
// Whether the last open failed on its sound font (not on FluidSynth or the audio output).
bool LastSynthOpenFailedOnSoundFont();

// Opens the synthesizer with what a load left for the chosen sound font, else with
// the sound font loaded here, on the caller's thread; nullptr, with LastSynthOpenError
// set, when its sound font or its audio output cannot be opened. An audio output
// that fails leaves the sound font loaded for the next open.
std::unique_ptr<TMidiOutputDevice> OpenSynthOutput(TMidiNotify Notify, uintptr_t Instance);

// Inner's devices with the synthesizer in front of its outputs: output 0 is the
// synthesizer and Inner's output I is I + 1. Id -1 stays Inner's default output.
std::unique_ptr<TMidiDeviceLayer> WithBuiltInSynth(std::unique_ptr<TMidiDeviceLayer> Inner);
