// A song's events in the order and at the times the sequencer plays them: the
// tracks merged by tick (at one tick, in track order), each event's song time
// from the tempo map as the player reads it, and the route the channel split
// takes it by. What a render walks through, sample by sample.
#pragma once

#include "midi/cmpMidiData.h"
#include "midi/unitMidiGlobals.h"

#include <cstdint>
#include <vector>

struct TSongEvent {
    int64_t SongNs = 0;  // from the song's start, at 100 % tempo
    int32_t Route = -1;  // TChannelSplit::MatrixRoute, or the port number the track's port event named
    TEventData Data{};   // a short message, or 0xF0 / 0xF7 with Block
    const uint8_t* Block = nullptr; // the bytes of a system-exclusive message, as the song holds them
    uint16_t Length = 0;
};

struct TSongWalkOptions {
    bool SendSysex = false; // the song's system-exclusive events go out too
    bool SongPorts = false; // each track plays on the port its port events name (else the matrix)
};

// Every short message of the song (and its system-exclusive events when asked),
// led by each track's first program at time 0 as a song's start sends it. Meta
// events are not sent; a port event moves its track's route when the song plays
// on its own ports. The song must stay loaded while the events are used.
std::vector<TSongEvent> WalkSong(TMidiData& Song, const TSongWalkOptions& Options);

// The sample at which a moment of song time sounds at SampleRate, the song
// played at TempoPercent (100: as written; 50: half as fast), to the nearest sample.
int64_t SampleOfSongTime(int64_t SongNs, int SampleRate, int32_t TempoPercent);
