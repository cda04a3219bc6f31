// The songs the end-to-end tests play to recording JACK clients, what each
// port should receive of them, and the config.xml that names the recorders.
#pragma once

#include "SmfBytes.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using TMessages = std::vector<std::vector<uint8_t>>;

constexpr uint16_t Mask = 0x00F5; // channels 1, 3, 5, 6, 7, 8 to Port A; the rest to Port B

// A track of a song: its channel, the port its port event names (-1: none), and
// its number, which gives its program (the number plus one) and its first note.
struct TTrackSpec {
    int Channel;
    int Port = -1;
    int Number = 0;
};

// Tracks numbered in their order.
inline std::vector<TTrackSpec> NumberedTracks(std::vector<TTrackSpec> Tracks)
{
    for (size_t Number = 0; Number < Tracks.size(); ++Number)
        Tracks[Number].Number = static_cast<int>(Number);
    return Tracks;
}

// A song of Quarters quarter notes at 96 ppqn and 250 ms a quarter, with a track
// for each of Tracks: its port event first, its program, a controller, then
// quarter notes from FirstNote plus its number.
inline TBytes SongOfTracks(const std::vector<TTrackSpec>& Tracks, int Quarters, uint8_t FirstNote)
{
    TBytes File = Concat({Header(1, static_cast<uint16_t>(Tracks.size() + 1), 96), Track({0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90})});
    for (const TTrackSpec& Spec : Tracks) {
        const auto Status = static_cast<uint8_t>(Spec.Channel);
        TBytes Events;
        if (Spec.Port >= 0)
            Events = {0x00, 0xFF, 0x21, 0x01, static_cast<uint8_t>(Spec.Port)};
        Events.insert(Events.end(), {0x00, static_cast<uint8_t>(0xC0 | Status), static_cast<uint8_t>(Spec.Number + 1), 0x00,
                                        static_cast<uint8_t>(0xB0 | Status), 0x07, static_cast<uint8_t>(100 - Spec.Channel)});
        for (int Q = 0; Q < Quarters; ++Q) {
            const auto Note = static_cast<uint8_t>(FirstNote + Spec.Number + Q);
            Events.insert(Events.end(), {0x00, static_cast<uint8_t>(0x90 | Status), Note, 90});
            AppendVarLen(Events, 96);
            Events.insert(Events.end(), {static_cast<uint8_t>(0x80 | Status), Note, 0});
        }
        const TBytes Chunk = Track(Events);
        File.insert(File.end(), Chunk.begin(), Chunk.end());
    }
    return File;
}

// What a port should receive of SongOfTracks: the program of each of its tracks
// (those Mine says are its) as the song is readied, then per tick the due events
// of each of its tracks in track order.
inline TMessages ExpectedOfTracks(const std::vector<TTrackSpec>& Tracks, int Quarters, uint8_t FirstNote,
    const std::function<bool(const TTrackSpec&)>& Mine)
{
    std::vector<TTrackSpec> Its;
    std::copy_if(Tracks.begin(), Tracks.end(), std::back_inserter(Its), Mine);
    const auto Status = [](int Kind, const TTrackSpec& Spec) { return static_cast<uint8_t>(Kind | Spec.Channel); };
    const auto Note = [FirstNote](const TTrackSpec& Spec, int Q) { return static_cast<uint8_t>(FirstNote + Spec.Number + Q); };
    TMessages Result;
    for (const TTrackSpec& Spec : Its)
        Result.push_back({Status(0xC0, Spec), static_cast<uint8_t>(Spec.Number + 1)});
    for (const TTrackSpec& Spec : Its) {
        Result.push_back({Status(0xC0, Spec), static_cast<uint8_t>(Spec.Number + 1)});
        Result.push_back({Status(0xB0, Spec), 0x07, static_cast<uint8_t>(100 - Spec.Channel)});
        Result.push_back({Status(0x90, Spec), Note(Spec, 0), 90});
    }
    for (int Q = 1; Q <= Quarters; ++Q)
        for (const TTrackSpec& Spec : Its) {
            Result.push_back({Status(0x80, Spec), Note(Spec, Q - 1), 0});
            if (Q < Quarters)
                Result.push_back({Status(0x90, Spec), Note(Spec, Q), 90});
        }
    return Result;
}

// A track for each of Channels, numbered by its channel.
inline std::vector<TTrackSpec> ChannelTracks(const std::vector<int>& Channels)
{
    std::vector<TTrackSpec> Tracks;
    for (int Channel : Channels)
        Tracks.push_back({Channel, -1, Channel});
    return Tracks;
}

// A song of a track for each of Channels.
inline TBytes Song(const std::vector<int>& Channels, int Quarters, uint8_t FirstNote)
{
    return SongOfTracks(ChannelTracks(Channels), Quarters, FirstNote);
}

// What Port A (or Port B) should receive of Song under Mask.
inline TMessages Expected(const std::vector<int>& Channels, int Quarters, uint8_t FirstNote, bool PortA)
{
    return ExpectedOfTracks(ChannelTracks(Channels), Quarters, FirstNote,
        [PortA](const TTrackSpec& Spec) { return ((Mask >> Spec.Channel) & 1) == (PortA ? 1 : 0); });
}

// The messages a port received before the program's own clean-up (controller
// resets and All Notes Off when it closed).
inline TMessages SongPart(const TMessages& Received, size_t Count)
{
    return TMessages(Received.begin(), Received.begin() + static_cast<std::ptrdiff_t>(std::min(Count, Received.size())));
}

inline void WriteFile(const QString& Path, const QByteArray& Bytes)
{
    QDir().mkpath(QFileInfo(Path).path());
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(Bytes);
}

// MoreOutputs follow the mask inside <MIDIOutputs>.
inline QByteArray Settings(const std::string& PortA, const std::string& PortB, bool Autostart, const QByteArray& MoreOutputs = {})
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!--Bivoxa OEM-->\r\n<Settings><WindowSettings><Auto>")
        + (Autostart ? "-1" : "0") + "</Auto></WindowSettings><MIDISettings><MIDIOutputs><PortAIndex>"
        + QByteArray::fromStdString(PortA) + "</PortAIndex><PortBIndex>" + QByteArray::fromStdString(PortB)
        + "</PortBIndex><SMFMask>" + QByteArray::number(Mask) + "</SMFMask>" + MoreOutputs
        + "</MIDIOutputs></MIDISettings></Settings>\r\n";
}
