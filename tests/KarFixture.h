// Songs written event by event at absolute ticks: songs with words, a Polish
// karaoke song in Windows-1250 as such files come, and long songs.
#pragma once

#include "SmfBytes.h"

#include <cstdint>
#include <initializer_list>
#include <string>

// The events of one track, written at absolute ticks in time order.
class TTrackWriter {
public:
    TTrackWriter& Meta(int32_t Tick, uint8_t Type, const std::string& Bytes)
    {
        Delta(Tick);
        FEvents.insert(FEvents.end(), {0xFF, Type});
        AppendVarLen(FEvents, static_cast<uint32_t>(Bytes.size()));
        AppendText(FEvents, Bytes);
        return *this;
    }
    TTrackWriter& Text(int32_t Tick, const std::string& Bytes) { return Meta(Tick, 0x01, Bytes); }
    TTrackWriter& Lyric(int32_t Tick, const std::string& Bytes) { return Meta(Tick, 0x05, Bytes); }
    TTrackWriter& Note(int32_t Tick, int32_t Length)
    {
        Delta(Tick);
        FEvents.insert(FEvents.end(), {0x90, 0x3C, 0x64});
        Delta(Tick + Length);
        FEvents.insert(FEvents.end(), {0x80, 0x3C, 0x00});
        return *this;
    }
    TBytes Chunk() const { return Track(Concat({FEvents, {0x00, 0xFF, 0x2F, 0x00}})); }

private:
    void Delta(int32_t Tick)
    {
        AppendVarLen(FEvents, static_cast<uint32_t>(Tick - FTick));
        FTick = Tick;
    }

    TBytes FEvents;
    int32_t FTick = 0;
};

inline TBytes SongOfTracks(std::initializer_list<TTrackWriter> Tracks)
{
    TBytes File = Header(1, static_cast<uint16_t>(Tracks.size()), 96);
    for (const TTrackWriter& Writer : Tracks)
        File = Concat({File, Writer.Chunk()});
    return File;
}

// Quarters quarter notes at the slowest tempo a file holds (16.777 s a quarter):
// a song of hours or months in a few events.
inline TBytes SlowestSong(int32_t Quarters)
{
    TTrackWriter Conductor;
    Conductor.Meta(0, 0x51, "\xFF\xFF\xFF");
    TTrackWriter Notes;
    Notes.Note(0, 96 * Quarters);
    return SongOfTracks({Conductor, Notes});
}

// A karaoke song as Polish .kar files come: Windows-1250 text, "@" headers,
// syllables with "\" and "/" marks in a "Words" track, 96 ticks a quarter.
inline TBytes PolishKar()
{
    TTrackWriter Conductor;
    Conductor.Meta(0, 0x03, "Wlaz\xB3 kotek")
        .Meta(0, 0x02, "\xA9 2026 Ma\xB3gorzata")
        .Meta(0, 0x51, "\x09\x27\xC0") // 100 beats a minute
        .Meta(0, 0x58, std::string("\x03\x02\x18\x08", 4))
        .Meta(0, 0x59, std::string("\xFF\x00", 2)) // F major
        .Text(0, "@KMIDI KARAOKE FILE")
        .Meta(960, 0x51, "\x07\xA1\x20");
    TTrackWriter Words;
    Words.Meta(0, 0x03, "Words")
        .Text(0, "@LPOL")
        .Text(0, "@TWlaz\xB3 kotek")
        .Text(0, "@TLudowa")
        .Text(0, "@Iprzedszkole")
        .Text(192, "\\Wlaz\xB3 ")
        .Text(288, "ko")
        .Text(384, "tek ")
        .Text(480, "na ")
        .Text(576, "p\xB3o")
        .Text(672, "tek")
        .Text(768, "/i ")
        .Text(864, "mru")
        .Text(960, "ga")
        .Text(1152, "\\\x8Clicz")
        .Text(1248, "na ")
        .Text(1344, "to ")
        .Text(1440, "pio")
        .Text(1536, "sen")
        .Text(1632, "ka");
    TTrackWriter Piano;
    // One note as long as the words, so that the song plays to its last syllable.
    Piano.Meta(0, 0x59, std::string("\x02\x00", 2)).Text(0, "Piano").Note(0, 1728);
    return SongOfTracks({Conductor, Words, Piano});
}
