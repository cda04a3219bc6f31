// A MIDI output on a JACK client of its own. Sends never wait: they go into a ring
// buffer that JACK's process callback empties, and a full buffer drops the message.
// Long messages go out whole when they fit in one JACK event, else in consecutive pieces.
#pragma once

#include "MidiDevices.h"

#include <memory>
#include <string>

// Connects a new client's output port to TargetPort; nullptr when it cannot.
std::unique_ptr<TMidiOutputDevice> OpenJackMidiOutput(const std::string& ClientName, const std::string& TargetPort,
    TMidiNotify Notify, uintptr_t Instance);
