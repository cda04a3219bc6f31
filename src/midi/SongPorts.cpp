/*
 * Reads the port events of a song's tracks. InitialPortNumber looks only as far as a track's first
 * channel message. SongPortUse walks every track, carrying the current port along to count port
 * and channel pairs.
 */
#include "SongPorts.h"

#include <bitset>

namespace {

constexpr uint8_t MetaPort = 0x21;
constexpr int32_t PortNumbers = 256;

bool IsChannelMessage(const TTrackEvent& Event) { return Event.Data.Status < 0xF0; }

} // namespace

int32_t PortEventNumber(const TMidiTrackStream& Track, const TTrackEvent& Event)
{
    // A port event is a meta event with at least two data bytes: its type 0x21, then the port
    // number.
    if (Event.Data.Status != 0xFF || Event.DataLength < 2)
        return -1;
    const uint8_t* Block = Track.Block(Event);
    return Block[0] == MetaPort ? Block[1] : -1;
}

int32_t InitialPortNumber(const TMidiTrackStream& Track)
{
    for (int32_t Index = 0; Index < Track.EventCount(); ++Index) {
        const TTrackEvent& Event = *Track.Events(Index);
        // A channel message seen before any port event plays on port 0, so later port events don't
        // count.
        if (IsChannelMessage(Event))
            return 0;
        if (const int32_t Number = PortEventNumber(Track, Event); Number >= 0)
            return Number;
    }
    return 0;
}

TSongPortUse SongPortUse(const TMidiData& Song)
{
    std::bitset<PortNumbers> Named;
    std::bitset<PortNumbers * 16> Used; // port number * 16 + channel
    for (int32_t T = 0; T < Song.TrackCount(); ++T) {
        const TMidiTrackStream& Track = *Song.Tracks(T);
        int32_t Port = 0;
        for (int32_t Index = 0; Index < Track.EventCount(); ++Index) {
            const TTrackEvent& Event = *Track.Events(Index);
            // Port restarts at 0 for each track: channel 3 heard after a port event naming 2 sets
            // bit 2 * 16 + 3 = 35.
            if (IsChannelMessage(Event))
                Used.set(static_cast<size_t>(Port * 16 + (Event.Data.Status & 0x0F)));
            else if (const int32_t Number = PortEventNumber(Track, Event); Number >= 0)
                Named.set(static_cast<size_t>(Port = Number));
        }
    }
    TSongPortUse Use;
    for (int32_t Number = 0; Number < PortNumbers; ++Number)
        if (Named.test(static_cast<size_t>(Number)))
            Use.Ports.push_back(Number);
    Use.Channels = static_cast<int32_t>(Used.count());
    return Use;
}
