// The process's MIDI device layer. The backend is chosen once, at first use, by
// BIVOXA_MIDI_API: "alsa" (the default), "jack" (also used when ALSA cannot be
// opened) or "loopback"; all but the loopback one list the built-in synthesizer
// first, and the loopback one does when BIVOXA_LOOPBACK_SYNTH is "1".
#pragma once

#include "MidiDeviceLayer.h"

class TLoopbackMidiDevices;

// The process's device layer, created at first use.
TMidiDeviceLayer& MidiDevices();
// Closes the backend's own clients; devices still open stay usable until destroyed.
void ShutdownMidiDevices();

// The loopback layer when it is the process's layer (created first if need be), else nullptr.
TLoopbackMidiDevices* LoopbackMidiDevices();
