// The channel split: every short message of the song and of live MIDI In goes
// to the ports its channel's entry of the matrix names (one or more of up to
// eight, Port A to Port H; with Port A and Port B alone this is the channel mask,
// a set bit: Port A). A song whose tracks name their ports plays each track on
// its own port instead, by the route its messages come with from the virtual
// port. System-exclusive data goes to Port A, or to the port of the song's track
// that sent it. On the way the split transposes, scales each channel's volume
// (controller 7), drops the Note Ons of muted channels and of those a solo leaves
// out, notes which channels played on which port, and tells its watch what left.
// Routing runs on the sequencer's timer thread, the input thread and the main
// thread at once: it takes no lock of its own and allocates nothing, and its
// state is atomic.
#pragma once

#include "ChannelWatch.h"
#include "Transposer.h"
#include "unitMidiGlobals.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>

class TMidiOutputPort;

// The split's ports: Port A is 0, Port B 1, ... Port H 7.
constexpr int MaxOutputPorts = 8;
// A set of ports, one bit each (bit 0: Port A).
using TPortSet = uint8_t;
constexpr TPortSet PortBit(int Port) { return static_cast<TPortSet>(1u << Port); }
// Each channel's ports, channel 1 first.
using TChannelPorts = std::array<TPortSet, 16>;

// The matrix of a channel mask: a set bit sends its channel to Port A, a clear one to Port B.
TChannelPorts ChannelPortsOfMask(uint16_t Mask);
// The channels that go to Port A (among other ports or alone), one bit each.
uint16_t PortAChannels(const TChannelPorts& Matrix);
// The matrix says no more than a channel mask: each channel goes to Port A or to Port B alone.
bool IsChannelMask(const TChannelPorts& Matrix);
// The ports the matrix sends some channel to.
TPortSet PortsOfMatrix(const TChannelPorts& Matrix);
// The matrix with only the first PortCount ports: a channel left without a port goes to Port A.
TChannelPorts LimitedToPorts(const TChannelPorts& Matrix, int PortCount);

class TChannelSplit {
public:
    // Port A, Port B and up to six more, in order; the ports outlive the split.
    // Several may be one device, or have none open. Port A and Port B are in
    // use at first; no port beyond those given ever is.
    TChannelSplit(std::initializer_list<TMidiOutputPort*> Ports);

    // How many of the ports are in use (2 up to those given): the settings' ports. A
    // channel sent to a port beyond them, and a song's port number beyond
    // them, goes to Port A.
    int PortCount() const { return FPortCount.load(std::memory_order_relaxed); }
    void SetPortCount(int Count);

    // The matrix in effect: only ports in use, at least one for each channel.
    TChannelPorts ChannelPorts() const;
    TPortSet PortsOf(TChannel Channel) const { return FChannelPorts[Channel & 0x0F].load(std::memory_order_relaxed); }
    // Entries without a port, or naming only ports not in use, send their
    // channel to Port A; the matrix chosen is kept, and a later port count
    // limits it anew. Set, like the port count, on one thread at a time.
    void SetChannelPorts(const TChannelPorts& Matrix);
    // The A/B view of the matrix: the channels that go to Port A.
    uint16_t ChannelMask() const { return PortAChannels(ChannelPorts()); }
    void SetChannelMask(uint16_t Mask) { SetChannelPorts(ChannelPortsOfMask(Mask)); }

    // Each channel may be muted on every port or on one: a muted channel's
    // sounding notes end there and its Note Ons are dropped; its other messages
    // still pass, so that its controllers stay right.
    void SetChannelMuted(TChannel Channel, bool Muted);
    void SetChannelMuted(int Port, TChannel Channel, bool Muted);
    // The channels muted on Port, one bit each.
    uint16_t MutedChannels(int Port) const;
    // The channels muted on some port.
    uint16_t MutedChannels() const;

    // Soloed channels: while one is, every channel not soloed is silent as a muted
    // one is (its notes end, its Note Ons are dropped) on top of the mutes.
    void SetChannelSoloed(TChannel Channel, bool Soloed);
    uint16_t SoloedChannels() const { return FSoloed.load(std::memory_order_relaxed); }
    // The channels silent on Port: muted there, or left out by a solo.
    uint16_t SilencedChannels(int Port) const;

    // Each channel's volume in percent (0 to MaxVolumePercent, at first 100):
    // the controller 7 values that leave scaled by it. A change sends each port
    // of the channel the value last sent there, scaled anew: the song's or live
    // input's, or while a song is loaded and none was sent, a device's default.
    static constexpr int MaxVolumePercent = 127, FullVolumePercent = 100;
    int ChannelVolume(TChannel Channel) const { return FVolume[Channel & 0x0F].load(std::memory_order_relaxed); }
    void SetChannelVolume(TChannel Channel, int Percent);

