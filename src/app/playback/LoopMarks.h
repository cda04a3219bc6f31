// The A and B marks on the song loaded and the switch "Pętla": while it is on
// and both marks stand, A before B, playback loops between them. Marks are ticks.
#pragma once

#include "unitMidiGlobals.h"

#include <cstdint>

struct TLoop {
    static constexpr int32_t NoMark = -1;

    int32_t StartTick = NoMark; // A
    int32_t EndTick = NoMark;   // B
    bool Enabled = false;

    bool operator==(const TLoop&) const = default;

    bool HasStart() const { return StartTick != NoMark; }
    bool HasEnd() const { return EndTick != NoMark; }
    // The section played over and over: empty unless on with both marks.
    TLoopRange Played() const;
    // A at Tick; B goes when it is not after it.
    TLoop WithStart(int32_t Tick) const;
    // B at Tick; A goes when it is not before it.
    TLoop WithEnd(int32_t Tick) const;
    // Marks a song of SongLength ticks can hold: a mark outside it goes, and B
    // when it is not after A; the switch stays as it is.
    TLoop Within(int32_t SongLength) const;
};
