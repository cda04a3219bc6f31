/*
 * Checks the pure helpers behind the MIDI device listing: the stable ALSA port name that survives
 * renumbering, the test for the program's own ALSA clients, and the length of a short MIDI message
 * from its status byte.
 */
#include "platform/AlsaPortWatch.h"
#include "platform/MidiDevicesRtMidi.h"

#include <gtest/gtest.h>

TEST(MidiDevices, AlsaNamesLoseOnlyTheirClientAndPortNumbers)
{
    // The suffix goes only when it is a space, digits, a colon and digits, so "Synth 1:x" and
    // "Synth 12" keep theirs.
    const std::pair<const char*, const char*> Cases[] = {
        {"Midi Through:Midi Through Port-0 14:0", "Midi Through:Midi Through Port-0"},
        {"USB Keys:USB Keys MIDI 1 20:0", "USB Keys:USB Keys MIDI 1"},
        {"Synth 128:12", "Synth"},
        {"Synth 1:x", "Synth 1:x"},
        {"Synth 12", "Synth 12"},
        {"Plain", "Plain"},
    };
    for (auto [Raw, Stable] : Cases)
        EXPECT_EQ(AlsaStablePortName(Raw), Stable) << Raw;
}

TEST(MidiDevices, OnlyTheProgramsOwnAlsaClientsAreItsOwn)
{
    // Only a client name before the colon that equals the program's own exactly counts; a bare
    // name without a colon does not.
    const std::pair<const char*, bool> Cases[] = {
        {"Bivoxa:Port A 128:0", true},
        {"Bivoxa:MIDI In 129:0", true},
        {"Bivoxa2:Out 130:0", false},
        {"Synth:Bivoxa 20:0", false},
        {"Bivoxa", false},
        {"Midi Through:Midi Through Port-0 14:0", false},
    };
    for (auto [Port, Own] : Cases)
        EXPECT_EQ(IsOwnAlsaPort(Port), Own) << Port;
}

TEST(MidiDevices, ShortMessageLengthsByStatus)
{
    const std::pair<uint8_t, size_t> Cases[] = {{0x90, 3}, {0xB5, 3}, {0xC3, 2}, {0xDF, 2}, {0xE0, 3}, {0xF1, 2},
        {0xF2, 3}, {0xF3, 2}, {0xF6, 1}, {0xF8, 1}, {0xFE, 1}};
    for (auto [Status, Length] : Cases)
        EXPECT_EQ(ShortMessageLength(Status), Length) << int(Status);
}
