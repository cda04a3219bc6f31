// Small sound fonts built in the tests themselves: one preset playing one
// instrument over a short sample, and the sizes a forged file declares instead.
#pragma once

#include "SmfBytes.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace SoundFontBytes {

// Count bytes of Value, lowest first; bytes past its four are zero.
inline void AppendLittleEndian(TBytes& Out, uint32_t Value, int Count)
{
    for (int I = 0; I < Count; ++I)
        Out.push_back(I < 4 ? static_cast<uint8_t>(Value >> (8 * I)) : uint8_t{0});
}

// A name field of a preset, instrument or sample: 20 bytes, padded with zeros.
inline void AppendName(TBytes& Out, const std::string& Name)
{
    TBytes Field(20, 0);
    std::copy_n(Name.begin(), std::min<size_t>(Name.size(), 19), Field.begin());
    Out.insert(Out.end(), Field.begin(), Field.end());
}

inline TBytes List(const std::string& Type, std::initializer_list<TBytes> Chunks)
{
    TBytes Contents(Type.begin(), Type.end());
    for (const TBytes& Chunk : Chunks)
        Contents.insert(Contents.end(), Chunk.begin(), Chunk.end());
    return RiffChunk("LIST", Contents);
}

struct TShape {
    uint16_t Major = 2; // the file's version: in version 3 each sample is read on its own
    uint16_t Minor = 1;
    int Samples = 1;     // sample headers, each over the same sample data: more than one overlap
    bool Sm24 = false;   // the low bytes of 24-bit samples (version 2.04)
};

constexpr uint32_t Frames = 2000; // the sample's length, followed by the 46 zeros a sample ends with

// A whole sound font of the shape: a file that FluidSynth loads.
inline TBytes SoundFont(const TShape& Shape = {})
{
    TBytes Version;
    AppendLittleEndian(Version, Shape.Major, 2);
    AppendLittleEndian(Version, Shape.Minor, 2);
    const TBytes Info = List("INFO", {RiffChunk("ifil", Version), RiffChunk("INAM", {'T', 'i', 'n', 'y', 0, 0})});

    TBytes Samples;
    for (uint32_t Frame = 0; Frame < Frames; ++Frame)
        AppendLittleEndian(Samples, static_cast<uint16_t>((Frame % 40) * 400), 2); // a saw wave
    Samples.resize(Samples.size() + 2 * 46, 0);
    const TBytes LowBytes(Samples.size() / 2, 0);
    const TBytes SampleData = Shape.Sm24 ? List("sdta", {RiffChunk("smpl", Samples), RiffChunk("sm24", LowBytes)})
                                         : List("sdta", {RiffChunk("smpl", Samples)});

    const auto Count = static_cast<uint32_t>(Shape.Samples);
    TBytes Presets, PresetBags, PresetGenerators, Instruments, InstrumentBags, InstrumentGenerators, SampleHeaders;
    for (const auto& [Name, Bag] : {std::pair<const char*, uint32_t>{"Tiny", 0}, {"EOP", 1}}) {
        AppendName(Presets, Name);
        AppendLittleEndian(Presets, 0, 2); // preset
        AppendLittleEndian(Presets, 0, 2); // bank
        AppendLittleEndian(Presets, Bag, 2);
        AppendLittleEndian(Presets, 0, 12); // library, genre, morphology
    }
    for (uint32_t Bag = 0; Bag < 2; ++Bag) {
        AppendLittleEndian(PresetBags, Bag, 2);
        AppendLittleEndian(PresetBags, 0, 2);
    }
    AppendLittleEndian(PresetGenerators, 41, 2); // the instrument
    AppendLittleEndian(PresetGenerators, 0, 2);
    AppendLittleEndian(PresetGenerators, 0, 4);  // the last, empty one
    for (const auto& [Name, Bag] : {std::pair<const char*, uint32_t>{"Tiny", 0}, {"EOI", Count}}) {
        AppendName(Instruments, Name);
        AppendLittleEndian(Instruments, Bag, 2);
    }
    for (uint32_t Bag = 0; Bag <= Count; ++Bag) {
        AppendLittleEndian(InstrumentBags, Bag, 2);
        AppendLittleEndian(InstrumentBags, 0, 2);
    }
    for (uint32_t Sample = 0; Sample < Count; ++Sample) {
        AppendLittleEndian(InstrumentGenerators, 53, 2); // the sample
        AppendLittleEndian(InstrumentGenerators, Sample, 2);
        AppendName(SampleHeaders, "Saw " + std::to_string(Sample));
        for (uint32_t Point : {Sample, Frames, Sample + 100, Frames - 100, 22050u}) // start, end, loop, rate
            AppendLittleEndian(SampleHeaders, Point, 4);
        SampleHeaders.insert(SampleHeaders.end(), {60, 0});  // original pitch, correction
        AppendLittleEndian(SampleHeaders, 0, 2);              // link
        AppendLittleEndian(SampleHeaders, 1, 2);              // mono
    }
    AppendLittleEndian(InstrumentGenerators, 0, 4);
    AppendName(SampleHeaders, "EOS");
    SampleHeaders.resize(SampleHeaders.size() + 26, 0);
    const TBytes PresetData = List("pdta", {RiffChunk("phdr", Presets), RiffChunk("pbag", PresetBags),
        RiffChunk("pmod", TBytes(10, 0)), RiffChunk("pgen", PresetGenerators), RiffChunk("inst", Instruments),
        RiffChunk("ibag", InstrumentBags), RiffChunk("imod", TBytes(10, 0)), RiffChunk("igen", InstrumentGenerators),
        RiffChunk("shdr", SampleHeaders)});
    return Riff("sfbk", Concat({Info, SampleData, PresetData}));
}

// The file with the chunk Id (for a list, its type) declaring Size bytes.
inline TBytes Declaring(TBytes File, const std::string& Id, uint32_t Size)
{
    const auto At = static_cast<size_t>(std::search(File.begin(), File.end(), Id.begin(), Id.end()) - File.begin());
    const bool ListType = Id == "INFO" || Id == "sdta" || Id == "pdta";
    const size_t SizeAt = ListType ? At - 4 : At + 4;
    for (size_t I = 0; I < 4; ++I)
        File[SizeAt + I] = static_cast<uint8_t>(Size >> (8 * I));
    return File;
}

// The file with the chunk From called To: whole in size, and no sound font FluidSynth loads.
inline TBytes Renamed(TBytes File, const std::string& From, const std::string& To)
{
    std::copy(To.begin(), To.end(), std::search(File.begin(), File.end(), From.begin(), From.end()));
    return File;
}

} // namespace SoundFontBytes
