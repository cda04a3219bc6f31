/*
 * Decodes one MTrk chunk straight into a track's fixed array of records, and keeps each meta and
 * system-exclusive payload in the track's block buffer, which records reach by offset.
 * TChunkReader holds every read inside the chunk. DecodeChunk turns the chunk's bytes into
 * TDecodedEvent values, and DecodeInto stores each one as a TTrackEvent, adding an end of track
 * when the chunk has none. TTrackRoom hands out record space from one reservation, front first.
 * Later inserts go in time order and shift the later records, with an end of track kept last.
 */
#include "unitMidiTrackStream.h"

#include <cstring>
#include <memory>

namespace {

constexpr uint8_t MetaEndOfTrack = 0x2F;

// Out of line and marked cold, so that the decoding loop stays small.
[[noreturn, gnu::noinline, gnu::cold]] void Fail(const char* Message) { throw EMidiTrackStream(Message); }

// Reads bytes of one chunk and refuses to go past its end.
class TChunkReader {
public:
    TChunkReader(const uint8_t* Data, uint32_t Length) : FPos(Data), FEnd(Data + Length) {}

    bool AtEnd() const { return FPos == FEnd; }

    uint8_t Byte()
    {
        if (FPos == FEnd) [[unlikely]]
            Fail("Unexpected end of track chunk");
        return *FPos++;
    }

    // A variable-length quantity; bits beyond 32 are lost.
    uint32_t VarLen()
    {
        if (FPos != FEnd && *FPos < 0x80) [[likely]] // most delta times and lengths take one byte
            return *FPos++;
        // Seven bits per byte, high bits first, until a byte below 0x80: 0x81 0x00 gives 128.
        uint32_t Value = 0;
        uint8_t B;
        do {
            B = Byte();
            Value = (Value << 7) | (B & 0x7Fu);
        } while (B >= 0x80);
        return Value;
    }

    const uint8_t* Take(uint32_t Count)
    {
        // The count is compared with the bytes left instead of forming FPos + Count, so a huge
        // Count never makes a pointer past FEnd.
        if (Count > static_cast<uint32_t>(FEnd - FPos)) [[unlikely]]
            Fail("Unexpected end of track chunk");
        const uint8_t* Start = FPos;
        FPos += Count;
        return Start;
    }

private:
    const uint8_t* FPos;
    const uint8_t* FEnd;
};

struct TDecodedEvent {
    int32_t Tick = 0;
    uint8_t Status = 0;
    uint8_t Data1 = 0;
    uint8_t Data2 = 0;
    bool IsMeta = false;
    uint8_t MetaType = 0;
    const uint8_t* Block = nullptr; // the bytes in the chunk (after the meta type)
    uint32_t BlockLength = 0;
    uint16_t DataLength = 0;
};

// Decodes every event of a chunk and hands each to Sink.
template <class TSink>
void DecodeChunk(const uint8_t* Chunk, uint32_t Length, TSink&& Sink)
{
    TChunkReader Reader(Chunk, Length);
    uint32_t Tick = 0;
    uint8_t RunningStatus = 0;
    bool ContinuationExpected = false;
    while (!Reader.AtEnd()) {
        TDecodedEvent Event;
        // Delta times add up unsigned, so the sum wraps at 2^32 without overflow. The cast then
        // gives the track's int32 tick, which turns negative past 2^31.
        Tick += Reader.VarLen(); // wraps in 32 bits
        Event.Tick = static_cast<int32_t>(Tick);
        const uint8_t B = Reader.Byte();
        // After an F0 or F7 block that does not end in F7 the message goes on, so the next event
        // must be an F7 continuation.
        if (ContinuationExpected && B != 0xF7) [[unlikely]]
            Fail("Error in Sysex");
        const bool NewStatus = B >= 0x80;
        // A data byte reuses the last channel status, and before the first one there is none.
        // Block events (F0, F7, FF) neither set nor clear it, so a message after a meta event can
        // still run on the earlier channel status.
        if (!NewStatus && RunningStatus == 0) [[unlikely]]
            Fail("Error in Running Status");
        Event.Status = NewStatus ? B : RunningStatus;

        // When the status runs on, Data1 is the byte already read. Only a written status becomes
        // running status. DataByteCount decides on a second byte: 0x90 note on reads two, 0xC0
        // program change reads one.
        if (Event.Status < 0xF0) {
            Event.Data1 = NewStatus ? Reader.Byte() : B;
            if (NewStatus)
                RunningStatus = Event.Status;
            if (DataByteCount[Event.Status >> 4] == 2)
                Event.Data2 = Reader.Byte();
        } else if (Event.Status == 0xF0 || Event.Status == 0xF7) {
            // No prefix is stored for these blocks, so their length itself must fit DataLength's
            // 16 bits.
            Event.BlockLength = Reader.VarLen();
            if (Event.BlockLength > 0xFFFF)
                Fail("System exclusive packet too long");
            Event.Block = Reader.Take(Event.BlockLength);
            Event.DataLength = static_cast<uint16_t>(Event.BlockLength);
            // A zero-length block also leaves the message open.
            ContinuationExpected = Event.BlockLength == 0 || Event.Block[Event.BlockLength - 1] != 0xF7;
        } else if (Event.Status == 0xFF) {
            Event.IsMeta = true;
            Event.MetaType = Reader.Byte();
            Event.BlockLength = Reader.VarLen();
            // A meta block also stores its type byte, so DataLength is the length plus one. A
            // length of 0xFFFF would need 0x10000.
            if (Event.BlockLength >= 0xFFFF)
                Fail("Meta event too long");
            Event.Block = Reader.Take(Event.BlockLength);
            Event.DataLength = static_cast<uint16_t>(Event.BlockLength + 1);
        }
        // Other system statuses (0xF1 to 0xF6, 0xF8 to 0xFE) arrive here with neither data bytes
        // nor a block.
        Sink(Event);
    }
}

} // namespace

