// The master volume as devices take it: the universal real-time message Master
// Volume (F0 7F 7F 04 01 ll mm F7) for MIDI devices, and the level word of
// TMidiOutputDevice::SetVolume (left and right) for the built-in synthesizer.
#pragma once

#include <array>
#include <cstdint>

constexpr int FullMasterVolume = 100; // percent

// Percent of FullMasterVolume as the message's 14-bit value, 0 to 16383.
std::array<uint8_t, 8> MasterVolumeMessage(int Percent);
uint32_t MasterVolumeLevel(int Percent);
