// The notes a device still sounds after the messages it was sent: a Note Off (or a
// Note On of velocity 0) ends one Note On of its channel and key, All Sound Off ends
// all of its channel, and All Notes Off too where the caller counts it so.
#pragma once

#include "cmpMidiOutput.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

// Each (channel, key) still sounding, with how many Note Ons hold it.
inline std::map<std::pair<int, int>, int> Sounding(const std::vector<std::vector<uint8_t>>& Messages, bool AllNotesOffEnds = false)
{
    std::map<std::pair<int, int>, int> Notes;
    for (const auto& Message : Messages) {
        const int Kind = Message[0] & 0xF0, Channel = Message[0] & 0x0F;
        const std::pair<int, int> Key{Channel, Message[1]};
        if (Kind == 0x90 && Message[2] != 0)
            ++Notes[Key];
        else if ((Kind == 0x80 || Kind == 0x90) && Notes.count(Key) != 0 && --Notes[Key] == 0)
            Notes.erase(Key);
        else if (Kind == 0xB0 && (Message[1] == ccAllSoundOff || (AllNotesOffEnds && Message[1] == ccAllNotesOff)))
            std::erase_if(Notes, [Channel](const auto& Note) { return Note.first.first == Channel; });
    }
    return Notes;
}
