#include "FluidMessages.h"

#include "SystemResets.h"

#include <fluidsynth.h>

#include <utility>

namespace {

// Where FluidSynth's reset leaves a channel other than the output ports' books
// take a device to start: volume 100 and no reverb send there, 90 and 40 in the
// books. The books restore their values after a song, so without these the first
// song after an open or a reset would play louder and drier than the next one.
constexpr std::pair<int, int> BookControllerValues[] = {{7, 90}, {91, 40}};

} // namespace

void PlayFluidMessage(fluid_synth_t* Synth, uint32_t Message)
{
    const int Status = Message & 0xFF, Channel = Status & 0x0F;
    const int Data1 = (Message >> 8) & 0x7F, Data2 = (Message >> 16) & 0x7F;
    switch (Status & 0xF0) {
    case 0x80: fluid_synth_noteoff(Synth, Channel, Data1); break;
    case 0x90: fluid_synth_noteon(Synth, Channel, Data1, Data2); break; // velocity 0 is a Note Off there too
    case 0xA0: fluid_synth_key_pressure(Synth, Channel, Data1, Data2); break;
    case 0xB0: fluid_synth_cc(Synth, Channel, Data1, Data2); break;
    case 0xC0: fluid_synth_program_change(Synth, Channel, Data1); break;
    case 0xD0: fluid_synth_channel_pressure(Synth, Channel, Data1); break;
    case 0xE0: fluid_synth_pitch_bend(Synth, Channel, Data1 | Data2 << 7); break;
    default:
        if (Status == 0xFF)
            ResetFluidSynth(Synth);
        break; // timing and song position mean nothing to a synthesizer
    }
}

bool SplitSysex(const uint8_t* Bytes, uint32_t Count, std::vector<std::vector<uint8_t>>& Bodies)
{
    for (uint32_t Start = 0; Start < Count;) {
        uint32_t End = Start + 1;
        while (End < Count && Bytes[End] != 0xF7)
            ++End;
        if (Bytes[Start] != 0xF0 || End == Count)
            return false;
        Bodies.emplace_back(Bytes + Start + 1, Bytes + End);
        Start = End + 1;
    }
    return !Bodies.empty();
}

// FluidSynth resets itself on GM System On only; GS and XG songs begin with resets of their own.
void PlayFluidSysex(fluid_synth_t* Synth, const std::vector<uint8_t>& Body)
{
    const auto Length = static_cast<uint32_t>(Body.size());
    if (IsGsOrXgReset(Body.data(), Length)) {
        ResetFluidSynth(Synth);
        return;
    }
    fluid_synth_sysex(Synth, reinterpret_cast<const char*>(Body.data()), static_cast<int>(Length), nullptr, nullptr,
        nullptr, 0);
    if (IsGmSystemOn(Body.data(), Length))
        SetBookControllers(Synth);
}

void ResetFluidSynth(fluid_synth_t* Synth)
{
    fluid_synth_system_reset(Synth);
    SetBookControllers(Synth);
}

// Voices still sounding are cut first, as a reset on hardware does: set anew,
// the volume would bring back notes that a volume of 0 kept silent.
void SetBookControllers(fluid_synth_t* Synth)
{
    fluid_synth_all_sounds_off(Synth, -1);
    for (int Channel = 0; Channel < fluid_synth_count_midi_channels(Synth); ++Channel)
        for (const auto& [Controller, Value] : BookControllerValues)
            fluid_synth_cc(Synth, Channel, Controller, Value);
}
