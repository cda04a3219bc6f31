// An entry's memory in words, so that a test compares it at a glance and a
// failure says what differs: "tempo 85, transpose -2, muted 4 10, A 1920,
// B 7680, loop, CP1252"; the parts at their defaults are left out, "default" when all are.
#pragma once

#include "playback/SongMemory.h"

#include <QString>
#include <QStringList>

inline QString MemoryText(const TSongMemory& Memory)
{
    QStringList Parts;
    if (Memory.TempoPercent != 100)
        Parts << QString("tempo %1").arg(Memory.TempoPercent);
    if (Memory.Transpose != 0)
        Parts << QString("transpose %1").arg(Memory.Transpose);
    if (Memory.MutedChannels != 0) {
        QString Muted = "muted";
        for (int Channel = 0; Channel < 16; ++Channel)
            if ((Memory.MutedChannels >> Channel & 1) != 0)
                Muted += QString(" %1").arg(Channel + 1);
        Parts << Muted;
    }
    if (Memory.Loop.HasStart())
        Parts << QString("A %1").arg(Memory.Loop.StartTick);
    if (Memory.Loop.HasEnd())
        Parts << QString("B %1").arg(Memory.Loop.EndTick);
    if (Memory.Loop.Enabled)
        Parts << "loop";
    if (Memory.Encoding != TTextEncoding::Automatic)
        Parts << QString::fromUtf8(EncodingName(Memory.Encoding).data());
    return Parts.isEmpty() ? QString("default") : Parts.join(", ");
}