// A negative MaxRecords reserves nothing, so any later Take of a positive count raises.
TTrackRoom::TTrackRoom(int64_t MaxRecords)
    : FMemory(static_cast<size_t>(MaxRecords > 0 ? MaxRecords : 0) * sizeof(TTrackEvent)), FMaxRecords(MaxRecords)
{
    // Committed whole, so that the pages can be large ones: a page fault for each
    // 4 kB of records costs more than decoding the events in them.
    FMemory.SetCommitted(FMemory.Capacity());
    FMemory.AdviseLargePages();
}

TTrackEvent* TTrackRoom::Take(int32_t Count)
{
    if (FTaken + Count > FMaxRecords)
        throw EVirtualMemory("Size exceeds capacity");
    // FLastTaken keeps the start of this share, so that GiveBack can trim only the newest share.
    FLastTaken = FTaken;
    FTaken += Count;
    return Records() + FLastTaken;
}

void TTrackRoom::GiveBack(const TTrackEvent* End)
{
    // Only the newest share shrinks, and only when End lies inside it. With shares [0,100) and
    // [100,300), End at record 150 leaves FTaken at 150, while End at record 50 or at 300 changes
    // nothing.
    if (End >= Records() + FLastTaken && End < Records() + FTaken)
        FTaken = End - Records();
}

void ReadTrackChunk(TStream& Stream, std::vector<uint8_t>& Events)
{
    if (!ReadChunkId(Stream, "MTrk"))
        throw EMidiTrackStream("Invalid track start ID");
    const uint32_t Length = ReadBigEndianLong(Stream);
    // A length beyond what the stream holds would be a short read; refuse it
    // before allocating a buffer for it.
    if (Length > static_cast<uint64_t>(Stream.Size() - Stream.Position()))
        throw EReadError();
    Events.resize(Length);
    Stream.ReadBuffer(Events.data(), static_cast<int32_t>(Length));
}

// FOwnRoom is declared before FRecords, so it exists when Take runs in this list. The own room
// holds exactly MaxEvents records.
TMidiTrackStream::TMidiTrackStream(int32_t MaxEvents)
    : FOwnRoom(std::make_unique<TTrackRoom>(MaxEvents)), FRecords(FOwnRoom->Take(MaxEvents)), FMaxEvents(MaxEvents)
{
}

