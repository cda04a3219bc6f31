/*
 * Converts between ticks and heard milliseconds: a TMidiPosition walks the song's tempo map, and
 * the result is scaled by the tempo percentage. The results are then formatted as clock text for
 * the bar and the playlist.
 */
#include "playback/SongClock.h"

#include "cmpMidiIterator.h"

#include <algorithm>
#include <cmath>

namespace {

int64_t RoundedToSecond(int64_t Milliseconds)
{
    // Uses the default rounding mode, which rounds halves to even, so 1500 ms and 2500 ms both
    // give 2000.
    return static_cast<int64_t>(std::nearbyint(static_cast<double>(Milliseconds) / 1000.0)) * 1000;
}

} // namespace

// At 50 %, 60000 ms of the song is heard as 120000. A percentage below 1 is treated as 1, so the
// division never fails.
int64_t HeardAtTempo(int64_t SongMs, int32_t TempoPercent) { return SongMs * 100 / std::max(1, TempoPercent); }

int64_t PlayingTimeMs(TMidiData& Song, int32_t Tick, int32_t TempoPercent)
{
    TMidiPosition Position(nullptr);
    Position.SetMidiData(&Song);
    Position.SetTick(Tick);
    return HeardAtTempo(Position.Time(), TempoPercent);
}

TPlayingTimes::TPlayingTimes(TMidiData& Song) : FPosition(nullptr) { FPosition.SetMidiData(&Song); }

void TPlayingTimes::Reset() { FPosition.Reset(); }

int64_t TPlayingTimes::Ms(int32_t Tick, int32_t TempoPercent)
{
    FPosition.MoveToTick(Tick);
    return HeardAtTempo(FPosition.Time(), TempoPercent);
}

int32_t TickAtPlayingTime(TMidiData& Song, int64_t PlayingMs, int32_t TempoPercent)
{
    TMidiPosition Position(nullptr);
    Position.SetMidiData(&Song);
    Position.MoveToTime(PlayingMs * TempoPercent / 100);
    return Position.Tick();
}

QString ClockText(int64_t Milliseconds, bool WithHours)
{
    // Negative times show as 00:00. Seconds are cut, not rounded, so 59999 ms shows 00:59.
    const int64_t Seconds = std::max<int64_t>(0, Milliseconds) / 1000;
    const auto Minutes = static_cast<long long>(WithHours ? Seconds / 60 % 60 : Seconds / 60);
    const auto Rest = static_cast<long long>(Seconds % 60);
    if (WithHours)
        return QString::asprintf("%lld:%02lld:%02lld", static_cast<long long>(Seconds / 3600), Minutes, Rest);
    return QString::asprintf("%02lld:%02lld", Minutes, Rest);
}

// Because the total is rounded first, 3599600 ms counts as an hour, matching the 1:00:00 that
// LengthText shows.
bool ShowsHours(int64_t TotalMs) { return RoundedToSecond(TotalMs) >= int64_t{3600} * 1000; }

QString LengthText(int64_t TotalMs) { return ClockText(RoundedToSecond(TotalMs), ShowsHours(TotalMs)); }

QString ElapsedAndTotalText(int64_t ElapsedMs, int64_t TotalMs)
{
    return ClockText(ElapsedMs, ShowsHours(TotalMs)) + " / " + LengthText(TotalMs);
}
