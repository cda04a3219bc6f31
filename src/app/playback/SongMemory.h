// What a playlist entry remembers of how its song was played: the tempo,
// the transposition, the muted channels and the A and B marks with the loop
// switch. A song opened from the entry comes back with them; the playlist's
// .dpp file keeps them.
#pragma once

#include <cstdint>
#include <optional>

// The A and B marks, in ticks of the song; a mark not set is empty.
struct TLoopMarks {
    std::optional<int32_t> Start;
    std::optional<int32_t> End;
    bool Enabled = false; // "Pętla": playback goes from B back to A

    bool operator==(const TLoopMarks&) const = default;
};

struct TSongMemory {
    int32_t TempoPercent = 100;
    int Transpose = 0;            // semitones
    uint16_t MutedChannels = 0;   // bit n: channel n + 1
    TLoopMarks Loop;

    bool operator==(const TSongMemory&) const = default;
    // Nothing differs from how a song plays when first opened.
    bool IsDefault() const { return *this == TSongMemory{}; }
};
