// The sequencer chain the controller drives: MIDI input, the output ports Port A
// to Port H (each opening its device under its role's name, "Port C"), the song,
// its track routing and the sequencer, made and owned here with the values the
// program plays with. The tracks go to the process's virtual port, whose
// callbacks the controller sets. The engine outlives the controller given it.
#pragma once

#include "ChannelSplit.h"
#include "platform/Component.h"

#include <array>

class TMidiData;
class TMidiInput;
class TMidiOutputPort;
class TMidiPlayer;
class TTrackOutputs;
class TVirtualMIDIPort;

class TEngine {
public:
    TEngine();
    TEngine(const TEngine&) = delete;
    TEngine& operator=(const TEngine&) = delete;

    TMidiInput& Input() const { return *FInput; }
    // Port A is 0, ... Port H is MaxOutputPorts - 1.
    TMidiOutputPort& Port(int Index) const { return *FPorts[static_cast<size_t>(Index)]; }
    TMidiOutputPort& PortA() const { return Port(0); }
    TMidiOutputPort& PortB() const { return Port(1); }
    TMidiData& Data() const { return *FData; }
    TTrackOutputs& TrackOutputs() const { return *FTrackOutputs; }
    TMidiPlayer& Sequencer() const { return *FSequencer; }
    TVirtualMIDIPort& VirtualPort() const;

private:
    TComponent FComponents{nullptr}; // destroys the components below, newest first
    TMidiInput* FInput;
    std::array<TMidiOutputPort*, MaxOutputPorts> FPorts;
    TMidiData* FData;
    TTrackOutputs* FTrackOutputs;
    TMidiPlayer* FSequencer;
};
