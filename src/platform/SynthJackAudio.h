// The built-in synthesizer's sound on JACK, through a client of its own ("Bivoxa
// synthesizer", as SetSynthAudioSettings names it) with the audio outputs "left" and
// "right" (the names FluidSynth's own JACK driver gave them, which users' saved
// connections name), connected on opening to the physical playback ports.
//
// Its process callback renders through a TQuietRender. Once the render has rested for
// a while, a thread of its own (the keeper) remembers the ports' connections and
// deactivates the client, so that JACK wakes no thread of the program while nothing
// sounds. A note handed to the synthesizer then asks the keeper to activate the
// client again and restore those connections (what cannot sound, a Note Off, a
// controller, a volume, the resets of a stop, leaves it asleep and waits in the ring
// for the next note); the sender does not wait for that: the note waits in the render's ring, and the first cycles hand back silence without
// taking it until the connections are back. The wake takes 10 to 20 ms, most of it
// jack_activate waiting for the server to take the client into its graph; the device's
// LeadNs leaves it out: it would lengthen the sequencer's look-ahead for the whole of a
// song so that the first note after 1.7 s of silence lands on time, which the
// look-ahead's margin mostly covers anyway, and a message that comes late still plays
// on the first block.
//
// When the server shuts down, the keeper closes the dead client; the synthesizer is
// silent until it is opened again.
#pragma once

#include "SynthAudioOutput.h"

#include <fluidsynth.h>

#include <memory>
#include <string>

// nullptr with Error set when no JACK server runs or the client cannot be set up.
std::unique_ptr<TSynthAudio> OpenSynthJackAudio(fluid_settings_t* Settings, fluid_synth_t* Synth, std::string& Error);
