// A song rendered to an audio file, faster than it plays: its events walked in
// song time at the tempo percentage asked, each sent through a channel split of
// the render's own (its matrix, mutes and transposition as the live split applies
// them) to output ports that play on the render's FluidSynth synthesizer, which
// renders exactly up to each event's sample; then the notes' release and the
// reverb rendered until they fall silent (10 s at most). With stems, each port in
// use plays on a synthesizer of its own into a file of its own. Nothing of the
// live engine is used: a render may run on any thread while a song plays.
#pragma once

#include "render/AudioFileWriter.h"
#include "midi/ChannelSplit.h"
#include "platform/SynthEffects.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The channels' volumes and solo as the split has them in force.
struct TChannelMix {
    std::array<int, 16> Volumes = FullVolumes(); // percent, channel 1 first, as TChannelSplit::ChannelVolume
    uint16_t Soloed = 0;                         // bit n: channel n + 1

    static TChannelMix Of(const TChannelSplit& Split);

private:
    static std::array<int, 16> FullVolumes();
};

struct TRenderRequest {
    std::string Song;
    std::string Target;    // the file; with stems, the name each port's file is named after
    std::string SoundFont; // empty: the default sound font
    TSynthEffects Effects; // the reverb and chorus
    TAudioFormat Format = TAudioFormat::Wav16;
    int SampleRate = 44100;
    int32_t TempoPercent = 100;
    int Transpose = 0;           // semitones
    uint16_t MutedChannels = 0;  // bit n: channel n + 1
    TChannelMix Mix;
    int PortCount = 2;           // the ports in use, Port A first
    TChannelPorts ChannelPorts = ChannelPortsOfMask(0xFFFF);
    bool SongPorts = true;       // a song naming two or more ports plays each track on its port
    bool SendSysex = false;      // the song's system-exclusive events are sent
    bool Stems = false;          // one file per port in use
};

struct TRenderProgress {
    double Fraction = 0;    // 0 to 1
    double SecondsLeft = 0; // estimated from the pace so far
};
using TRenderProgressReport = std::function<void(const TRenderProgress& Progress)>;

enum class TRenderOutcome { Written, Cancelled, Failed };

struct TRenderResult {
    TRenderOutcome Outcome = TRenderOutcome::Failed;
    std::string Error;              // why it failed, in words for the user
    std::vector<std::string> Files; // the files written
};

// Renders Request on the caller's thread. Report is called as the render moves
// on; Cancel, set by another thread, ends it soon. Cancelled or failed, no file
// of it is left.
TRenderResult RenderSong(const TRenderRequest& Request, const TRenderProgressReport& Report,
    const std::atomic<bool>& Cancel);

// The file of Port's stem: Target with the port's letter before its extension ("song-A.wav").
std::string StemFileName(const std::string& Target, int Port);
