#include "playback/Engine.h"

#include "cmpMidiData.h"
#include "cmpMidiInput.h"
#include "cmpMidiOutput.h"
#include "cmpMidiPlayer.h"
#include "cmpTrackOutputs.h"

namespace {

TMidiOutputPort* NewPort(TComponent& Owner, const char* Role)
{
    auto* Port = new TMidiOutputPort(&Owner);
    Port->SetPortId(DefaultPortId);
    Port->SetRole(Role);
    return Port;
}

} // namespace

TEngine::TEngine()
{
    FInput = new TMidiInput(&FComponents);
    FInput->SetEchoPort(VirtualPortId);
    FInput->SetStepMode(true);
    FInput->SetChannelOverride(-1);
    FPortA = NewPort(FComponents, "Port A");
    FPortB = NewPort(FComponents, "Port B");
    FData = new TMidiData(&FComponents);
    FTrackOutputs = new TTrackOutputs(&FComponents);
    FTrackOutputs->SetDefaultOutputPort(VirtualPortId);
    FTrackOutputs->SetMidiData(FData);
    FSequencer = new TMidiPlayer(&FComponents);
    FSequencer->SetTimerPeriod(1);
    FSequencer->SetTimerResolution(4);
    FSequencer->SetTrackOutputs(FTrackOutputs);
    FSequencer->SetBoostPriority(true);
}

TVirtualMIDIPort& TEngine::VirtualPort() const { return VirtualMIDIPort; }
