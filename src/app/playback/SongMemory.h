// What a playlist entry remembers of how its song was played: the tempo,
// the transposition, the muted channels, the A and B marks with the loop
// switch, and the encoding its words are read in. A song opened from the entry comes back with them; the playlist's
// .dpp file keeps them.
#pragma once

#include "playback/LoopMarks.h"
#include "platform/TextEncoding.h"

#include <cstdint>

struct TSongMemory {
    int32_t TempoPercent = 100;
    int Transpose = 0;            // semitones
    uint16_t MutedChannels = 0;   // bit n: channel n + 1
    TLoop Loop;
    TTextEncoding Encoding = TTextEncoding::Automatic;

    bool operator==(const TSongMemory&) const = default;
    // Nothing differs from how a song plays when first opened.
    bool IsDefault() const { return *this == TSongMemory{}; }
};
