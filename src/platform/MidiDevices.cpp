/*
 * Holds the process's single MIDI device layer behind one mutex, building it on first access from
 * environment variables and deleting it only in ShutdownMidiDevices; a later access after shutdown
 * builds a fresh layer.
 */
#include "MidiDevices.h"

#include "MidiDevicesLoopback.h"
#include "MidiDevicesRtMidi.h"
#include "SynthOutput.h"

#include <cstdlib>
#include <mutex>
#include <string>

namespace {

std::mutex LayerLock;
TMidiDeviceLayer* Layer = nullptr; // lives until ShutdownMidiDevices, so devices may close at exit
TLoopbackMidiDevices* Loopback = nullptr; // the loopback layer inside Layer, if that is the backend

std::unique_ptr<TMidiDeviceLayer> CreateChosenLayer()
{
    const char* Chosen = std::getenv("BIVOXA_MIDI_API");
    const std::string Api = Chosen != nullptr ? Chosen : "";
    // Every value but "loopback", unset included, picks RtMidi, and only "jack" asks it to prefer
    // JACK.
    if (Api != "loopback")
        return WithBuiltInSynth(CreateRtMidiDevices(Api == "jack"));
    auto Created = std::make_unique<TLoopbackMidiDevices>();
    // Taken before WithBuiltInSynth may take ownership, so LoopbackMidiDevices still reaches the
    // loopback layer underneath.
    Loopback = Created.get();
    const char* Synth = std::getenv("BIVOXA_LOOPBACK_SYNTH");
    if (Synth != nullptr && std::string(Synth) == "1")
        return WithBuiltInSynth(std::move(Created));
    return Created;
}

// The caller must hold LayerLock; release hands ownership to the raw Layer pointer.
TMidiDeviceLayer& LockedLayer()
{
    if (Layer == nullptr)
        Layer = CreateChosenLayer().release();
    return *Layer;
}

} // namespace

TMidiDeviceLayer& MidiDevices()
{
    std::lock_guard<std::mutex> Guard(LayerLock);
    return LockedLayer();
}

void ShutdownMidiDevices()
{
    std::lock_guard<std::mutex> Guard(LayerLock);
    delete Layer;
    Layer = nullptr;
    Loopback = nullptr;
}

TLoopbackMidiDevices* LoopbackMidiDevices()
{
    std::lock_guard<std::mutex> Guard(LayerLock);
    LockedLayer();
    return Loopback;
}
