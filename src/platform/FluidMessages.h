// MIDI messages played on a FluidSynth synthesizer, as the built-in synthesizer
// and the offline renderer both play them: channel messages, system-exclusive
// data with the GS and XG resets FluidSynth does not know, and the controllers a
// reset leaves where the output ports' books expect a device to start.
#pragma once

#include <fluidsynth/types.h>

#include <cstdint>
#include <vector>

// A channel message packed with the status in the lowest byte; system messages
// but the reset (0xFF) mean nothing to a synthesizer and are ignored.
void PlayFluidMessage(fluid_synth_t* Synth, uint32_t Message);

// The bodies (without F0 and F7) of the F0 ... F7 messages in the bytes; false when
// there is none or one is cut short.
bool SplitSysex(const uint8_t* Bytes, uint32_t Count, std::vector<std::vector<uint8_t>>& Bodies);

// One system-exclusive message's body; GS Reset and XG System On reset the synthesizer.
void PlayFluidSysex(fluid_synth_t* Synth, const std::vector<uint8_t>& Body);

// Resets every channel and sets the controllers the books take a device to start with.
void ResetFluidSynth(fluid_synth_t* Synth);

// Cuts the voices still sounding and sets, on every channel, the controllers where
// FluidSynth's reset differs from a device's start in the books.
void SetBookControllers(fluid_synth_t* Synth);
