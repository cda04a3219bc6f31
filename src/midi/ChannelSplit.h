// The channel split: every short message of the song and of live MIDI In goes
// to Port A or Port B by its channel and the channel mask (a set bit: Port A);
// system-exclusive data goes to Port A. On the way the split transposes, drops
// the Note Ons of muted channels and notes which channels played.
// Routing runs on the sequencer's timer thread, the input thread and the main
// thread at once: it takes no lock of its own and allocates nothing, and its
// state is atomic.
#pragma once

#include "Transposer.h"
#include "unitMidiGlobals.h"

#include <atomic>
#include <cstdint>

class TMidiOutputPort;

class TChannelSplit {
public:
    // The ports outlive the split; both may be one device, or have none open.
    TChannelSplit(TMidiOutputPort* PortA, TMidiOutputPort* PortB);

    uint16_t ChannelMask() const { return FChannelMask.load(); }
    void SetChannelMask(uint16_t Mask) { FChannelMask.store(Mask); }
    TMidiOutputPort* PortOf(TChannel Channel) const;

    // A muted channel's sounding notes end and its Note Ons are dropped; its
    // other messages still pass, so that its controllers stay right.
    uint16_t MutedChannels() const { return FMuted.load(std::memory_order_relaxed); }
    void SetChannelMuted(TChannel Channel, bool Muted);
    // The channels that had a Note On since the last call, one bit each.
    uint16_t TakeChannelActivity() { return FActivity.exchange(0, std::memory_order_relaxed); }

    // Sounding notes keep the key they went out with until their Note Off.
    int Transpose() const { return FTransposer.Semitones(); }
    void SetTranspose(int Semitones) { FTransposer.SetSemitones(Semitones); }

    void RouteShortMessage(const TEventData& Data);
    void RouteSysex(const uint8_t* Data, int32_t Length);
    // Silences both ports: every note they hold, and the channel mode resets on all channels.
    void Panic();

private:
    TMidiOutputPort* FPortA;
    TMidiOutputPort* FPortB;
    std::atomic<uint16_t> FChannelMask{0xFFFF};
    std::atomic<uint16_t> FMuted{0};
    std::atomic<uint16_t> FActivity{0};
    TTransposer FTransposer;
};
