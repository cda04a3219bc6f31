/*
 * Builds the playback chain, with every part owned by FComponents. The MIDI input echoes to the
 * virtual port. The track outputs read FData and send to the virtual port unless told otherwise.
 * The sequencer plays through those track outputs.
 */
#include "playback/Engine.h"

#include "cmpMidiData.h"
#include "cmpMidiInput.h"
#include "cmpMidiOutput.h"
#include "cmpMidiPlayer.h"
#include "cmpTrackOutputs.h"

#include <string>

namespace {

TMidiOutputPort* NewPort(TComponent& Owner, int Index)
{
    auto* Port = new TMidiOutputPort(&Owner);
    Port->SetPortId(DefaultPortId);
    // Names the port by its place: index 0 gives "Port A", index 2 gives "Port C".
    Port->SetRole(std::string("Port ") + static_cast<char>('A' + Index));
    return Port;
}

} // namespace

TEngine::TEngine()
{
    FInput = new TMidiInput(&FComponents);
    FInput->SetEchoPort(VirtualPortId);
    FInput->SetStepMode(true);
    FInput->SetChannelOverride(-1);
    // One output port per slot of FPorts, each starting on DefaultPortId.
    for (size_t Index = 0; Index < FPorts.size(); ++Index)
        FPorts[Index] = NewPort(FComponents, static_cast<int>(Index));
    FData = new TMidiData(&FComponents);
    FTrackOutputs = new TTrackOutputs(&FComponents);
    FTrackOutputs->SetDefaultOutputPort(VirtualPortId);
    FTrackOutputs->SetMidiData(FData);
    FSequencer = new TMidiPlayer(&FComponents);
    FSequencer->SetTimerPeriod(1);
    FSequencer->SetTimerResolution(100); // each step wishes for the next event's time: the grid is only a safety net
    FSequencer->SetTrackOutputs(FTrackOutputs);
    FSequencer->SetBoostPriority(true);
}

TVirtualMIDIPort& TEngine::VirtualPort() const { return VirtualMIDIPort; }
