/*
 * Loads the first track as the tempo map and takes the latest last-message tick of every track the
 * loader hands to the callback. Returns the time of a position moved to that tick.
 */
#include "unitSongLength.h"

#include "cmpMidiData.h"
#include "cmpMidiIterator.h"

#include <algorithm>

int64_t MeasureSongLength(const std::string& FileName)
{
    const std::unique_ptr<TStream> Stream = OpenSongStream(FileName);
    TMidiData TempoMap(nullptr);
    int32_t LastTick = 0;
    TempoMap.LoadFirstTrackFromStream(
        *Stream, [&LastTick](const TMidiTrackStream& Track) { LastTick = std::max(LastTick, Track.LastMessageTick()); });
    TMidiPosition Position(nullptr);
    Position.SetMidiData(&TempoMap);
    Position.MoveToTick(LastTick);
    return Position.Time();
}
