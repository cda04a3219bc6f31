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
#include <string>
#include <vector>

using TMessages = std::vector<std::vector<uint8_t>>;

constexpr uint16_t Mask = 0x00F5; // channels 1, 3, 5, 6, 7, 8 to Port A; the rest to Port B

// A song of Quarters quarter notes at 96 ppqn and 250 ms a quarter, one track
// per channel used; each track sets a program and a controller, then plays notes.
inline TBytes Song(const std::vector<int>& Channels, int Quarters, uint8_t FirstNote)
{
    TBytes File = Header(1, static_cast<uint16_t>(Channels.size() + 1), 96);
    const TBytes Conductor = Track({0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90});
    File.insert(File.end(), Conductor.begin(), Conductor.end());
    for (int Channel : Channels) {
        const auto Status = static_cast<uint8_t>(Channel);
        TBytes Events = {0x00, static_cast<uint8_t>(0xC0 | Status), static_cast<uint8_t>(Channel + 1), 0x00,
            static_cast<uint8_t>(0xB0 | Status), 0x07, static_cast<uint8_t>(100 - Channel)};
        for (int Q = 0; Q < Quarters; ++Q) {
            const auto Note = static_cast<uint8_t>(FirstNote + Channel + Q);
            Events.insert(Events.end(), {0x00, static_cast<uint8_t>(0x90 | Status), Note, 90});
            AppendVarLen(Events, 96);
            Events.insert(Events.end(), {static_cast<uint8_t>(0x80 | Status), Note, 0});
        }
        const TBytes Chunk = Track(Events);
        File.insert(File.end(), Chunk.begin(), Chunk.end());
    }
    return File;
}

// What a port should receive of a song: each track's first program as the
// song is readied, then per tick the due events of each track in track order.
inline TMessages Expected(const std::vector<int>& Channels, int Quarters, uint8_t FirstNote, bool PortA)
{
    std::vector<int> Mine;
    for (int Channel : Channels)
        if (((Mask >> Channel) & 1) == (PortA ? 1 : 0))
            Mine.push_back(Channel);
    const auto Status = [](int Kind, int Channel) { return static_cast<uint8_t>(Kind | Channel); };
    const auto Note = [FirstNote](int Channel, int Q) { return static_cast<uint8_t>(FirstNote + Channel + Q); };
    TMessages Result;
    for (int Channel : Mine)
        Result.push_back({Status(0xC0, Channel), static_cast<uint8_t>(Channel + 1)});
    for (int Channel : Mine) {
        Result.push_back({Status(0xC0, Channel), static_cast<uint8_t>(Channel + 1)});
        Result.push_back({Status(0xB0, Channel), 0x07, static_cast<uint8_t>(100 - Channel)});
        Result.push_back({Status(0x90, Channel), Note(Channel, 0), 90});
    }
    for (int Q = 1; Q <= Quarters; ++Q)
        for (int Channel : Mine) {
            Result.push_back({Status(0x80, Channel), Note(Channel, Q - 1), 0});
            if (Q < Quarters)
                Result.push_back({Status(0x90, Channel), Note(Channel, Q), 90});
        }
    return Result;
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
