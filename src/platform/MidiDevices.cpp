#include "MidiDevices.h"

#include "MidiDevicesLoopback.h"
#include "SynthOutput.h"

#include <cstdlib>
#include <mutex>
#include <string>

namespace {

std::mutex LayerLock;
TMidiDeviceLayer* Layer = nullptr; // lives until ShutdownMidiDevices, so devices may close at exit

std::unique_ptr<TMidiDeviceLayer> CreateChosenLayer()
{
    const char* Chosen = std::getenv("BIVOXA_MIDI_API");
    const std::string Api = Chosen != nullptr ? Chosen : "";
    if (Api != "loopback")
        return WithBuiltInSynth(CreateRtMidiDevices(Api == "jack"));
    auto Loopback = std::make_unique<TLoopbackMidiDevices>();
    const char* Synth = std::getenv("BIVOXA_LOOPBACK_SYNTH");
    if (Synth != nullptr && std::string(Synth) == "1")
        return WithBuiltInSynth(std::move(Loopback));
    return Loopback;
}

} // namespace

TMidiDeviceLayer& MidiDevices()
{
    std::lock_guard<std::mutex> Guard(LayerLock);
    if (Layer == nullptr)
        Layer = CreateChosenLayer().release();
    return *Layer;
}

void ShutdownMidiDevices()
{
    std::lock_guard<std::mutex> Guard(LayerLock);
    delete Layer;
    Layer = nullptr;
}
