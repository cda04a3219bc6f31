#include "SoundFontCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

namespace {

constexpr uint64_t ChunkHeaderBytes = 8;
constexpr uint64_t SampleHeaderBytes = 46;
constexpr uint64_t SampleHeadersRead = 256; // at a time
constexpr uint16_t RomSample = 0x8000;
constexpr uint16_t CompressedSample = 0x10; // Ogg Vorbis: its start and end count bytes, not 16-bit samples

uint32_t LittleEndian(const uint8_t* Bytes, int Count)
{
    uint32_t Value = 0;
    for (int I = Count - 1; I >= 0; --I)
        Value = Value << 8 | Bytes[I];
    return Value;
}

// A chunk's id as a reason may show it: a byte that is not printable shows as '?'.
std::string Printable(const uint8_t* Id)
{
    std::string Text(4, '?');
    for (size_t I = 0; I < 4; ++I)
        if (Id[I] >= 0x20 && Id[I] < 0x7F)
            Text[I] = static_cast<char>(Id[I]);
    return Text;
}

TSoundFontCheck NotASoundFont(std::string Reason) { return {TSoundFontShape::NotASoundFont, std::move(Reason)}; }
TSoundFontCheck Overstated(std::string Reason) { return {TSoundFontShape::Overstated, std::move(Reason)}; }

// The file, read by position.
class TFile {
public:
    TFile(int Fd, uint64_t Size) : FFd(Fd), FSize(Size) {}

    uint64_t Size() const { return FSize; }

    // Count bytes at At, all of them; false when the file ends first or cannot be read.
    bool Read(uint64_t At, uint8_t* To, size_t Count) const
    {
        while (Count > 0) {
            const ssize_t Got = ::pread(FFd, To, Count, static_cast<off_t>(At));
            if (Got < 0 && errno == EINTR)
                continue;
            if (Got <= 0)
                return false;
            At += static_cast<uint64_t>(Got);
            To += Got;
            Count -= static_cast<size_t>(Got);
        }
        return true;
    }

private:
    int FFd;
    uint64_t FSize;
};

// A stretch of the file that holds chunks: the contents of the RIFF form or of a list.
struct TExtent {
    std::string Name; // as a reason calls it: "the RIFF form", "the list 'sdta'"
    uint64_t Begin = 0;
    uint64_t End = 0;
};

std::string PastTheEnd(const std::string& What, uint64_t At, uint32_t Size, const std::string& Around, uint64_t End)
{
    return "its " + What + " at byte " + std::to_string(At) + " declares " + std::to_string(Size) + " bytes, past the end of "
        + Around + " at byte " + std::to_string(End);
}

// Walks the chunks of the RIFF form and of its lists, and notes what the check of
// the samples needs: the version, the sample data and the sample headers.
class TChunkWalk {
public:
    explicit TChunkWalk(const TFile& File) : FFile(File) {}

    // The chunks within Around, one after another as FluidSynth reads them (a sound
    // font's chunks are of even size, so no pad byte lies between them); a list's
    // own chunks too, when Around is the RIFF form.
    std::optional<TSoundFontCheck> Chunks(const TExtent& Around, const std::string& ListType)
    {
        for (uint64_t At = Around.Begin; Around.End - At >= ChunkHeaderBytes;) {
            uint8_t Header[ChunkHeaderBytes];
            if (!FFile.Read(At, Header, ChunkHeaderBytes))
                return NotASoundFont("it cannot be read at byte " + std::to_string(At));
            const std::string Id = Printable(Header);
            const uint32_t Size = LittleEndian(Header + 4, 4);
            const uint64_t End = At + ChunkHeaderBytes + Size;
            const std::optional<std::string> Type = Id == "LIST" ? ListTypeAt(At) : std::nullopt;
            const std::string What = Id != "LIST" ? "chunk '" + Id + "'" : Type ? "list '" + *Type + "'" : "list";
            if (End > Around.End)
                return Overstated(PastTheEnd(What, At, Size, Around.Name, Around.End));
            if (Id == "LIST" && (Size < 4 || !Type))
                return NotASoundFont("its list at byte " + std::to_string(At) + " has no type");
            if (Id == "LIST" && ListType.empty()) {
                if (auto Fault = Chunks({"the " + What, At + ChunkHeaderBytes + 4, End}, *Type))
                    return Fault;
            } else if (!Note(ListType, Id, {What, At + ChunkHeaderBytes, End})) {
                return NotASoundFont("its " + What + " at byte " + std::to_string(At) + " cannot be read");
            }
            At = End;
        }
        return std::nullopt;
    }

