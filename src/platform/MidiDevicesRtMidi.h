// Real MIDI devices: ALSA sequencer ports through RtMidi, or JACK MIDI ports of the
// program's own JACK client.
#pragma once

#include "MidiDeviceLayer.h"

#include <memory>
#include <string>

// The layer of the real devices; JACK's from the start when PreferJack.
std::unique_ptr<TMidiDeviceLayer> CreateRtMidiDevices(bool PreferJack);

// An ALSA port name without its trailing "client:port" numbers, which change
// between boots and replugs: "Synth:Synth MIDI 1 20:0" gives "Synth:Synth MIDI 1".
std::string AlsaStablePortName(const std::string& PortName);

// Whether an ALSA port belongs to one of the program's own sequencer clients, all called "Bivoxa".
bool IsOwnAlsaPort(const std::string& PortName);
