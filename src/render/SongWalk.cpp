/*
 * Merges a song's tracks into one list of events. One cursor per track holds its next event and
 * its route. Each step takes the earliest next event over all cursors and lets a port event move
 * that cursor's route. It drops meta events, and system-exclusive ones unless asked, and stamps
 * the rest with the song time TMidiPosition gives for its tick. SampleOfSongTime turns those times
 * into sample positions at the render's tempo.
 */
#include "SongWalk.h"

#include "midi/ChannelSplit.h"
#include "midi/SongPorts.h"
#include "midi/cmpMidiIterator.h"

#include <algorithm>
#include <limits>

namespace {

struct TTrackCursor {
    const TMidiTrackStream* Track = nullptr;
    int32_t Next = 0;
    // Moved by the track's port events when the song plays on its own ports.
    int32_t Route = TChannelSplit::MatrixRoute;
};

bool IsSysex(uint8_t Status) { return Status == 0xF0 || Status == 0xF7; }

// The track whose next event comes first: the earliest tick, the first track at a tie.
TTrackCursor* Earliest(std::vector<TTrackCursor>& Cursors)
{
    TTrackCursor* Found = nullptr;
    // The strict < keeps the first track on a tie; when no track has an event left, the null
    // result ends the walk.
    int32_t FoundTick = std::numeric_limits<int32_t>::max();
    for (TTrackCursor& Cursor : Cursors) {
        const TTrackEvent* Event = Cursor.Track->Events(Cursor.Next);
        if (Event != nullptr && Event->Tick < FoundTick) {
            Found = &Cursor;
            FoundTick = Event->Tick;
        }
    }
    return Found;
}

std::vector<TTrackCursor> Cursors(const TMidiData& Song, bool SongPorts)
{
    std::vector<TTrackCursor> Result;
    for (int32_t Index = 0; Index < Song.TrackCount(); ++Index) {
        const TMidiTrackStream* Track = Song.Tracks(Index);
        // Without song ports, every track starts on the matrix route.
        Result.push_back({Track, 0, SongPorts ? InitialPortNumber(*Track) : TChannelSplit::MatrixRoute});
    }
    return Result;
}

// A track's first program, sent at the start whatever its time, as the sequencer does.
void AddInitialPrograms(const std::vector<TTrackCursor>& Tracks, std::vector<TSongEvent>& Events)
{
    for (const TTrackCursor& Cursor : Tracks)
        if (Cursor.Track->Patch() != 0)
            Events.push_back({0, Cursor.Route,
                MakeShortEvent(static_cast<uint8_t>(0xC0 | Cursor.Track->Channel()), Cursor.Track->Patch()), nullptr, 0});
}

} // namespace

std::vector<TSongEvent> WalkSong(TMidiData& Song, const TSongWalkOptions& Options)
{
    const bool SongPorts = Options.SongPorts;
    std::vector<TTrackCursor> Tracks = Cursors(Song, SongPorts);
    std::vector<TSongEvent> Events;
    AddInitialPrograms(Tracks, Events);
    TMidiPosition Position(nullptr);
    Position.SetMidiData(&Song);
    while (TTrackCursor* Cursor = Earliest(Tracks)) {
        const TTrackEvent& Event = *Cursor->Track->Events(Cursor->Next++);
        const uint8_t Status = Event.Data.Status;
        // The port is read before meta events are dropped, so a port event moves the route without
        // being sent.
        if (const int32_t Port = PortEventNumber(*Cursor->Track, Event); Port >= 0 && SongPorts)
            Cursor->Route = Port;
        if (Status == 0xFF || (IsSysex(Status) && !Options.SendSysex))
            continue;
        // Ticks never decrease across the walk, since each step takes the earliest remaining
        // event.
        Position.MoveToTick(Event.Tick);
        Events.push_back({Position.TimeNs(), Cursor->Route, Event.Data, Cursor->Track->Block(Event), Event.DataLength});
    }
    return Events;
}

int64_t SampleOfSongTime(int64_t SongNs, int SampleRate, int32_t TempoPercent)
{
    // Kept in 128 bits because SongNs × 100 × 44100 overflows 64 bits past about 35 minutes of
    // song. For 1 s at 44100 Hz and tempo 50: 1e9 × 100 × 44100 / 50e9 = 88200.
    const __int128 Scaled = static_cast<__int128>(SongNs) * 100 * SampleRate;
    // A tempo below 1 % counts as 1 %.
    const __int128 Divisor = static_cast<__int128>(std::max(TempoPercent, 1)) * 1000000000;
    // Adding half the divisor rounds to the nearest sample.
    return static_cast<int64_t>((Scaled + Divisor / 2) / Divisor);
}
