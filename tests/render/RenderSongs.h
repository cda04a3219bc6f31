// Songs and a sound font for the render tests: notes at chosen ticks under a
// chosen tempo map, each channel's reverb and chorus sends off, so that every
// note of the tests' small sound font (a saw wave of 2,000 frames, no loop) falls
// silent before the next one and its first sample can be found in the file.
#pragma once

#include "SmfBytes.h"
#include "SoundFontBytes.h"
#include "TempDir.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace RenderSongs {

constexpr uint16_t Ppqn = 480;

struct TNote {
    int32_t Tick = 0;
    uint8_t Channel = 0;
    uint8_t Key = 60;
};

struct TTempo {
    int32_t Tick = 0;
    uint32_t Microseconds = 500000; // per quarter note
};

// Format 1: the tempo map's track, then the notes' track, each note an eighth long.
inline TBytes Song(const std::vector<TTempo>& Tempi, const std::vector<TNote>& Notes)
{
    std::vector<TTimedEvent> Map, Played;
    for (const TTempo& Tempo : Tempi)
        Map.push_back({Tempo.Tick, {0xFF, 0x51, 0x03, static_cast<uint8_t>(Tempo.Microseconds >> 16),
                                       static_cast<uint8_t>(Tempo.Microseconds >> 8), static_cast<uint8_t>(Tempo.Microseconds)}});
    for (uint8_t Channel = 0; Channel < 16; ++Channel)
        for (const uint8_t Send : {91, 93})
            Played.push_back({0, {static_cast<uint8_t>(0xB0 | Channel), Send, 0}});
    for (const TNote& Note : Notes) {
        Played.push_back({Note.Tick, {static_cast<uint8_t>(0x90 | Note.Channel), Note.Key, 100}});
        Played.push_back({Note.Tick + Ppqn / 2, {static_cast<uint8_t>(0x80 | Note.Channel), Note.Key, 0}});
    }
    return Concat({Header(1, 2, Ppqn), TrackOf(Map), TrackOf(Played)});
}

// An audio file read back through libsndfile: its frames, both channels interleaved.
struct TAudio {
    int SampleRate = 0;
    int Channels = 0;
    int Format = 0;
    std::vector<float> Samples;

    size_t Frames() const { return Channels == 0 ? 0 : Samples.size() / static_cast<size_t>(Channels); }
    float Peak(size_t Frame) const { return std::max(std::fabs(Samples[2 * Frame]), std::fabs(Samples[2 * Frame + 1])); }
};

inline TAudio ReadAudio(const std::string& Path)
{
    TAudio Audio;
    SF_INFO Info{};
    SNDFILE* File = sf_open(Path.c_str(), SFM_READ, &Info);
    if (File == nullptr)
        return Audio;
    Audio.SampleRate = Info.samplerate;
    Audio.Channels = Info.channels;
    Audio.Format = Info.format;
    Audio.Samples.resize(static_cast<size_t>(Info.frames * Info.channels));
    Audio.Samples.resize(static_cast<size_t>(sf_readf_float(File, Audio.Samples.data(), Info.frames) * Info.channels));
    sf_close(File);
    return Audio;
}

// Louder than a 24-bit file's last bit.
constexpr float Audible = 1.0f / (1 << 20);

// The frames where sound starts after at least Gap silent frames.
inline std::vector<size_t> Onsets(const TAudio& Audio, float Threshold = Audible, size_t Gap = 2000)
{
    std::vector<size_t> Found;
    size_t Silent = Gap;
    for (size_t Frame = 0; Frame < Audio.Frames(); ++Frame) {
        if (Audio.Peak(Frame) <= Threshold) {
            ++Silent;
            continue;
        }
        if (Silent >= Gap)
            Found.push_back(Frame);
        Silent = 0;
    }
    return Found;
}

} // namespace RenderSongs
