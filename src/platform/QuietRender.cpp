#include "QuietRender.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Below a 16-bit sample's last bit: nothing audible is left of a tail this quiet.
constexpr float InaudibleLevel = 1.0F / 65536;
// How long the output must stay inaudible, with no voice, before rendering stops:
// a reverb's tail may pass through a quiet moment on its way down.
constexpr int QuietFramesToRest = 9600; // 0.2 s at 48 kHz

float Peak(int Frames, int Outputs, float* Out[])
{
    float Loudest = 0;
    for (int Output = 0; Output < Outputs; ++Output)
        for (int Frame = 0; Frame < Frames; ++Frame)
            Loudest = std::max(Loudest, std::fabs(Out[Output][Frame]));
    return Loudest;
}

} // namespace

void TQuietRender::Render(int Frames, int Outputs, float* Out[])
{
    // fluid_synth_process adds to what the buffers hold.
    for (int Output = 0; Output < Outputs; ++Output)
        std::memset(Out[Output], 0, sizeof(float) * static_cast<size_t>(Frames));
    if (FStirred.exchange(false, std::memory_order_acquire))
        FQuietFrames = 0;
    const bool Rest = FQuietFrames >= QuietFramesToRest;
    FResting.store(Rest, std::memory_order_relaxed);
    if (Rest)
        return;
    fluid_synth_process(FSynth, Frames, 0, nullptr, Outputs, Out);
    const bool Quiet = Peak(Frames, Outputs, Out) < InaudibleLevel && fluid_synth_get_active_voice_count(FSynth) == 0;
    FQuietFrames = Quiet ? FQuietFrames + Frames : 0;
}

// The effects go into the outputs: a driver's effect buffers, should it have any, stay silent.
int TQuietRender::Callback(void* Data, int Frames, int EffectOutputs, float* Effects[], int Outputs, float* Out[])
{
    for (int Output = 0; Output < EffectOutputs; ++Output)
        std::memset(Effects[Output], 0, sizeof(float) * static_cast<size_t>(Frames));
    static_cast<TQuietRender*>(Data)->Render(Frames, Outputs, Out);
    return FLUID_OK;
}
