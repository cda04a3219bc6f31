// Cost of one SendEvent through the virtual port and the channel split to a
// loopback device, with the split passing messages straight on and with it
// transposing, through a matrix of four ports and layered on two, and of
// opening and closing a port.
#include "ChannelSplit.h"
#include "cmpMidiOutput.h"
#include "platform/MidiDevices.h"
#include "platform/MidiDevicesLoopback.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// Note On and Note Off pairs over every key of channel 1, sent by a track's port
// to the virtual port, whose callback is the split over four ports on four
// devices; channel 1 goes to the ports of Ports, transposed by Semitones.
void SendNotes(benchmark::State& State, int Semitones, TPortSet Ports, int PortCount)
{
    ::setenv("BIVOXA_MIDI_API", "loopback", 1);
    TLoopbackMidiDevices& Devices = *LoopbackMidiDevices();
    Devices.SetDevices({"Synth A", "Synth B", "Synth C", "Synth D"}, {});
    TMidiOutputPort PortA(nullptr), PortB(nullptr), PortC(nullptr), PortD(nullptr), Track(nullptr);
    int32_t Id = 0;
    for (TMidiOutputPort* Port : {&PortA, &PortB, &PortC, &PortD}) {
        Port->SetPortId(Id++);
        Port->SetActive(true);
    }
    Track.SetPortId(VirtualPortId);
    Track.SetActive(true);
    TChannelSplit Split{&PortA, &PortB, &PortC, &PortD};
    Split.SetPortCount(PortCount);
    TChannelPorts Matrix = ChannelPortsOfMask(0xFFFF);
    Matrix[0] = Ports;
    Split.SetChannelPorts(Matrix);
    Split.SetTranspose(Semitones);
    VirtualMIDIPort.OnShortMessage = [&Split](int32_t Route, const TEventData& Data) { Split.RouteShortMessage(Route, Data); };
    int64_t Sent = 0;
    for (auto _ : State) {
        const uint8_t Note = static_cast<uint8_t>(Sent & 0x7F);
        Track.SendEvent(MakeShortEvent(0x90, Note, 100));
        Track.SendEvent(MakeShortEvent(0x80, Note, 0));
        Sent += 2;
        if ((Sent & 0xFFFF) == 0) {
            State.PauseTiming();
            Devices.ClearRecords();
            State.ResumeTiming();
        }
    }
    State.SetItemsProcessed(Sent);
    VirtualMIDIPort.OnShortMessage = nullptr;
}

// Port A and Port B, channel 1 on Port A: the split as two ports have it.
void BM_SendEventThroughVirtualPort(benchmark::State& State) { SendNotes(State, 0, PortBit(0), 2); }

// Keys 126 and 127 fall off the keyboard and are dropped.
void BM_SendEventThroughVirtualPortTransposed(benchmark::State& State) { SendNotes(State, 2, PortBit(0), 2); }

// Four ports in use, channel 1 on Port D alone: one message to one port, as above.
void BM_SendEventThroughFourPortMatrix(benchmark::State& State) { SendNotes(State, 0, PortBit(3), 4); }

// Channel 1 layered on Port A and Port C: each message goes out twice.
void BM_SendEventLayeredOnTwoPorts(benchmark::State& State) { SendNotes(State, 0, PortBit(0) | PortBit(2), 4); }

BENCHMARK(BM_SendEventThroughVirtualPort);
BENCHMARK(BM_SendEventThroughVirtualPortTransposed);
BENCHMARK(BM_SendEventThroughFourPortMatrix);
BENCHMARK(BM_SendEventLayeredOnTwoPorts);

// A port opened and closed again on a device, as settings applied and the program's close do;
// with nothing lent to the device the close does not wait.
void BM_OpenAndCloseOutputPort(benchmark::State& State)
{
    ::setenv("BIVOXA_MIDI_API", "loopback", 1);
    LoopbackMidiDevices()->SetDevices({"Synth A"}, {});
    for (auto _ : State) {
        TMidiOutputPort Port(nullptr);
        Port.SetPortId(0);
        Port.SetActive(true);
    }
}

BENCHMARK(BM_OpenAndCloseOutputPort)->Unit(benchmark::kMicrosecond);

} // namespace
