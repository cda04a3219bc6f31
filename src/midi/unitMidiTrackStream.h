// The events of one track in time order, decoded from one MTrk chunk into an
// array of fixed-size records that never moves, with the byte blocks of its
// meta and system-exclusive events kept together in one buffer of the track.
#pragma once

#include "platform/ReservedMemory.h"
#include "unitMidiGlobals.h"
#include "unitVirtualMemory.h"

#include <cstdint>
#include <memory>
#include <vector>

class EMidiTrackStream : public Exception {
public:
    using Exception::Exception;
};

// Address space for the records of tracks, reserved and committed once and
// handed out from the front. A song keeps one for all its tracks, so that its
// mappings do not grow with its track count; pages that no record reaches take
// no memory, and the pages that records reach may be large ones.
class TTrackRoom {
public:
    // Raises EOutOfResources when the system refuses the memory.
    explicit TTrackRoom(int64_t MaxRecords);

    // Room for Count more records; raises EVirtualMemory beyond MaxRecords.
    TTrackEvent* Take(int32_t Count);
    // Takes back the room after End, when End lies in the room taken last.
    void GiveBack(const TTrackEvent* End);

private:
    TTrackEvent* Records() const { return reinterpret_cast<TTrackEvent*>(FMemory.Base()); }

    TReservedMemory FMemory;
    int64_t FMaxRecords;
    int64_t FTaken = 0;
    int64_t FLastTaken = 0; // where the room taken last starts
};

// Reads the MTrk chunk at the stream's position into Events (its length is the
// chunk's) and leaves the stream just after the chunk.
void ReadTrackChunk(TStream& Stream, std::vector<uint8_t>& Events);

class TMidiTrackStream {
public:
    // A track with room of its own for MaxEvents records.
    explicit TMidiTrackStream(int32_t MaxEvents);
    // A track whose room for MaxEvents records is taken from Room, which must outlive it.
    TMidiTrackStream(TTrackRoom& Room, int32_t MaxEvents);
    TMidiTrackStream(const TMidiTrackStream&) = delete;
    TMidiTrackStream& operator=(const TMidiTrackStream&) = delete;

    // The most events a chunk of Length bytes can hold: each takes a delta time
    // and one byte at least, and an end of track may be added.
    static int64_t MaxEventsIn(uint64_t Length) { return static_cast<int64_t>(Length / 2 + 1); }

    // Decodes the chunk at the stream's position into this empty track and leaves
    // the stream just after the chunk.
    void LoadFromStream(TStream& Stream);
    // Decodes the Length bytes of events of a track chunk into this empty track.
    void LoadFromChunk(const uint8_t* Events, uint32_t Length);

    // Leaves the track room for its events only; returns the end of its records.
    const TTrackEvent* FitRoom();

    int32_t EventCount() const { return FEventCount; }
    // The record at Index, or nullptr outside 0 .. EventCount - 1.
    TTrackEvent* Events(int32_t Index) const;
    // The tick of the last message, as the end of a song is found: meta,
    // system-exclusive and system events at the end do not count, but the first
    // event does when no later one is a message; 0 for an empty track.
    int32_t LastMessageTick() const;
    // The DataLength bytes of the block of a 0xF0, 0xF7 or 0xFF event of this
    // track; nullptr for other events, which have none.
    const uint8_t* Block(const TTrackEvent& Event) const
    {
        return HasDataBlock(Event.Data.Status) ? FBlocks.data() + Event.Data.BlockOffset : nullptr;
    }
    TPatchNo Patch() const { return FPatch; }
    TChannel Channel() const { return FChannel; }

    // Stores a message without a block (not 0xF0, 0xF7 or 0xFF) at its place in time order.
    TTrackEvent* InsertEvent(int32_t Tick, const TEventData& Data);
    // Stores a meta event whose block is MetaType followed by Length bytes.
    TTrackEvent* InsertMetaEvent(int32_t Tick, uint8_t MetaType, uint16_t Length, const uint8_t* Bytes);

private:
    void DecodeInto(const uint8_t* Chunk, uint32_t Length);
    // Raises EVirtualMemory: the track has no room for another record.
    [[noreturn]] static void RaiseRoomFull();
    // Stores Prefix (when HasPrefix) and Length bytes as one block; returns its offset.
    uint32_t StoreBlock(bool HasPrefix, uint8_t Prefix, const uint8_t* Bytes, uint32_t Length);
    TTrackEvent* InsertRecord(int32_t Tick, const TEventData& Data, uint16_t DataLength);
    int32_t InsertPlace(int32_t Tick) const;
    bool FinalEventIsEndOfTrack() const;

    std::unique_ptr<TTrackRoom> FOwnRoom; // for a track outside a song
    TTrackEvent* FRecords;
    int32_t FMaxEvents;
    int32_t FEventCount = 0;
    std::vector<uint8_t> FBlocks;
    TPatchNo FPatch = 0;
    TChannel FChannel = 0;
};
