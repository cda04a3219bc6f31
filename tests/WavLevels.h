// What the built-in synthesizer rendered to a WAV file, read back as loudness
// per millisecond: the file's own time axis is the measure.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace Wav {

constexpr int Rate = 48000;
constexpr int FramesPerMs = Rate / 1000;
// Louder than FluidSynth's dither, far below any note.
constexpr double SilenceLevel = 30;
// Loudness at each millisecond is the RMS of both channels over the 5 ms that end
// there, long enough to span a period of the notes played.
constexpr size_t LevelWindowMs = 5;

// Where a moment lies on the file's time axis, in milliseconds. The file starts
// while the synthesizer opens, so a moment is known only between two readings: its
// distance from the end of the open (earliest) and from its start (latest),
// however the opening thread was scheduled.
struct TFileTime {
    double Earliest = 0;
    double Latest = 0;

    size_t From() const { return static_cast<size_t>(Earliest); }
    size_t To() const { return static_cast<size_t>(std::ceil(Latest)); }
};

struct TFile {
    uint16_t Channels = 0;
    uint32_t SampleRate = 0;
    uint16_t Bits = 0;
    uint32_t DataBytes = 0; // as the header says
    size_t FileBytes = 0;
    std::vector<int16_t> Samples; // both channels interleaved
};

inline uint32_t LittleEndian(const std::vector<uint8_t>& Bytes, size_t At, int Count)
{
    uint32_t Value = 0;
    for (int I = 0; I < Count && At + I < Bytes.size(); ++I)
        Value |= static_cast<uint32_t>(Bytes[At + I]) << (8 * I);
    return Value;
}

// A 16-bit PCM WAV file with its 44-byte header; a file too short for one reads as empty.
inline TFile Read(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    const std::vector<uint8_t> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    TFile File;
    File.FileBytes = Bytes.size();
    if (Bytes.size() < 44 || std::string(Bytes.begin(), Bytes.begin() + 4) != "RIFF"
        || std::string(Bytes.begin() + 8, Bytes.begin() + 12) != "WAVE")
        return File;
    File.Channels = static_cast<uint16_t>(LittleEndian(Bytes, 22, 2));
    File.SampleRate = LittleEndian(Bytes, 24, 4);
    File.Bits = static_cast<uint16_t>(LittleEndian(Bytes, 34, 2));
    File.DataBytes = LittleEndian(Bytes, 40, 4);
    File.Samples.resize((Bytes.size() - 44) / 2);
    for (size_t I = 0; I < File.Samples.size(); ++I)
        File.Samples[I] = static_cast<int16_t>(LittleEndian(Bytes, 44 + 2 * I, 2));
    return File;
}

inline std::vector<double> MillisecondLevels(const std::vector<int16_t>& Samples)
{
    std::vector<double> Squares{0}; // running sums, one per millisecond
    const size_t PerMs = 2 * FramesPerMs;
    for (size_t Start = 0; Start + PerMs <= Samples.size(); Start += PerMs) {
        double Sum = 0;
        for (size_t I = Start; I < Start + PerMs; ++I)
            Sum += double(Samples[I]) * Samples[I];
        Squares.push_back(Squares.back() + Sum);
    }
    std::vector<double> Levels(Squares.size() - 1, 0.0);
    for (size_t Ms = LevelWindowMs; Ms < Levels.size(); ++Ms)
        Levels[Ms] = std::sqrt((Squares[Ms] - Squares[Ms - LevelWindowMs]) / (LevelWindowMs * PerMs));
    return Levels;
}

// Milliseconds where the sound rises sharply out of silence or out of quieter sound:
// a simple energy rise against the window just before. Each is at or after the note's
// true start, by less than one window.
inline std::vector<double> Onsets(const std::vector<double>& Levels)
{
    constexpr size_t Refractory = 50;
    std::vector<double> Found;
    for (size_t Ms = 2 * LevelWindowMs; Ms < Levels.size(); ++Ms) {
        if (Levels[Ms] > 3 * SilenceLevel && Levels[Ms] > 4 * Levels[Ms - LevelWindowMs]) {
            Found.push_back(static_cast<double>(Ms));
            Ms += Refractory;
        }
    }
    return Found;
}

inline double Loudest(const std::vector<double>& Levels, size_t FromMs, size_t ToMs)
{
    ToMs = std::min(ToMs, Levels.size());
    return FromMs >= ToMs ? 0 : *std::max_element(Levels.begin() + FromMs, Levels.begin() + ToMs);
}

// The first millisecond louder than SilenceLevel, or Levels.size() when there is none.
inline size_t FirstSound(const std::vector<double>& Levels)
{
    const auto Found = std::find_if(Levels.begin(), Levels.end(), [](double Level) { return Level > SilenceLevel; });
    return static_cast<size_t>(Found - Levels.begin());
}

} // namespace Wav
