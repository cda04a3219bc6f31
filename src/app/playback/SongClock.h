// The playing time of the loaded song as the listener hears it: ticks go
// through the song's tempo map, then stretch or shrink with the sequencer's
// TempoPercent (at 50 % a minute of the song lasts two).
#pragma once

#include "cmpMidiIterator.h"

#include <QString>

#include <cstdint>

class TMidiData;

// A time of the song as written, as it is heard at TempoPercent (100: as written).
int64_t HeardAtTempo(int64_t SongMs, int32_t TempoPercent);

// Milliseconds from the start of Song to Tick at TempoPercent.
int64_t PlayingTimeMs(TMidiData& Song, int32_t Tick, int32_t TempoPercent);
// The playing times of a song's ticks for a display that follows the song: each tick
// is reached from the last one asked for, not from the song's start, as long as the
// ticks asked for go forward.
class TPlayingTimes {
public:
    explicit TPlayingTimes(TMidiData& Song);
    // The song's data changed (another song was loaded): start afresh.
    void Reset();
    // Milliseconds from the start of the song to Tick at TempoPercent, as PlayingTimeMs.
    int64_t Ms(int32_t Tick, int32_t TempoPercent);

private:
    TMidiPosition FPosition;
};

// The tick Song has reached when PlayingMs have been heard at TempoPercent.
int32_t TickAtPlayingTime(TMidiData& Song, int64_t PlayingMs, int32_t TempoPercent);

// "mm:ss", or "h:mm:ss" WithHours; seconds are whole seconds gone by.
QString ClockText(int64_t Milliseconds, bool WithHours);

// Times within a song of TotalMs show hours from an hour on (the total rounded
// to the nearest second, as the playlist shows durations).
bool ShowsHours(int64_t TotalMs);

// A song's length as the bar and the playlist show it: "04:05", "1:07:06" from an
// hour on, rounded to the nearest second.
QString LengthText(int64_t TotalMs);

// "01:23 / 04:05", the total as LengthText shows it.
QString ElapsedAndTotalText(int64_t ElapsedMs, int64_t TotalMs);
