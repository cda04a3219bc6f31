// The renderer's own FluidSynth synthesizer: the sound font loaded (checked as
// the built-in synthesizer's is), nothing threaded or random, so that a song
// renders to the same samples every time; rendered exactly as many frames as
// asked, on the caller's thread. Output ports play on it through devices it makes.
#pragma once

#include "platform/MidiDeviceLayer.h"
#include "platform/SoundFontLoad.h"
#include "platform/SynthEffects.h"

#include <atomic>
#include <memory>
#include <string>

class TRenderSynth {
public:
    // Loads SoundFont (empty: the default one) for SampleRate, with Effects; Cancelled, set by
    // another thread, ends the load. Raises ERender when the synthesizer or the
    // sound font cannot be had, or the load was cancelled.
    TRenderSynth(const std::string& SoundFont, const TSynthEffects& Effects, int SampleRate, const std::atomic<bool>& Cancelled);
    TRenderSynth(const TRenderSynth&) = delete;
    TRenderSynth& operator=(const TRenderSynth&) = delete;

    // A device playing on this synthesizer, for an output port; it must not outlive
    // the synthesizer. What it is sent takes effect at the next frame rendered.
    std::unique_ptr<TMidiOutputDevice> NewDevice();

    // The next Frames stereo frames, interleaved left and right, into Out.
    void Render(int Frames, float* Out);
    // Some voice still sounds.
    bool Sounding() const;

private:
    TLoadedSoundFont FLoaded;
};
