// Where the built-in synthesizer's sound goes: a JACK client of its own
// (SynthJackAudio), one of FluidSynth's other audio drivers, or a WAV file rendered
// at playback speed (BIVOXA_SYNTH_AUDIO=file:PATH).
#pragma once

#include "SynthAudioOutput.h"

#include <fluidsynth.h>

#include <memory>
#include <string>

// The settings of the audio output: sample rate, periods and the JACK client's name.
void SetSynthAudioSettings(fluid_settings_t* Settings);

// The audio output that BIVOXA_SYNTH_AUDIO asks for, else the first that opens;
// nullptr with Error set when none opens.
std::unique_ptr<TSynthAudio> OpenSynthAudio(fluid_settings_t* Settings, fluid_synth_t* Synth, std::string& Error);
