/*
 * Reads a Standard MIDI File into tracks: ReadSong reads the header, then each announced track
 * chunk, and any exception clears the song before it is raised again. Kept tracks take their event
 * records from one shared room, FRoom, sized from the bytes left in the stream. After each kept
 * track loads, its unused room goes back, so the next track's records follow it directly.
 */
#include "cmpMidiData.h"

#include "cmpRiffStream.h"

#include <algorithm>

namespace {

uint16_t BigEndian16(const uint8_t* Bytes) { return static_cast<uint16_t>((Bytes[0] << 8) | Bytes[1]); }

} // namespace

std::unique_ptr<TStream> OpenSongStream(const std::string& FileName)
{
    // The extension alone decides the form; a file with any other extension is read as a plain
    // MIDI file.
    const std::string Extension = UpperExtension(FileName);
    if (Extension != ".RMI" && Extension != ".RIFF")
        return std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
    auto Riff = std::make_unique<TRiffFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
    Riff->Descend("RMID", TRiffSearch::rsFindRiff);
    Riff->Descend("data", TRiffSearch::rsFindChunk);
    return Riff;
}

TMidiData::TMidiData(TComponent* Owner) : TComponent(Owner) {}

TMidiData::~TMidiData()
{
    BeginDestruction();
    Clear();
}

TMidiTrackStream* TMidiData::Tracks(int32_t Index) const
{
    if (Index < 0 || Index >= TrackCount())
        return nullptr;
    return FTracks[static_cast<size_t>(Index)].get();
}

void TMidiData::SetActive(bool Value)
{
    if (Value == FActive)
        return;
    // Turning on with no file name makes an empty active song; FActive is set after Clear because
    // Clear leaves it false.
    if (!Value) {
        Clear();
    } else if (!FFileName.empty()) {
        LoadFromFile();
    } else {
        Clear();
        FActive = true;
    }
}

void TMidiData::Clear()
{
    FTracks.clear();
    FRoom.reset();
    FFormat = 1;
    FTrackCount = 0;
    FDivision = 180;
    FActive = false;
}

void TMidiData::LoadFromFile()
{
    Clear();
    std::unique_ptr<TStream> Stream = OpenSongStream(FFileName);
    LoadFromStream(*Stream);
}

void TMidiData::LoadFromStream(TStream& Stream) { ReadSong(Stream, TKeep::AllTracks, nullptr); }

void TMidiData::LoadFirstTrackFromStream(TStream& Stream, const TTrackVisitor& Visit)
{
    ReadSong(Stream, TKeep::FirstTrack, Visit);
}

void TMidiData::ReadSong(TStream& Stream, TKeep Keep, const TTrackVisitor& Visit)
{
    Clear();
    try {
        ReadHeader(Stream);
        ReadTracks(Stream, Keep, Visit);
        // FActive becomes true only after the header and every announced track have been read.
        FActive = true;
    } catch (...) {
        Clear();
        throw;
    }
}

void TMidiData::ReadHeader(TStream& Stream)
{
    if (!ReadChunkId(Stream, "MThd"))
        throw EMidiData("Invalid MIDI file ID");
    // Read as signed, a length above 0x7FFFFFFF comes out negative and is refused along with
    // lengths under 6.
    const auto HeaderLength = static_cast<int32_t>(ReadBigEndianLong(Stream));
    if (HeaderLength < 6)
        throw EMidiData("Invalid MIDI header size");
    uint8_t Fields[6];
    Stream.ReadBuffer(Fields, 6);
    FFormat = BigEndian16(Fields);
    FTrackCount = BigEndian16(Fields + 2);
    FDivision = BigEndian16(Fields + 4);
    // The rest of a longer header is read past, unused.
    uint8_t Skipped[256];
    // The extra bytes are skipped in pieces of up to 256: a header length of 600 leaves 594, read
    // as 256, 256, then 82.
    for (int32_t Remaining = HeaderLength - 6; Remaining > 0;) {
        const int32_t Piece = std::min<int32_t>(Remaining, sizeof Skipped);
        Stream.ReadBuffer(Skipped, Piece);
        Remaining -= Piece;
    }
}

void TMidiData::ReadTracks(TStream& Stream, TKeep Keep, const TTrackVisitor& Visit)
{
    // One reservation for the records of every track, enough for any tracks the
    // rest of the stream can hold.
    const int64_t Remaining = std::max<int64_t>(Stream.Size() - Stream.Position(), 0);
    // The room holds as many events as the remaining bytes could hold, plus one per track, but no
    // more than MaxTrackEvents per track.
    FRoom = std::make_unique<TTrackRoom>(
        std::min<int64_t>(TMidiTrackStream::MaxEventsIn(static_cast<uint64_t>(Remaining)) + FTrackCount,
            static_cast<int64_t>(MaxTrackEvents) * FTrackCount));
    std::vector<uint8_t> Chunk;
    for (uint32_t I = 0; I < FTrackCount; ++I) {
        ReadTrackChunk(Stream, Chunk);
        // Under FirstTrack, the later tracks are still read and shown to Visit, but each uses a
        // room of its own and is dropped after the visit.
        const bool Kept = Keep == TKeep::AllTracks || I == 0;
        std::unique_ptr<TMidiTrackStream> Track = NewTrack(Kept, static_cast<uint32_t>(Chunk.size()));
        Track->LoadFromChunk(Chunk.data(), static_cast<uint32_t>(Chunk.size()));
        if (Visit)
            Visit(*Track);
        if (Kept) {
            FRoom->GiveBack(Track->FitRoom()); // the next track's records follow at once
            FTracks.push_back(std::move(Track));
        }
    }
}

// A kept track takes its records from the song's room; another one has a room
// of its own, given back when it goes.
std::unique_ptr<TMidiTrackStream> TMidiData::NewTrack(bool Kept, uint32_t ChunkLength)
{
    // A track's event count is capped both by MaxTrackEvents and by how many events its chunk's
    // bytes can hold.
    const auto MaxEvents = static_cast<int32_t>(std::min<int64_t>(MaxTrackEvents, TMidiTrackStream::MaxEventsIn(ChunkLength)));
    if (Kept)
        return std::make_unique<TMidiTrackStream>(*FRoom, MaxEvents);
    return std::make_unique<TMidiTrackStream>(MaxEvents);
}
