// Real MIDI devices: ALSA sequencer ports through RtMidi, or JACK MIDI ports of the
// program's own JACK client.
#pragma once

#include "MidiDeviceLayer.h"

#include <memory>
#include <string>

// The layer of the real devices; JACK's from the start when PreferJack.
std::unique_ptr<TMidiDeviceLayer> CreateRtMidiDevices(bool PreferJack);

// Whether an ALSA port belongs to one of the program's own sequencer clients, all called "Bivoxa".
bool IsOwnAlsaPort(const std::string& PortName);
