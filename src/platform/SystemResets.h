// The system-exclusive messages that reset a whole device. Each takes the
// message's body, without F0 and F7.
#pragma once

#include <cstdint>

// GM System On (any device number): FluidSynth resets itself on it.
bool IsGmSystemOn(const uint8_t* Body, uint32_t Length);
// GS Reset (Roland, any device number) or XG System On (Yamaha).
bool IsGsOrXgReset(const uint8_t* Body, uint32_t Length);
