// The built-in synthesizer's rendering for an audio driver's callback, which
// stops while nothing sounds: once no voice plays and the reverb's and chorus's
// tails have died away, each period is handed back as silence without FluidSynth
// computing it, so that an open synthesizer costs next to nothing while paused
// or idle. Any message to the synthesizer stirs it into rendering again.
#pragma once

#include <fluidsynth.h>

#include <atomic>

class TQuietRender {
public:
    explicit TQuietRender(fluid_synth_t* Synth) : FSynth(Synth) {}

    // Renders Frames frames into the Outputs buffers (mixed with the effects), or
    // fills them with silence while the synthesizer is quiet. Audio thread only.
    void Render(int Frames, int Outputs, float* Out[]);
    // Something was sent to the synthesizer: render again from the next period.
    void Stir() { FStirred.store(true, std::memory_order_release); }
    // Whether the last period was silence handed back without rendering.
    bool Resting() const { return FResting.load(std::memory_order_relaxed); }

    // FluidSynth's callback of new_fluid_audio_driver2; Data is the TQuietRender.
    static int Callback(void* Data, int Frames, int EffectOutputs, float* Effects[], int Outputs, float* Out[]);

private:
    fluid_synth_t* FSynth;
    std::atomic<bool> FStirred{true};
    std::atomic<bool> FResting{false};
    int FQuietFrames = 0; // frames rendered in a row with no voice and nothing audible
};
