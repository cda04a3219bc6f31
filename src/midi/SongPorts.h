// The MIDI port events of a song (meta event 0x21, one data byte: the port
// number): songs of more than sixteen channels put one in each track to say
// which device its channels belong to. A track's port event applies to the
// track's events from it on; a track without one is on port 0.
#pragma once

#include "cmpMidiData.h"

#include <cstdint>
#include <vector>

// The port number Event names, or -1 when it is not a port event.
int32_t PortEventNumber(const TMidiTrackStream& Track, const TTrackEvent& Event);
// The port the track's first channel message plays on: the number of a port
// event before it, else 0.
int32_t InitialPortNumber(const TMidiTrackStream& Track);

// What a song says of its ports: the numbers its port events name, in
// increasing order, and how many channels it uses, each channel counted once on
// each port it plays on.
struct TSongPortUse {
    std::vector<int32_t> Ports;
    int32_t Channels = 0;

    // Two or more different ports named: the song plays each track on its own port.
    bool NamesSeveralPorts() const { return Ports.size() >= 2; }
};

TSongPortUse SongPortUse(const TMidiData& Song);
