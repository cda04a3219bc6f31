// Where the built-in synthesizer's sound goes: one of FluidSynth's audio drivers,
// or a WAV file rendered at playback speed (BIVOXA_SYNTH_AUDIO=file:PATH).
#pragma once

#include <fluidsynth.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Where the synthesizer's sound goes; destroying it stops the rendering.
class TSynthAudio {
public:
    virtual ~TSynthAudio() = default;
    // Starts the sound where it does not start on creation.
    virtual void Start() {}
    // Runs Action on the synthesizer as of now: at once for a sound card, at the
    // sample of this moment for a file.
    virtual void Now(std::function<void()> Action) { Action(); }
    // How a short message is played on the synthesizer; set before the first is sent.
    virtual void SetPlayer(std::function<void(uint32_t Message)> Player) { FPlayer = std::move(Player); }
    // Plays Message as of now.
    virtual void Play(uint32_t Message) { Now([this, Message] { FPlayer(Message); }); }
    // Plays Message as of DueNs (monotonic): on the block of that moment where the
    // output can place it, else at once.
    virtual void PlayAt(uint32_t Message, int64_t /*DueNs*/) { Play(Message); }
    // Drops the Note Ons on Channels waiting for a moment after NowNs.
    virtual void WithdrawAhead(uint16_t /*Channels*/, int64_t /*NowNs*/) {}
    // How far ahead of its moment a message must come to be placed exactly.
    virtual int64_t LeadNs() const { return 0; }

protected:
    std::function<void(uint32_t Message)> FPlayer;
};

// The settings of the audio output: sample rate, periods and the JACK client's name.
void SetSynthAudioSettings(fluid_settings_t* Settings);

// The audio output that BIVOXA_SYNTH_AUDIO asks for, else the first that opens;
// nullptr with Error set when none opens.
std::unique_ptr<TSynthAudio> OpenSynthAudio(fluid_settings_t* Settings, fluid_synth_t* Synth, std::string& Error);