    // The channels that had a Note On on each port since the last call, one bit
    // each: a layered channel on each of its ports, a muted one as well.
    std::array<uint16_t, MaxOutputPorts> TakePortActivity();
    // The same for all ports together.
    uint16_t TakeChannelActivity();
    // What runs, once and on the sending thread, at the first Note On after
    // ArmActivityWake, so that a watcher may stop polling while nothing plays. Set
    // before anything is sent; an empty one disarms it for good.
    void SetActivityWake(std::function<void()> Wake);
    // False, arming nothing, when a Note On already waits to be taken.
    bool ArmActivityWake();

    // Sounding notes keep the key they went out with until their Note Off.
    int Transpose() const { return FTransposer.Semitones(); }
    void SetTranspose(int Semitones) { FTransposer.SetSemitones(Semitones); }

    // What the virtual port's route says of a song's message: MatrixRoute (the
    // channel's ports) or the number a song's port event named, 0 for Port A.
    static constexpr int32_t MatrixRoute = -1;
    // Through the matrix: the song's tracks that name no port, and live MIDI In.
    void RouteShortMessage(const TEventData& Data) { RouteToPorts(PortsOf(Data.Status & 0x0F), Data); }
    void RouteShortMessage(int32_t Route, const TEventData& Data)
    {
        RouteToPorts(Route == MatrixRoute ? PortsOf(Data.Status & 0x0F) : PortBit(PortOfSongPort(Route)), Data);
    }
    // To every port of the channel's as it is, past the mutes and the transposition:
    // a count-in's click, that a muted drum part still hears.
    void SendToChannelPorts(const TEventData& Data);
    // To Port A; a song port's to that port.
    void RouteSysex(const uint8_t* Data, int32_t Length) { RouteSysex(MatrixRoute, Data, Length); }
    void RouteSysex(int32_t Route, const uint8_t* Data, int32_t Length);
    // The port a song's port number plays on: itself when in use, else Port A.
    int PortOfSongPort(int32_t Number) const { return Number >= 0 && Number < PortCount() ? Number : 0; }
    // The song playing names its tracks' ports: a mute reaches every port in use.
    bool SongPorts() const { return FSongPorts.load(std::memory_order_relaxed); }
    void SetSongPorts(bool Value) { FSongPorts.store(Value, std::memory_order_relaxed); }
    // Silences every port given: every note it holds, and the channel mode resets on all channels.
    void Panic();
    // A song was loaded: each channel's ports start from a device's default
    // volume, sent already scaled where a channel's volume is not 100 %.
    void StartSong();
    // A song was unloaded: every port given ends its notes and puts its
    // controllers back to a device's defaults; the volumes sent are forgotten, so
    // that no scaled value outlives the song.
    void EndSong();

    // What each channel is doing, as its messages leave.
    const TChannelWatch& Watch() const { return FWatch; }
    TChannelWatch& Watch() { return FWatch; }

private:
    void RouteToPorts(TPortSet Ports, const TEventData& Data);
    // The ports that may hold notes of Channel: its matrix ports, and every port
    // in use while a song names its own.
    TPortSet PortsHolding(TChannel Channel) const;
    TPortSet PortsInUse() const { return static_cast<TPortSet>((1u << PortCount()) - 1); }
    uint16_t SoloSilenced() const;
    // Ends the channel's notes on Port; the watch forgets its keys once it is silent everywhere.
    void SilenceOn(int Port, TChannel Channel);
    void ForgetSilencedKeys(TChannel Channel);
    // Remembers the controller 7 value sent to Port and gives it scaled.
    uint8_t ScaledVolume(int Port, TChannel Channel, uint8_t Value);
    void SendVolume(int Port, TChannel Channel);

    std::array<TMidiOutputPort*, MaxOutputPorts> FPorts{};
    int FGiven = 0;
    std::atomic<int> FPortCount{2};
    TChannelPorts FChosen = ChannelPortsOfMask(0xFFFF);
    std::atomic<TPortSet> FChannelPorts[16];
    std::atomic<uint16_t> FMuted[MaxOutputPorts] = {};
    std::atomic<uint16_t> FActivity[MaxOutputPorts] = {};
    std::function<void()> FActivityWake;
    std::atomic<bool> FWakeArmed{false};
    std::atomic<bool> FSongPorts{false};
    std::atomic<uint16_t> FSoloed{0};
    std::atomic<uint8_t> FVolume[16];
    // The controller 7 value last sent to each port on each channel, before scaling; NoVolume: none.
    static constexpr int8_t NoVolume = -1;
    std::atomic<int8_t> FSentVolume[MaxOutputPorts][16];
    TTransposer FTransposer;
    TChannelWatch FWatch;
};