    uint16_t Major() const { return FMajor; }
    const std::optional<TExtent>& Samples() const { return FSamples; }
    const std::optional<TExtent>& SampleHeaders() const { return FSampleHeaders; }

private:
    // The type of the list at At, when the file holds it.
    std::optional<std::string> ListTypeAt(uint64_t At) const
    {
        uint8_t Type[4];
        if (FFile.Size() - At < ChunkHeaderBytes + 4 || !FFile.Read(At + ChunkHeaderBytes, Type, 4))
            return std::nullopt;
        return Printable(Type);
    }

    // Notes the chunk if the check of the samples needs it; false when it cannot be read.
    bool Note(const std::string& ListType, const std::string& Id, const TExtent& Contents)
    {
        if (ListType == "INFO" && Id == "ifil" && Contents.End - Contents.Begin >= 2) {
            uint8_t Version[2];
            if (!FFile.Read(Contents.Begin, Version, 2))
                return false;
            FMajor = static_cast<uint16_t>(LittleEndian(Version, 2));
        } else if (ListType == "sdta" && Id == "smpl") {
            FSamples = Contents;
        } else if (ListType == "pdta" && Id == "shdr") {
            FSampleHeaders = Contents;
        }
        return true;
    }

    const TFile& FFile;
    uint16_t FMajor = 0;
    std::optional<TExtent> FSamples;
    std::optional<TExtent> FSampleHeaders;
};

// In a version 3 file FluidSynth reads each sample on its own: samples that do not
// overlap add up to no more than the sample chunk holds. A sample from ROM, or one
// FluidSynth leaves out (ending before it starts, or beyond the sample data), is
// not read.
std::optional<TSoundFontCheck> SamplesReadOneByOne(const TFile& File, const TExtent& Samples, const TExtent& Headers)
{
    const uint64_t SampleBytes = Samples.End - Samples.Begin;
    const uint64_t Records = (Headers.End - Headers.Begin) / SampleHeaderBytes;
    const uint64_t Count = Records > 0 ? Records - 1 : 0; // the last record only ends the list
    uint64_t Declared = 0;
    std::vector<uint8_t> Block;
    for (uint64_t First = 0; First < Count; First += SampleHeadersRead) {
        const uint64_t InBlock = std::min(SampleHeadersRead, Count - First);
        Block.resize(InBlock * SampleHeaderBytes);
        if (!File.Read(Headers.Begin + First * SampleHeaderBytes, Block.data(), Block.size()))
            return NotASoundFont("its sample headers cannot be read");
        for (uint64_t Record = 0; Record < InBlock; ++Record) {
            const uint8_t* Header = Block.data() + Record * SampleHeaderBytes;
            const uint32_t Start = LittleEndian(Header + 20, 4), End = LittleEndian(Header + 24, 4);
            const uint32_t Type = LittleEndian(Header + 44, 2);
            const uint64_t Unit = (Type & CompressedSample) != 0 ? 1 : 2;
            if ((Type & RomSample) == 0 && Start < End && End <= SampleBytes / Unit)
                Declared += (End - Start) * Unit;
        }
    }
    if (Declared <= SampleBytes)
        return std::nullopt;
    return Overstated("its " + std::to_string(Count) + " samples, read one by one, declare " + std::to_string(Declared)
        + " bytes together, more than the " + std::to_string(SampleBytes) + " bytes of its chunk 'smpl'");
}

} // namespace

TSoundFontCheck CheckSoundFont(int Fd)
{
    struct stat Status {};
    if (::fstat(Fd, &Status) != 0)
        return NotASoundFont("it cannot be read");
    const TFile File(Fd, static_cast<uint64_t>(Status.st_size));
    uint8_t Header[12];
    if (File.Size() < sizeof Header || !File.Read(0, Header, sizeof Header) || Printable(Header) != "RIFF"
        || Printable(Header + 8) != "sfbk")
        return NotASoundFont("it is not a RIFF file of the form sfbk");
    const uint32_t Size = LittleEndian(Header + 4, 4);
    const TExtent Form{"the RIFF form", sizeof Header, ChunkHeaderBytes + Size};
    if (Form.End > File.Size())
        return Overstated(PastTheEnd("RIFF form", 0, Size, "the file", File.Size()));
    if (Form.End < Form.Begin)
        return NotASoundFont("its RIFF form declares " + std::to_string(Size) + " bytes, too few for its type");
    TChunkWalk Walk(File);
    if (auto Fault = Walk.Chunks(Form, ""))
        return *Fault;
    if (Walk.Major() == 3 && Walk.Samples() && Walk.SampleHeaders())
        if (auto Fault = SamplesReadOneByOne(File, *Walk.Samples(), *Walk.SampleHeaders()))
            return *Fault;
    return {};
}
