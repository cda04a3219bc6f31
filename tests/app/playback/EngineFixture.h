// The sequencer chain as the program builds it, and the controller over it on
// the loopback devices Synth A and Synth B: for tests of what drives the
// controller without a window.
#pragma once

#include "cmpMidiData.h"
#include "cmpMidiInput.h"
#include "cmpMidiOutput.h"
#include "cmpMidiPlayer.h"
#include "cmpTrackOutputs.h"
#include "playback/uMIDIPlayer.h"
#include "settings/Settings.h"

#include <memory>

struct TEngineFixture {
    TComponent Components{nullptr};
    TMidiInput* Input = new TMidiInput(&Components);
    TMidiOutputPort* PortA = new TMidiOutputPort(&Components);
    TMidiOutputPort* PortB = new TMidiOutputPort(&Components);
    TMidiData* Data = new TMidiData(&Components);
    TTrackOutputs* TrackOutputs = new TTrackOutputs(&Components);
    TMidiPlayer* Sequencer = new TMidiPlayer(&Components);
    std::unique_ptr<TPlayer> Player;

    TEngineFixture()
    {
        TrackOutputs->SetDefaultOutputPort(VirtualPortId);
        TrackOutputs->SetMidiData(Data);
        Sequencer->SetTrackOutputs(TrackOutputs);
        Player = std::make_unique<TPlayer>(TEngine{Input, PortA, PortB, Data, TrackOutputs, Sequencer, &VirtualMIDIPort});
        TSettings Settings = DefaultSettings();
        Settings.PortA = "Synth A";
        Settings.PortB = "Synth B";
        Player->ApplySettings(Settings, TDeviceNames::Listed());
    }
};
