// One bar of clicks before a song: a GM side stick on the drum channel on every
// beat of the song's first meter at its first tempo (4/4 at 120 a minute when it
// sets neither), the first beat accented, each click held for half a beat. The
// sequencer plays it in song time ahead of the song, so the playback tempo
// stretches it as it stretches the song.
#pragma once

#include "unitMidiGlobals.h"

#include <cstdint>
#include <functional>

class TMidiData;

class TCountIn {
public:
    static constexpr uint8_t ClickKey = 37; // GM side stick
    static constexpr uint8_t AccentVelocity = 127, BeatVelocity = 90;
    static constexpr int64_t NoEvent = INT64_MAX;

    using TSend = std::function<void(const TEventData& Message)>;
    // Sends a message that fell due SongNsAgo of song time before the bar's point reached.
    using TSendDue = std::function<void(const TEventData& Message, int64_t SongNsAgo)>;

    // No bar: never running.
    TCountIn() = default;
    TCountIn(int Beats, int64_t BeatNs);
    // The bar that leads into Song.
    static TCountIn ForSong(const TMidiData& Song);

    int64_t LengthNs() const { return FBeats * FBeatNs; }
    // The bar has not yet run to its end.
    bool Running() const { return FElapsedNs < LengthNs(); }

    // Runs the bar on by SongNs, sending the clicks that fall due, each with how long
    // ago it did; returns the song time beyond the bar's end, which belongs to the song.
    int64_t Advance(int64_t SongNs, const TSendDue& Send);
    // Runs the bar on by SongNs without a click, as a seek or a stall passes it:
    // a click sounding is released. Returns the song time beyond the bar's end.
    int64_t Skip(int64_t SongNs, const TSend& Send);
    // Releases a click sounding, as playback pausing does; the bar goes on later.
    void Release(const TSend& Send);
    // Song time until the next click, or when none is left until the bar's end
    // and then AfterBar more (NoEvent stays NoEvent).
    int64_t NsToNext(int64_t AfterBar) const;

private:
    // Two messages a beat: the click, and its release half a beat later.
    int MessageCount() const { return 2 * FBeats; }
    int64_t MessageTime(int Index) const { return Index / 2 * FBeatNs + Index % 2 * (FBeatNs / 2); }
    TEventData Message(int Index) const;
    void Out(const TSend& Send, int Index) const;

    int FBeats = 0;
    int64_t FBeatNs = 0;
    int64_t FElapsedNs = 0;
    int FSent = 0;         // messages sent, or passed by
    bool FSounding = false; // a click is out without its release
};
