// A MIDI input port of the program's JACK client, connected from another client's output.
#pragma once

#include "JackClient.h"
#include "MidiDeviceLayer.h"

#include <cstdint>
#include <memory>
#include <string>

// A new input port of Client, named Role, fed from SourcePort; nullptr when it cannot be made.
std::unique_ptr<TMidiInputDevice> OpenJackMidiInput(std::shared_ptr<TJackClient> Client, const std::string& Role,
    const std::string& SourcePort, TMidiNotify Notify, uintptr_t Instance);
