// An audio output of the synthesizer whose audio thread renders through a
// TQuietRender: every message goes through the render's ring, so that those sent
// at once keep their order with those handed ahead, and lands on the block of its
// due sample. A message that finds the ring full plays at once.
#pragma once

#include "QuietRender.h"
#include "SynthAudioOutput.h"

#include <memory>

class TQueuedSynthAudio : public TSynthAudio {
public:
    explicit TQueuedSynthAudio(std::unique_ptr<TQuietRender> Render) : FRender(std::move(Render)) {}

    void SetPlayer(std::function<void(uint32_t Message)> Player) override;
    // Runs Action at once and has the render take up rendering again.
    void Now(std::function<void()> Action) override;
    void Play(uint32_t Message) override;
    void PlayAt(uint32_t Message, int64_t DueNs) override;
    void WithdrawAhead(uint16_t Channels, int64_t NowNs) override;
    int64_t LeadNs() const override { return FRender->LeadNs(); }

protected:
    TQuietRender& Render() const { return *FRender; }
    // A note was handed to the render: an output whose audio thread may be stopped
    // starts it. Nothing else can make a quiet synthesizer sound: the rest waits in the
    // ring, or is done on the synthesizer at once, for the next note to find. On the
    // sender's thread, which must not wait long.
    virtual void NoteHanded() {}

private:
    std::unique_ptr<TQuietRender> FRender; // outlives the audio thread, which calls it
};