TMidiTrackStream::TMidiTrackStream(TTrackRoom& Room, int32_t MaxEvents)
    : FRecords(Room.Take(MaxEvents)), FMaxEvents(MaxEvents)
{
}

const TTrackEvent* TMidiTrackStream::FitRoom()
{
    // Afterwards FEventCount equals FMaxEvents, so any later insert raises EVirtualMemory.
    FMaxEvents = FEventCount;
    return FRecords + FEventCount;
}

TTrackEvent* TMidiTrackStream::Events(int32_t Index) const
{
    if (Index < 0 || Index >= FEventCount)
        return nullptr;
    return FRecords + Index;
}

int32_t TMidiTrackStream::LastMessageTick() const
{
    // Walks back over statuses 0xF0 and above but stops at index 0. Ticks 0 (note), 480 (note),
    // 960 (meta) give 480, and a track of only meta events gives its first event's tick.
    int32_t I = FEventCount - 1;
    if (I < 0)
        return 0;
    while (I > 0 && FRecords[I].Data.Status >= 0xF0)
        --I;
    return FRecords[I].Tick;
}

void TMidiTrackStream::LoadFromStream(TStream& Stream)
{
    std::vector<uint8_t> Events;
    ReadTrackChunk(Stream, Events);
    LoadFromChunk(Events.data(), static_cast<uint32_t>(Events.size()));
}

void TMidiTrackStream::LoadFromChunk(const uint8_t* Events, uint32_t Length)
{
    try {
        DecodeInto(Events, Length);
    } catch (...) {
        // The count and blocks are reset so the track is empty again and can be decoded afresh.
        // Records already written stay in the room but are not counted.
        FEventCount = 0;
        FBlocks.clear();
        throw;
    }
}

void TMidiTrackStream::RaiseRoomFull() { throw EVirtualMemory("Size exceeds capacity"); }

uint32_t TMidiTrackStream::StoreBlock(bool HasPrefix, uint8_t Prefix, const uint8_t* Bytes, uint32_t Length)
{
    // The offset is the buffer's size before appending. A given prefix becomes the block's first
    // byte, so a meta block starts with its type, which FinalEventIsEndOfTrack reads.
    const auto Offset = static_cast<uint32_t>(FBlocks.size());
    if (HasPrefix)
        FBlocks.push_back(Prefix);
    FBlocks.insert(FBlocks.end(), Bytes, Bytes + Length);
    return Offset;
}

// One pass: each event goes straight into its record, its block after the blocks
// before it. The next record is kept in a local, not in the track's fields: byte
// stores may alias anything, and would make the compiler reload those fields.
void TMidiTrackStream::DecodeInto(const uint8_t* Chunk, uint32_t Length)
{
    bool SeenProgram = false, SeenChannel = false, SeenEndOfTrack = false;
    int32_t LastTick = 0;
    TTrackEvent* Next = FRecords;
    TTrackEvent* const End = FRecords + FMaxEvents;
    DecodeChunk(Chunk, Length, [&](const TDecodedEvent& Event) {
        // The check comes before any write, so a chunk with more events than FMaxEvents raises
        // without writing past the room.
        if (Next == End) [[unlikely]]
            RaiseRoomFull();
        TTrackEvent& Record = *Next++;
        Record.Tick = Event.Tick;
        Record.DataLength = Event.DataLength;
        Record.Data.Status = Event.Status;
        LastTick = Event.Tick;
        if (HasDataBlock(Event.Status)) {
            Record.Data.BlockOffset = StoreBlock(Event.IsMeta, Event.MetaType, Event.Block, Event.BlockLength);
            SeenEndOfTrack = SeenEndOfTrack || (Event.IsMeta && Event.MetaType == MetaEndOfTrack);
        } else {
            // Setting BlockOffset to 0 first clears the two payload bytes that Data1 and Data2 do
            // not cover.
            Record.Data.BlockOffset = 0;
            Record.Data.Data1 = Event.Data1;
            Record.Data.Data2 = Event.Data2;
            // Channel comes from the low nibble of the first channel message, and Patch from the
            // first Program Change's Data1. Later messages do not change them.
            if (Event.Status < 0xF0 && !SeenChannel) {
                FChannel = Event.Status & 0x0F;
                SeenChannel = true;
            }
            if ((Event.Status & 0xF0) == 0xC0 && !SeenProgram) {
                FPatch = Event.Data1;
                SeenProgram = true;
            }
        }
    });
    FEventCount = static_cast<int32_t>(Next - FRecords);
    // The added end of track sits at the last event's tick. It needs one more free record, which
    // MaxEventsIn counts.
    if (!SeenEndOfTrack)
        InsertMetaEvent(LastTick, MetaEndOfTrack, 0, nullptr);
}

