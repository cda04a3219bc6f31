#include "unitSongLength.h"

#include "cmpMidiData.h"
#include "cmpMidiIterator.h"

#include <algorithm>

namespace {

// The tick of the track's last message, as the end of a song is found: meta,
// system-exclusive and system events at its end do not count, but the first
// event does when no later one is a message.
int32_t LastMessageTick(const TMidiTrackStream& Track)
{
    int32_t I = Track.EventCount() - 1;
    if (I < 0)
        return 0;
    while (I > 0 && Track.Events(I)->Data.Status >= 0xF0)
        --I;
    return Track.Events(I)->Tick;
}

} // namespace

int32_t MeasureSongLength(const std::string& FileName)
{
    const std::unique_ptr<TStream> Stream = OpenSongStream(FileName);
    TMidiData TempoMap(nullptr);
    int32_t LastTick = 0;
    TempoMap.LoadFirstTrackFromStream(
        *Stream, [&LastTick](const TMidiTrackStream& Track) { LastTick = std::max(LastTick, LastMessageTick(Track)); });
    TMidiPosition Position(nullptr);
    Position.SetMidiData(&TempoMap);
    Position.MoveToTick(LastTick);
    return Position.Time();
}
