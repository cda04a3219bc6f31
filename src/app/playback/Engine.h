// The sequencer chain the controller drives: MIDI input, Port A and Port B, the
// song, its track routing and the sequencer, made and owned here with the values
// the program plays with. The tracks go to the process's virtual port, whose
// callbacks the controller sets. The engine outlives the controller given it.
#pragma once

#include "platform/Component.h"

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
    TMidiOutputPort& PortA() const { return *FPortA; }
    TMidiOutputPort& PortB() const { return *FPortB; }
    TMidiData& Data() const { return *FData; }
    TTrackOutputs& TrackOutputs() const { return *FTrackOutputs; }
    TMidiPlayer& Sequencer() const { return *FSequencer; }
    TVirtualMIDIPort& VirtualPort() const;

private:
    TComponent FComponents{nullptr}; // destroys the components below, newest first
    TMidiInput* FInput;
    TMidiOutputPort* FPortA;
    TMidiOutputPort* FPortB;
    TMidiData* FData;
    TTrackOutputs* FTrackOutputs;
    TMidiPlayer* FSequencer;
};
