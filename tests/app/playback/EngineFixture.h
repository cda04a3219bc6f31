// The engine as the program makes it, and the controller over it on the
// loopback devices Synth A and Synth B: for tests of what drives the controller
// without a window.
#pragma once

#include "playback/Engine.h"
#include "playback/uMIDIPlayer.h"
#include "settings/Settings.h"

struct TEngineFixture {
    TEngine Engine;
    TPlayer Player{Engine};

    TEngineFixture()
    {
        TSettings Settings = DefaultSettings();
        Settings.PortA = "Synth A";
        Settings.PortB = "Synth B";
        Player.ApplySettings(Settings, TDeviceNames::Listed());
    }
};
