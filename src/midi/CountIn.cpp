/*
 * Plays one count-in bar as a stream of messages in song time, two a beat: a Note On of the click
 * key on the drum channel, accented on the first beat, and its Note Off half a beat later. FSent
 * indexes that stream and FElapsedNs the time passed. Advance sends what falls due and Skip passes
 * it silently; both return the time left over for the song.
 */
#include "CountIn.h"

#include "Transposer.h"
#include "unitLyrics.h"

#include <algorithm>

TCountIn::TCountIn(int Beats, int64_t BeatNs) : FBeats(std::max(Beats, 0)), FBeatNs(std::max<int64_t>(BeatNs, 0)) {}

TCountIn TCountIn::ForSong(const TMidiData& Song)
{
    const TSongInfo Info = ReadSongInfo(Song);
    const int64_t QuarterNs = static_cast<int64_t>(Info.MicrosecondsPerQuarter) * 1000;
    // Beat length in the song's beat note: a quarter of 500000 µs in 6/8 gives 500 ms × 4 / 8 =
    // 250 ms.
    return {Info.BeatsPerBar > 0 ? Info.BeatsPerBar : 4, QuarterNs * 4 / Info.BeatNote};
}

TEventData TCountIn::Message(int Index) const
{
    constexpr TChannel Drums = TTransposer::DrumChannel;
    // Odd indices are the releases.
    if (Index % 2 != 0)
        return MakeShortEvent(0x80 | Drums, ClickKey, 0);
    return MakeShortEvent(0x90 | Drums, ClickKey, Index == 0 ? AccentVelocity : BeatVelocity);
}

void TCountIn::Out(const TSend& Send, int Index) const
{
    if (Send)
        Send(Message(Index));
}

int64_t TCountIn::Advance(int64_t SongNs, const TSendDue& Send)
{
    if (!Running())
        return SongNs;
    const int64_t Left = LengthNs() - FElapsedNs;
    FElapsedNs += std::min(SongNs, Left);
    for (; FSent < MessageCount() && MessageTime(FSent) <= FElapsedNs; ++FSent) {
        const bool Click = FSent % 2 == 0;
        if (Click || FSounding) // a click released early owes nothing
            Send(Message(FSent), FElapsedNs - MessageTime(FSent));
        FSounding = Click;
    }
    // Example: with 300 ms of bar left, 500 ms of song time hands 200 ms to the song.
    return std::max<int64_t>(SongNs - Left, 0);
}

int64_t TCountIn::Skip(int64_t SongNs, const TSend& Send)
{
    Release(Send);
    if (!Running())
        return SongNs;
    const int64_t Left = LengthNs() - FElapsedNs;
    FElapsedNs += std::min(SongNs, Left);
    while (FSent < MessageCount() && MessageTime(FSent) <= FElapsedNs)
        ++FSent;
    return std::max<int64_t>(SongNs - Left, 0);
}

void TCountIn::Release(const TSend& Send)
{
    if (!FSounding)
        return;
    FSounding = false;
    // Index 1 is odd, so this sends the click key's Note Off.
    Out(Send, 1);
}

int64_t TCountIn::NsToNext(int64_t AfterBar) const
{
    if (FSent < MessageCount())
        return MessageTime(FSent) - FElapsedNs;
    // After the last release, the time to the bar's end plus AfterBar; NoEvent is passed through
    // as it is.
    return AfterBar == NoEvent ? NoEvent : LengthNs() - FElapsedNs + AfterBar;
}
