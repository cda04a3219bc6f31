// Where the built-in synthesizer's sound goes, as the synthesizer sees it.
#pragma once

#include <cstdint>
#include <functional>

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
