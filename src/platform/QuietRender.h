// The built-in synthesizer's rendering for an audio driver's callback.
//
// Messages handed with a due time wait in a lock-free ring until the audio thread
// takes them; it renders in FluidSynth's own 64-frame blocks and plays each message
// just before the block that holds its due sample, so that a note lands on its block
// however early, or how jittered, its hand-over was. The audio clock is mapped to the
// monotonic clock at each callback: the moment of the callback, smoothed along the
// frames counted, plus the driver's latency as a constant. A message already late
// plays on the first block.
//
// It rests while nothing sounds: once no voice plays and the reverb's and chorus's
// tails have died away, each period is handed back as silence without FluidSynth
// computing it. Any message to the synthesizer stirs it into rendering again.
#pragma once

#include "MessageRing.h"

#include <fluidsynth.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class TQuietRender {
public:
    // Plays a short message on the synthesizer, on the audio thread.
    using TPlayer = std::function<void(uint32_t Message)>;

    // LatencyNs: how long after its callback a frame is heard.
    TQuietRender(fluid_synth_t* Synth, int SampleRate, int64_t LatencyNs);

    // Set before the first message is queued.
    void SetPlayer(TPlayer Player) { FPlayer = std::move(Player); }
    // Plays Message at DueNs (monotonic; a time past or 0: on the next block). False
    // when the ring is full. Any thread; never blocks.
    bool Queue(uint32_t Message, int64_t DueNs);
    // Plays Message on the next block, after every message queued before it that is
    // due by now (so that a Note Off sent at once never overtakes its Note On).
    bool QueueNow(uint32_t Message);
    // Drops the Note Ons on Channels queued before this call and due after NowNs.
    void Withdraw(uint16_t Channels, int64_t NowNs);
    // Something was sent to the synthesizer directly: render again from the next period.
    void Stir() { FStirred.store(true, std::memory_order_release); }
    // Whether the last period was silence handed back without rendering.
    bool Resting() const { return FResting.load(std::memory_order_relaxed); }
    // How far ahead of its due time a message must be queued to land on its block:
    // the latency, the longest period seen and a margin for the sender's wake-up.
    int64_t LeadNs() const;

    // Renders Frames frames into the Outputs buffers (mixed with the effects), or
    // fills them with silence while the synthesizer is quiet; NowNs is the moment
    // of the callback. Audio thread only.
    void Render(int Frames, int Outputs, float* Out[], int64_t NowNs);

    // FluidSynth's callback of new_fluid_audio_driver2; Data is the TQuietRender.
    static int Callback(void* Data, int Frames, int EffectOutputs, float* Effects[], int Outputs, float* Out[]);

private:
    void TakeQueued();
    void Withdrawn(const TTimedEntry& Withdrawal);
    void Pend(const TTimedEntry& Entry);
    int64_t FirstFrameNs(int64_t NowNs, int Frames);
    void PlayDueBefore(int64_t FirstFrameNs, int64_t EndFrame);
    int FramesToNextMessage(int64_t FirstNs, int Done, int Frames) const;
    void RenderBlocks(int Frames, int Outputs, float* Out[], int64_t FirstNs);

    fluid_synth_t* FSynth;
    const int FSampleRate;
    const int64_t FLatencyNs;
    TPlayer FPlayer;
    TMessageRing FRing;
    std::atomic<bool> FStirred{true};
    std::atomic<bool> FResting{false};
    std::atomic<int> FLongestPeriod{0};
    // The audio thread's own:
    std::vector<TTimedEntry> FPending; // in order of due time, then of hand-over; never grows past its reserve
    int64_t FNextFirstNs = 0;         // the estimated moment of the next callback's first frame, 0 before the first
    int FBlockLeft = 0;               // frames of FluidSynth's current block not yet handed out
    int FQuietFrames = 0;             // frames rendered in a row with no voice and nothing audible
};
