// What each channel is doing, as its messages leave the channel split: the keys
// sounding (the key a note went out with, after the transposition), the loudest
// Note On since the last look, and the program with the bank it was chosen in.
// The split writes on the timer, input and main threads at once; the channels
// window reads every 40 ms on the main thread. Everything is atomic: no lock,
// no allocation and no Qt event per note.
#pragma once

#include "unitMidiGlobals.h"

#include <atomic>
#include <bitset>
#include <cstdint>

// The program last chosen on a channel, with the bank select (CC0, CC32) in
// force when it was chosen.
struct TInstrument {
    bool Chosen = false; // no program change has left on the channel yet
    uint8_t Program = 0;
    uint8_t BankMsb = 0;
    uint8_t BankLsb = 0;

    bool operator==(const TInstrument&) const = default;
};

using TKeySet = std::bitset<128>;

class TChannelWatch {
public:
    // A message that left for one port at least.
    void Passed(const TEventData& Sent);
    // The channel's notes were ended at its ports (a mute, a solo).
    void ChannelSilenced(TChannel Channel);
    // Every note was ended (Stop, Pause, a seek, Panic).
    void AllSilenced();

    TKeySet Keys(TChannel Channel) const;
    // The loudest Note On velocity since the last call, 0 for none.
    uint8_t TakeVelocity(TChannel Channel);
    TInstrument Instrument(TChannel Channel) const;

private:
    void Strike(TChannel Channel, int Key);
    void Release(TChannel Channel, int Key);
    void ControllerPassed(TChannel Channel, uint8_t Controller, uint8_t Value);

    std::atomic<uint64_t> FKeys[16][2] = {};
    std::atomic<uint8_t> FVelocity[16] = {};
    std::atomic<uint16_t> FBank[16] = {};       // MSB in the high byte, LSB in the low
    std::atomic<uint32_t> FInstrument[16] = {}; // packed TInstrument, 0: none chosen
};
