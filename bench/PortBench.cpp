// Cost of one SendEvent through the virtual port and the channel split to a
// loopback device, with the split passing messages straight on and with it
// transposing, and of opening and closing a port.
#include "ChannelSplit.h"
#include "cmpMidiOutput.h"
#include "platform/MidiDevices.h"
#include "platform/MidiDevicesLoopback.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// Note On and Note Off pairs over every key, sent by a track's port to the virtual
// port, whose callback is the split; every channel goes to Port A, transposed by Semitones.
void SendNotes(benchmark::State& State, int Semitones)
{
    ::setenv("BIVOXA_MIDI_API", "loopback", 1);
    TLoopbackMidiDevices& Devices = *LoopbackMidiDevices();
    Devices.SetDevices({"Synth"}, {});
    TMidiOutputPort PortA(nullptr), PortB(nullptr), Track(nullptr);
    PortA.SetPortId(0);
    PortA.SetActive(true);
    Track.SetPortId(VirtualPortId);
    Track.SetActive(true);
    TChannelSplit Split{&PortA, &PortB};
    Split.SetTranspose(Semitones);
    VirtualMIDIPort.OnShortMessage = [&Split](int32_t, const TEventData& Data) { Split.RouteShortMessage(Data); };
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

void BM_SendEventThroughVirtualPort(benchmark::State& State) { SendNotes(State, 0); }

// Keys 126 and 127 fall off the keyboard and are dropped.
void BM_SendEventThroughVirtualPortTransposed(benchmark::State& State) { SendNotes(State, 2); }

BENCHMARK(BM_SendEventThroughVirtualPort);
BENCHMARK(BM_SendEventThroughVirtualPortTransposed);

// A port opened and closed again on a device, as settings applied and the program's close do;
// with nothing lent to the device the close does not wait.
void BM_OpenAndCloseOutputPort(benchmark::State& State)
{
    ::setenv("BIVOXA_MIDI_API", "loopback", 1);
    LoopbackMidiDevices()->SetDevices({"Synth"}, {});
    for (auto _ : State) {
        TMidiOutputPort Port(nullptr);
        Port.SetPortId(0);
        Port.SetActive(true);
    }
}

BENCHMARK(BM_OpenAndCloseOutputPort)->Unit(benchmark::kMicrosecond);

} // namespace
