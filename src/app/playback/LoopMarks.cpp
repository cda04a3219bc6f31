/*
 * Each edit returns a changed copy rather than changing the loop in place. Each keeps A strictly
 * before B by dropping the other mark when the new one meets or crosses it.
 */
#include "playback/LoopMarks.h"

TLoopRange TLoop::Played() const
{
    if (!Enabled || !HasStart() || !HasEnd())
        return {};
    return {StartTick, EndTick};
}

TLoop TLoop::WithStart(int32_t Tick) const
{
    TLoop Marked = *this;
    Marked.StartTick = Tick;
    if (HasEnd() && EndTick <= Tick)
        Marked.EndTick = NoMark;
    return Marked;
}

TLoop TLoop::WithEnd(int32_t Tick) const
{
    TLoop Marked = *this;
    Marked.EndTick = Tick;
    if (HasStart() && StartTick >= Tick)
        Marked.StartTick = NoMark;
    return Marked;
}

TLoop TLoop::Within(int32_t SongLength) const
{
    // NoMark (-1) falls outside the song and stays NoMark. A mark equal to SongLength is kept.
    const auto Inside = [SongLength](int32_t Tick) { return Tick >= 0 && Tick <= SongLength ? Tick : NoMark; };
    TLoop Kept = *this;
    Kept.StartTick = Inside(StartTick);
    Kept.EndTick = Inside(EndTick);
    if (Kept.HasStart() && Kept.HasEnd() && Kept.EndTick <= Kept.StartTick)
        Kept.EndTick = NoMark;
    return Kept;
}