bool TMidiTrackStream::FinalEventIsEndOfTrack() const
{
    if (FEventCount == 0)
        return false;
    const TTrackEvent& Final = FRecords[FEventCount - 1];
    // DataLength > 0 guards the read of the block's first byte, the meta type.
    return Final.Data.Status == 0xFF && Final.DataLength > 0 && Block(Final)[0] == MetaEndOfTrack;
}

// Among equal ticks a new event goes last, but the final event stays final.
int32_t TMidiTrackStream::InsertPlace(int32_t Tick) const
{
    if (FEventCount == 0)
        return 0;
    const TTrackEvent* Events = FRecords;
    // First event whose tick is greater than Tick.
    int32_t Low = 0, High = FEventCount;
    while (Low < High) {
        const int32_t Middle = Low + (High - Low) / 2;
        if (Events[Middle].Tick <= Tick)
            Low = Middle + 1;
        else
            High = Middle;
    }
    int32_t K;
    // The search found the first later event. A tie with the event before it puts the new event
    // after all events of that tick, unless that event is the final one, which stays last. With
    // ticks 0, 480, 480 (end of track): 480 gives place 2, before the end; 0 gives 1; 240 gives 1.
    // A Tick past every event, with no end of track to stretch, has no place.
    if (Low > 0 && Events[Low - 1].Tick == Tick)
        K = Low - 1;
    else if (Low < FEventCount)
        K = Low;
    else
        throw EMidiTrackStream("System error inserting event");
    return (Events[K].Tick == Tick && K != FEventCount - 1) ? K + 1 : K;
}

TTrackEvent* TMidiTrackStream::InsertRecord(int32_t Tick, const TEventData& Data, uint16_t DataLength)
{
    // The end of track is moved up to Tick first, so the new event still lands before it.
    if (FinalEventIsEndOfTrack() && FRecords[FEventCount - 1].Tick < Tick)
        FRecords[FEventCount - 1].Tick = Tick;
    if (FEventCount == FMaxEvents)
        RaiseRoomFull();
    const int32_t Place = InsertPlace(Tick);
    TTrackEvent* Record = FRecords + Place;
    // Shifts every record from Place on up one slot. A pointer held to one of them then sees a
    // different record.
    std::memmove(static_cast<void*>(Record + 1), Record, static_cast<size_t>(FEventCount - Place) * sizeof(TTrackEvent));
    Record->Tick = Tick;
    Record->DataLength = DataLength;
    Record->Data = Data;
    ++FEventCount;
    return Record;
}

TTrackEvent* TMidiTrackStream::InsertEvent(int32_t Tick, const TEventData& Data) { return InsertRecord(Tick, Data, 0); }

TTrackEvent* TMidiTrackStream::InsertMetaEvent(int32_t Tick, uint8_t MetaType, uint16_t Length, const uint8_t* Bytes)
{
    // A Length of 0xFFFF would wrap DataLength, which is Length + 1, to 0.
    if (Length == 0xFFFF)
        throw EMidiTrackStream("Meta event too long");
    TEventData Data{};
    Data.Status = 0xFF;
    // The block is stored before the record. On a failed insert the buffer is cut back to its
    // earlier size, so no block is left without a record.
    const size_t BlocksBefore = FBlocks.size();
    Data.BlockOffset = StoreBlock(true, MetaType, Bytes, Length);
    try {
        return InsertRecord(Tick, Data, static_cast<uint16_t>(Length + 1));
    } catch (...) {
        FBlocks.resize(BlocksBefore);
        throw;
    }
}
