/*
 * Writes stereo float frames into a libsndfile file opened on a descriptor from mkstemp, under a
 * hidden name in the target's folder. The constructor creates and opens that file, Write appends
 * frames to it, and Commit closes it and renames it over the target. For Ogg, Commit first
 * rewrites every page's serial number and checksum. Commit and the destructor both use Close,
 * which clears FFile, so a second call does nothing. The destructor removes the temporary file
 * unless FCommitted was set after a successful rename.
 */
#include "AudioFileWriter.h"

#include "RenderError.h"

#include <algorithm>
#include <cstdint>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The libsndfile container and sample encoding for each format; FLAC is written as 16-bit samples.
int SndFileFormat(TAudioFormat Format)
{
    switch (Format) {
    case TAudioFormat::Wav16: return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case TAudioFormat::Wav24: return SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    case TAudioFormat::Flac: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case TAudioFormat::OggVorbis: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    }
    return 0;
}

std::string LowerCase(std::string Text)
{
    std::transform(Text.begin(), Text.end(), Text.begin(), [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
    return Text;
}

// A hidden name beside Target, unique: "<folder>/.<name>.XXXXXX".
std::string TemporaryPattern(const std::string& Target)
{
    const size_t Slash = Target.rfind('/');
    const std::string Folder = Slash == std::string::npos ? "" : Target.substr(0, Slash + 1);
    const std::string Name = Slash == std::string::npos ? Target : Target.substr(Slash + 1);
    // "out/song.wav" gives "out/.song.wav.XXXXXX", and a name with no slash, "song.wav", gives
    // ".song.wav.XXXXXX" in the current folder; mkstemp replaces the six X's.
    return Folder + "." + Name + ".XXXXXX";
}

// The checksum of an Ogg page: CRC-32 of polynomial 0x04C11DB7, most significant bit first.
uint32_t OggChecksum(const uint8_t* Bytes, size_t Count)
{
    uint32_t Crc = 0;
    for (size_t I = 0; I < Count; ++I) {
        // Each byte enters the top of the register and is shifted out over eight steps, with no
        // initial or final inversion.
        Crc ^= static_cast<uint32_t>(Bytes[I]) << 24;
        for (int Bit = 0; Bit < 8; ++Bit)
            Crc = (Crc & 0x80000000u) != 0 ? (Crc << 1) ^ 0x04C11DB7u : Crc << 1;
    }
    return Crc;
}

void PutLittleEndian(uint8_t* At, uint32_t Value)
{
    for (int I = 0; I < 4; ++I)
        At[I] = static_cast<uint8_t>(Value >> (8 * I));
}

// libsndfile gives an Ogg stream a serial number drawn from the clock: every page
// gets a fixed one instead, with its checksum made again, so that a song renders
// to the same bytes every time. False when the file is not Ogg pages throughout.
bool FixOggSerialNumber(const std::string& Path)
{
    std::vector<uint8_t> Bytes;
    if (FILE* In = std::fopen(Path.c_str(), "rb")) {
        uint8_t Piece[65536];
        for (size_t Read; (Read = std::fread(Piece, 1, sizeof Piece, In)) > 0;)
            Bytes.insert(Bytes.end(), Piece, Piece + Read);
        std::fclose(In);
    }
    constexpr uint32_t SerialNumber = 0x62766F78;
    // Any bytes that do not form a whole Ogg page end the pass with false, before anything is
    // written back.
    for (size_t Page = 0; Page < Bytes.size();) {
        constexpr size_t HeaderBytes = 27;
        if (Page + HeaderBytes > Bytes.size() || std::memcmp(&Bytes[Page], "OggS", 4) != 0)
            return false;
        // Byte 26 is the segment count, and the table after the header holds each segment's
        // length. The page's length is 27 + count + their sum: segments of 255 and 10 bytes give
        // 27 + 2 + 265 = 294.
        const size_t Segments = Bytes[Page + 26];
        if (Page + HeaderBytes + Segments > Bytes.size())
            return false;
        size_t Length = HeaderBytes + Segments;
        for (size_t Segment = 0; Segment < Segments; ++Segment)
            Length += Bytes[Page + HeaderBytes + Segment];
        if (Page + Length > Bytes.size())
            return false;
        // The serial number sits at byte 14 and the checksum at byte 22 of the page header, both
        // little-endian.
        PutLittleEndian(&Bytes[Page + 14], SerialNumber);
        // The checksum is computed over the page with its own field zeroed, so the field is
        // cleared first and then filled with the result.
        PutLittleEndian(&Bytes[Page + 22], 0);
        PutLittleEndian(&Bytes[Page + 22], OggChecksum(&Bytes[Page], Length));
        Page += Length;
    }
    // "r+b" writes over the existing bytes without truncating; no page changes length, so the file
    // keeps its size.
    FILE* Out = std::fopen(Path.c_str(), "r+b");
    if (Out == nullptr)
        return false;
    const bool Written = std::fwrite(Bytes.data(), 1, Bytes.size(), Out) == Bytes.size();
    return std::fclose(Out) == 0 && Written;
}

} // namespace

std::optional<TAudioFormat> AudioFormatOfFileName(const std::string& FileName)
{
    const size_t Dot = FileName.rfind('.');
    // The extension is taken from the last dot and lowered, so "Mix.FLAC" gives Flac; a name with
    // no dot matches nothing.
    const std::string Extension = Dot == std::string::npos ? "" : LowerCase(FileName.substr(Dot));
    if (Extension == ".wav")
        return TAudioFormat::Wav16;
    if (Extension == ".flac")
        return TAudioFormat::Flac;
    if (Extension == ".ogg" || Extension == ".oga")
        return TAudioFormat::OggVorbis;
    return std::nullopt;
}

TAudioFileWriter::TAudioFileWriter(const std::string& Target, TAudioFormat Format, int SampleRate)
    : FTarget(Target), FFormat(Format)
{
    const std::string Pattern = TemporaryPattern(Target);
    std::vector<char> Name(Pattern.begin(), Pattern.end());
    Name.push_back('\0');
    // mkstemp fills in the X's and creates the file exclusively, with owner-only permissions that
    // fchmod below widens.
    const int Descriptor = ::mkstemp(Name.data());
    if (Descriptor < 0)
        throw ERender("Nie można utworzyć pliku " + Target + ".");
    FTemporary = Name.data();
    ::fchmod(Descriptor, 0644); // as an ordinary file, not the temporary file's private mode
    SF_INFO Info{};
    Info.samplerate = SampleRate;
    Info.channels = 2;
    Info.format = SndFileFormat(Format);
    // SF_TRUE makes sf_close close the descriptor, so only this failure path closes it by hand.
    FFile = sf_open_fd(Descriptor, SFM_WRITE, &Info, SF_TRUE);
    if (FFile == nullptr) {
        ::close(Descriptor);
        std::remove(FTemporary.c_str());
        throw ERender("Nie można zapisać pliku " + Target + ": " + sf_strerror(nullptr));
    }
    // With clipping on, float samples beyond ±1.0 are clamped when converted to integer samples
    // instead of wrapping around.
    sf_command(FFile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

TAudioFileWriter::~TAudioFileWriter()
{
    Close();
    if (!FCommitted)
        std::remove(FTemporary.c_str());
}

void TAudioFileWriter::Write(const float* Interleaved, int Frames)
{
    // sf_writef_float returns the frames it wrote; any fewer counts as a failure.
    if (sf_writef_float(FFile, Interleaved, Frames) != Frames)
        throw ERender("Nie można zapisać pliku " + FTarget + ": " + sf_strerror(FFile));
}

void TAudioFileWriter::Commit()
{
    // The file is closed first so libsndfile finishes its header and flushes every byte; only then
    // can the Ogg pass read whole pages. On a throw, FCommitted stays false and the destructor
    // removes the temporary file.
    const bool Closed = Close() && (FFormat != TAudioFormat::OggVorbis || FixOggSerialNumber(FTemporary));
    // The temporary file lies in the target's folder, and rename replaces an existing target.
    if (!Closed || std::rename(FTemporary.c_str(), FTarget.c_str()) != 0)
        throw ERender("Nie można zapisać pliku " + FTarget + ".");
    FCommitted = true;
}

bool TAudioFileWriter::Close()
{
    // Clearing FFile makes a later call return true without touching libsndfile, as when the
    // destructor follows Commit.
    const bool Closed = FFile == nullptr || sf_close(FFile) == 0;
    FFile = nullptr;
    return Closed;
}
