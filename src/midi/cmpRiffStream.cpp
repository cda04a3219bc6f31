/*
 * Reads the chunk structure of a RIFF file through another stream. Reads and seeks pass straight
 * to the source, and writes do nothing and report 0 bytes. Descend searches forward from the
 * current position for a chunk with the wanted id, staying within the chunk entered last (or the
 * whole source), and pushes it onto FChunks. Later descents search inside it. TRiffFileStream
 * opens the source from a file and names that file in the open error.
 */
#include "cmpRiffStream.h"

#include "platform/SysUtils.h"

namespace {

uint32_t FourCC(const char* Name)
{
    // A name shorter than four characters is padded with zero bytes, and the first character goes
    // in the lowest byte, as the header bytes are read by LittleEndian.
    uint8_t Bytes[4] = {0, 0, 0, 0};
    for (int I = 0; I < 4 && Name[I] != '\0'; ++I)
        Bytes[I] = static_cast<uint8_t>(Name[I]);
    return Bytes[0] | (Bytes[1] << 8) | (Bytes[2] << 16) | (static_cast<uint32_t>(Bytes[3]) << 24);
}

uint32_t LittleEndian(const uint8_t* Bytes)
{
    return Bytes[0] | (Bytes[1] << 8) | (Bytes[2] << 16) | (static_cast<uint32_t>(Bytes[3]) << 24);
}

std::unique_ptr<TStream> OpenRiffFile(const std::string& FileName, uint16_t Mode)
{
    try {
        return std::make_unique<TFileStream>(FileName, Mode);
    } catch (const EFOpenError&) {
        throw EFOpenError("Unable to open " + FileName);
    }
}

} // namespace

TRiffStream::TRiffStream(std::unique_ptr<TStream> Source) : FSource(std::move(Source)) {}

int32_t TRiffStream::Read(void* Buffer, int32_t Count) { return FSource->Read(Buffer, Count); }

int32_t TRiffStream::Write(const void*, int32_t) { return 0; }

int64_t TRiffStream::Seek(int64_t Offset, TSeekOrigin Origin) { return FSource->Seek(Offset, Origin); }

// Reads the eight header bytes of the chunk at the current position if they lie before Limit.
bool TRiffStream::ReadChunkHeader(int64_t Limit, TRiffChunk& Chunk)
{
    const int64_t Start = FSource->Position();
    uint8_t Header[8];
    if (Start < 0 || Start + 8 > Limit || FSource->Read(Header, 8) != 8)
        return false;
    // The chunk is cleared so that FormType is 0 unless a RIFF descent sets it.
    Chunk = TRiffChunk{};
    Chunk.Id = LittleEndian(Header);
    Chunk.Size = LittleEndian(Header + 4);
    Chunk.DataOffset = static_cast<uint32_t>(Start + 8);
    return true;
}

void TRiffStream::Descend(const std::string& Name, TRiffSearch Search)
{
    // The search ends where the parent's data ends. A RIFF chunk's DataOffset was moved past its
    // form type, which its Size counts, hence the 4. For example, a RIFF header at 0 with size 100
    // gives 12 + 100 - 4 = 108 = 8 + 100.
    const int64_t Limit = FChunks.empty()
        ? FSource->Size()
        : static_cast<int64_t>(FChunks.back().Chunk.DataOffset) + FChunks.back().Chunk.Size
            - (FChunks.back().Chunk.Id == FourCC("RIFF") ? 4 : 0);
    const uint32_t Wanted = Search == TRiffSearch::rsFindRiff ? FourCC("RIFF") : FourCC(Name.c_str());
    TRiffChunk Chunk;
    while (ReadChunkHeader(Limit, Chunk)) {
        if (Chunk.Id == Wanted) {
            if (Search == TRiffSearch::rsFindRiff) {
                uint8_t Form[4];
                if (FSource->Read(Form, 4) != 4)
                    break;
                Chunk.FormType = LittleEndian(Form);
                Chunk.DataOffset += 4;
            }
            FChunks.push_back({Name, Chunk});
            return;
        }
        // Pass over the contents and the padding byte of an odd size.
        FSource->SetPosition(static_cast<int64_t>(Chunk.DataOffset) + Chunk.Size + (Chunk.Size & 1u));
    }
    // The source is left past the chunks that were examined.
    throw Exception("Unable to descend into " + Name);
}

TRiffFileStream::TRiffFileStream(const std::string& FileName, uint16_t Mode) : TRiffStream(OpenRiffFile(FileName, Mode)) {}
