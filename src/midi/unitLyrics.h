// The words of a song for singing along, and what a song tells about itself:
// its information, its markers and the loop it marks.
// Text is UTF-8: a song whose text is all well-formed UTF-8 is read as UTF-8,
// any other as Windows-1250, the code page of Polish karaoke files, unless the
// words are read in an encoding chosen for the song.
#pragma once

#include "unitMidiGlobals.h"
#include "platform/TextEncoding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TMidiData;

// Ticks here count on in the song's own order past 2^31 and 2^32, where a
// track's 32-bit ticks wrap round.
struct TLyricSyllable {
    int64_t Tick;
    std::string Text;
};

struct TLyricLine {
    bool StartsParagraph = false;
    std::vector<TLyricSyllable> Syllables; // never empty, in time order

    int64_t Tick() const { return Syllables.front().Tick; }
    std::string Text() const;
};

// What is sung at a moment, as indexes: Line in the lyrics' lines (-1 when the
// song has none; the first line before the singing starts), Syllable in that
// line (-1 before its first syllable), NextLine (-1 after the last line).
struct TLyricMoment {
    int32_t Line = -1;
    int32_t Syllable = -1;
    int32_t NextLine = -1;

    bool operator==(const TLyricMoment&) const = default;
};

class TLyrics {
public:
    TLyrics() = default;
    // Lines as they are: each holds a syllable, and they come in time order.
    explicit TLyrics(std::vector<TLyricLine> Lines);

    // The lyric events (meta 0x05) of the song's track that has the most of them;
    // when there are none, the text events (meta 0x01) of a .kar file: "@" headers
    // are left out, "/" starts a line and "\" a paragraph. In lyric events a
    // trailing carriage return ends a line and a line feed a paragraph, and the
    // .kar marks are understood too. The text is read in Encoding.
    static TLyrics FromSong(const TMidiData& Song, TTextEncoding Encoding = TTextEncoding::Automatic);

    // No label shows more of a line: a longer one is broken before the syllable
    // that would pass this, and a longer syllable is cut, so that showing the
    // sung syllable costs little however the song's words are laid out.
    static constexpr size_t MaxLineBytes = 256;

    bool Empty() const { return FLines.empty(); }
    const std::vector<TLyricLine>& Lines() const { return FLines; }

    // By binary search, so that every step of playback may ask.
    TLyricMoment At(int64_t Tick) const;

private:
    enum class TBreak { None, Line, Paragraph };

    void Add(int64_t Tick, std::string Text);
    bool LastLineFits(const std::string& Text) const;

    std::vector<TLyricLine> FLines;
    TBreak FPendingBreak = TBreak::None;
};

struct TSongInfo {
    std::string Title;                  // the first track's name
    std::vector<std::string> KarTitles; // the "@T" headers of a .kar: the title, then usually the performer
    std::vector<std::string> KarInfo;   // the "@I" headers
    std::string Copyright;
    double TempoBpm = 120;              // the first tempo; a song without one plays at 120
    uint32_t MicrosecondsPerQuarter = 500000; // the same, as the song writes it
    std::string TimeSignature = "4/4";  // the first one
    int BeatsPerBar = 4;                // the same: its numerator
    int BeatNote = 4;                   // and its denominator, the note that makes a beat
    std::string Key;                    // the first key signature, e.g. "fis-moll"; empty when none
    int32_t TrackCount = 0;
    int64_t EventCount = 0;
};

// The earliest of each kind of event counts: by tick, the earlier track first.
TSongInfo ReadSongInfo(const TMidiData& Song);

// A key signature's name as Polish musicians write it: "B-dur" for B flat major,
// "h-moll" for B minor. Empty for a count of sharps (negative: flats) beyond seven.
std::string KeyName(int Sharps, bool Minor);

// A marker event (meta 0x06): where the song says a part of it begins.
struct TSongMarker {
    int32_t Tick;
    std::string Text;

    bool operator==(const TSongMarker&) const = default;
};

// The song's markers in time order, the earlier track's first at one tick; markers
// past the ticks a position reaches (2^31) are left out.
std::vector<TSongMarker> ReadMarkers(const TMidiData& Song);

// The loop the song marks for itself, SongEnd being its last tick: the markers
// "loopStart" and "loopEnd" (in any letter case, the first of each), from the
// song's start or to SongEnd where one is missing; without them, from the first
// controller 111 to SongEnd. Nothing when it marks none, or only an empty loop.
std::optional<TLoopRange> ReadSongLoop(const TMidiData& Song, int32_t SongEnd);
