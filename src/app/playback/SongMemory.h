// What a playlist entry remembers of how its song was played: the tempo,
// the transposition, the muted channels and the A and B marks with the loop
// switch. A song opened from the entry comes back with them; the playlist's
// .dpp file keeps them.
#pragma once

#include "playback/LoopMarks.h"

#include <cstdint>

struct TSongMemory {
    int32_t TempoPercent = 100;
    int Transpose = 0;            // semitones
    uint16_t MutedChannels = 0;   // bit n: channel n + 1
    TLoop Loop;

    bool operator==(const TSongMemory&) const = default;
    // Nothing differs from how a song plays when first opened.
    bool IsDefault() const { return *this == TSongMemory{}; }
};
