// The split's transposition: Note On, Note Off and polyphonic key pressure of
// every channel but the drums' (channel 10) are moved by a number of semitones.
// Each key remembers the shift its sounding notes went out with, so that their
// Note Off and pressure reach the key that sounds, even after the shift changed.
// Runs on the timer, input and main threads at once; it takes no lock.
#pragma once

#include "unitMidiGlobals.h"

#include <atomic>
#include <cstdint>

class TTransposer {
public:
    static constexpr int MinSemitones = -12, MaxSemitones = 12;
    static constexpr TChannel DrumChannel = 9;

    // What the split sends for one message.
    struct TOutcome {
        bool Send = true;    // false: the shifted key is off the keyboard
        int StaleKey = -1;   // a Note On struck a key still sounding under another
        int StaleCount = 0;  // shift: that key owes this many Note Offs first
    };

    int Semitones() const { return FSemitones.load(std::memory_order_relaxed); }
    // Clamped to MinSemitones..MaxSemitones; sounding notes keep their keys.
    void SetSemitones(int Value);

    // Moves Message's key in place. The keys count Note Ons and Note Offs as
    // they pass, also when a port ended the notes itself (stop, mute, panic):
    // the pairs stay right for the notes still to be released.
    TOutcome Apply(TEventData& Message);

private:
    // Per key: the count of sounding notes in the high byte, their shift in the low.
    using TKeyState = uint16_t;
    static int ShiftOf(TKeyState State) { return static_cast<int8_t>(State & 0xFF); }
    static int CountOf(TKeyState State) { return State >> 8; }
    static TKeyState MakeState(int Count, int Shift)
    {
        return static_cast<TKeyState>(Count << 8 | static_cast<uint8_t>(Shift));
    }
    static bool OnKeyboard(int Key) { return Key >= 0 && Key <= 127; }
    static TKeyState Strike(std::atomic<TKeyState>& Key, int Shift);
    static int Release(std::atomic<TKeyState>& Key, int Shift);

    std::atomic<int> FSemitones{0};
    std::atomic<TKeyState> FKeys[16][128] = {};
};
