/*
 * Scales a percent, clamped to 0..100, to a 14-bit message value or a 16-bit level for both
 * channels.
 */
#include "MasterVolume.h"

#include <algorithm>

namespace {

// Percent of Full, rounded to the nearest step.
uint32_t Scaled(int Percent, uint32_t Full)
{
    const auto Clamped = static_cast<uint32_t>(std::clamp(Percent, 0, FullMasterVolume));
    // Adding half of FullMasterVolume rounds to nearest: 50 percent of 0x3FFF is 819200 / 100 =
    // 8192.
    return (Clamped * Full + FullMasterVolume / 2) / FullMasterVolume;
}

} // namespace

std::array<uint8_t, 8> MasterVolumeMessage(int Percent)
{
    const uint32_t Value = Scaled(Percent, 0x3FFF);
    return {0xF0, 0x7F, 0x7F, 0x04, 0x01, static_cast<uint8_t>(Value & 0x7F), static_cast<uint8_t>(Value >> 7), 0xF7};
}

uint32_t MasterVolumeLevel(int Percent)
{
    const uint32_t Side = Scaled(Percent, 0xFFFF);
    return Side | Side << 16;
}
