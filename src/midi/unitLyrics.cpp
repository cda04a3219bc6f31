/*
 * Reads a song's lyrics and facts from its meta events. ForEachMeta walks every track, counting
 * ticks in song order across 32-bit wrap. FromSong takes the lyric events of the track holding the
 * most. When no track has any, it takes .kar text events instead, and decodes them in one encoding
 * chosen over the song's text as a whole. Add groups syllables into lines by their break marks and
 * a byte limit, and At finds the line and syllable sounding at a tick. ReadSongInfo, ReadMarkers
 * and ReadSongLoop pick out the title, tempo, meter, key, markers and loop.
 */
#include "unitLyrics.h"

#include "cmpMidiData.h"
#include "platform/Cp1250.h"
#include "platform/TextEncoding.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <optional>
#include <string_view>

namespace {

constexpr uint8_t MetaText = 0x01;
constexpr uint8_t MetaCopyright = 0x02;
constexpr uint8_t MetaTrackName = 0x03;
constexpr uint8_t MetaLyric = 0x05;
constexpr uint8_t MetaMarker = 0x06;
constexpr uint8_t MetaLastText = 0x0F; // 0x01 .. 0x0F are text events
constexpr uint8_t MetaTempo = 0x51;
constexpr uint8_t MetaTimeSignature = 0x58;
constexpr uint8_t MetaKeySignature = 0x59;

struct TMetaEvent {
    int64_t Tick; // in the song's own order
    uint8_t Type;
    std::string_view Data; // the bytes after the type
};

// A track's ticks counted on in the order of its events: a delta time is under
// 2^28 ticks, so each event lies less than 2^31 ticks from the one before, and
// 32-bit ticks that wrapped round past 2^31 or 2^32 still come after those before.
class TSongOrderTicks {
public:
    // The unsigned difference, read as signed, is the step from the last event. For example, from
    // 0xFFFFFFF0 to a tick stored as 0x00000010 it is +32, so the count goes on past 2^32 instead
    // of falling back.
    int64_t Next(int32_t Tick)
    {
        const auto Wrapped = static_cast<uint32_t>(Tick);
        FTick += static_cast<int32_t>(Wrapped - FLast);
        FLast = Wrapped;
        return FTick;
    }

private:
    uint32_t FLast = 0;
    int64_t FTick = 0;
};

template <class TVisit>
void ForEachMeta(const TMidiTrackStream& Track, TVisit&& Visit)
{
    // Each track counts its ticks afresh from 0.
    TSongOrderTicks Ticks;
    for (int32_t I = 0; I < Track.EventCount(); ++I) {
        const TTrackEvent& Event = *Track.Events(I);
        const int64_t Tick = Ticks.Next(Event.Tick);
        if (Event.Data.Status != 0xFF || Event.DataLength == 0)
            continue;
        const uint8_t* Block = Track.Block(Event);
        // The first data byte is the meta type, and the rest is its payload.
        Visit(TMetaEvent{Tick, Block[0], {reinterpret_cast<const char*>(Block + 1), Event.DataLength - 1u}});
    }
}

template <class TVisit>
void ForEachMeta(const TMidiData& Song, TVisit&& Visit)
{
    for (int32_t T = 0; T < Song.TrackCount(); ++T)
        ForEachMeta(*Song.Tracks(T), Visit);
}

// The song's text in the encoding chosen. Automatic follows the project's rule
// for text bytes, taken over the song's text as a whole: one syllable of plain
// ASCII must not decide for the others.
class TSongText {
public:
    explicit TSongText(const TMidiData& Song, TTextEncoding Encoding = TTextEncoding::Automatic) : FEncoding(Encoding)
    {
        if (FEncoding != TTextEncoding::Automatic)
            return;
        // A song with no text events counts as UTF-8. A single invalid event in types 0x01 to 0x0F
        // makes all its text Windows-1250.
        bool Utf8 = true;
        ForEachMeta(Song, [&Utf8](const TMetaEvent& Event) {
            if (Event.Type >= MetaText && Event.Type <= MetaLastText)
                Utf8 = Utf8 && IsValidUtf8(std::string(Event.Data));
        });
        FEncoding = Utf8 ? TTextEncoding::Utf8 : TTextEncoding::Windows1250;
    }

    std::string operator()(std::string_view Bytes) const { return DecodeText(std::string(Bytes), FEncoding); }

private:
    TTextEncoding FEncoding;
};

struct TTimedText {
    int64_t Tick;
    std::string_view Bytes;
};

bool IsKarHeader(std::string_view Bytes) { return !Bytes.empty() && Bytes.front() == '@'; }

bool HasKarMark(std::string_view Bytes)
{
    return !Bytes.empty() && (Bytes.front() == '@' || Bytes.front() == '/' || Bytes.front() == '\\');
}

std::vector<TTimedText> LyricEvents(const TMidiTrackStream& Track)
{
    std::vector<TTimedText> Events;
    ForEachMeta(Track, [&](const TMetaEvent& Event) {
        if (Event.Type == MetaLyric)
            Events.push_back({Event.Tick, Event.Data});
    });
    return Events;
}

// The sung text events of a .kar track; none when the track shows no .kar mark,
// so that the comments of an ordinary song are not taken for words.
std::vector<TTimedText> KarTextEvents(const TMidiTrackStream& Track)
{
    std::vector<TTimedText> Events;
    bool Marked = false;
    ForEachMeta(Track, [&](const TMetaEvent& Event) {
        if (Event.Type != MetaText)
            return;
        // One marked event anywhere in the track is enough to take all its plain text events.
        // Headers starting with '@' mark the track but are never taken as words.
        Marked = Marked || HasKarMark(Event.Data);
        if (!IsKarHeader(Event.Data))
            Events.push_back({Event.Tick, Event.Data});
    });
    return Marked ? Events : std::vector<TTimedText>{};
}

template <class TReadTrack>
std::vector<TTimedText> LargestTrackOf(const TMidiData& Song, TReadTrack&& Read)
{
    std::vector<TTimedText> Largest;
    for (int32_t T = 0; T < Song.TrackCount(); ++T) {
        std::vector<TTimedText> Events = Read(*Song.Tracks(T));
        // Only strictly more events replace the current choice, so on a tie the earlier track
        // wins.
        if (Events.size() > Largest.size())
            Largest = std::move(Events);
    }
    return Largest;
}

// The data of the song's earliest meta event of Type with at least MinLength bytes.
std::optional<std::string_view> FirstMeta(const TMidiData& Song, uint8_t Type, size_t MinLength = 0)
{
    std::optional<TMetaEvent> First;
    ForEachMeta(Song, [&](const TMetaEvent& Event) {
        // On equal ticks, the event met first in track order is kept.
        if (Event.Type == Type && Event.Data.size() >= MinLength && (!First || Event.Tick < First->Tick))
            First = Event;
    });
    return First ? std::optional(First->Data) : std::nullopt;
}

std::string FirstTrackName(const TMidiData& Song, const TSongText& Decode)
{
    std::string Name;
    if (Song.TrackCount() > 0)
        ForEachMeta(*Song.Tracks(0), [&](const TMetaEvent& Event) {
            // Only track 0 is read. A name that decodes to empty text gives way to a later one.
            if (Event.Type == MetaTrackName && Name.empty())
                Name = Decode(Event.Data);
        });
    return Name;
}

void ReadKarHeaders(const TMidiData& Song, const TSongText& Decode, TSongInfo& Info)
{
    ForEachMeta(Song, [&](const TMetaEvent& Event) {
        if (Event.Type != MetaText || Event.Data.size() < 2 || Event.Data[0] != '@')
            return;
        // "@T" lines are titles and "@I" lines are information, each with the two-byte prefix
        // removed.
        if (Event.Data[1] == 'T')
            Info.KarTitles.push_back(Decode(Event.Data.substr(2)));
        else if (Event.Data[1] == 'I')
            Info.KarInfo.push_back(Decode(Event.Data.substr(2)));
    });
}

uint8_t Byte(std::string_view Data, size_t Index) { return static_cast<uint8_t>(Data[Index]); }

// Text is Name in any letter case, blanks round it aside.
bool IsNamed(std::string_view Text, std::string_view Name)
{
    // The NUL byte counts as a blank, so padded marker text still matches.
    const auto Blank = [](char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '\0'; };
    while (!Text.empty() && Blank(Text.front()))
        Text.remove_prefix(1);
    while (!Text.empty() && Blank(Text.back()))
        Text.remove_suffix(1);
    return std::equal(Text.begin(), Text.end(), Name.begin(), Name.end(),
        [](char A, char B) { return std::tolower(static_cast<unsigned char>(A)) == std::tolower(static_cast<unsigned char>(B)); });
}

// The tick of the song's earliest marker named Name.
std::optional<int64_t> FirstMarkerNamed(const TMidiData& Song, std::string_view Name)
{
    std::optional<int64_t> First;
    ForEachMeta(Song, [&](const TMetaEvent& Event) {
        if (Event.Type == MetaMarker && IsNamed(Event.Data, Name) && (!First || Event.Tick < *First))
            First = Event.Tick;
    });
    return First;
}

// The tick of the song's earliest controller 111, the loop start of songs made for games.
std::optional<int64_t> FirstLoopController(const TMidiData& Song)
{
    std::optional<int64_t> First;
    for (int32_t T = 0; T < Song.TrackCount(); ++T) {
        const TMidiTrackStream& Track = *Song.Tracks(T);
        TSongOrderTicks Ticks;
        for (int32_t I = 0; I < Track.EventCount(); ++I) {
            const TTrackEvent& Event = *Track.Events(I);
            const int64_t Tick = Ticks.Next(Event.Tick);
            // A controller 111 on any channel counts. Only the first one in each track is looked
            // at, and the earliest tick across tracks wins.
            if ((Event.Data.Status & 0xF0) == 0xB0 && Event.Data.Data1 == 111) {
                if (!First || Tick < *First)
                    First = Tick;
                break;
            }
        }
    }
    return First;
}

// Text cut to at most Length bytes, where a character starts.
void CutAtCharacter(std::string& Text, size_t Length)
{
    if (Text.size() <= Length)
        return;
    // The cut steps back over UTF-8 continuation bytes. For example, "a" followed by the two bytes
    // of an accented letter, cut to 2, sees a continuation byte at index 2 and keeps 1 byte, "a".
    while (Length > 0 && (Byte(Text, Length) & 0xC0) == 0x80)
        --Length;
    Text.resize(Length);
}

} // namespace

std::string TLyricLine::Text() const
{
    std::string Text;
    for (const TLyricSyllable& Syllable : Syllables)
        Text += Syllable.Text;
    return Text;
}

TLyrics::TLyrics(std::vector<TLyricLine> Lines) : FLines(std::move(Lines)) {}

TLyrics TLyrics::FromSong(const TMidiData& Song, TTextEncoding Encoding)
{
    std::vector<TTimedText> Events = LargestTrackOf(Song, LyricEvents);
    if (Events.empty())
        Events = LargestTrackOf(Song, KarTextEvents);
    const TSongText Decode(Song, Encoding);
    TLyrics Lyrics;
    for (const TTimedText& Event : Events)
        Lyrics.Add(Event.Tick, Decode(Event.Bytes));
    return Lyrics;
}

// A break asked for before a syllable or after one takes effect at the next
// syllable with text, so that a mark standing alone makes no empty line.
void TLyrics::Add(int64_t Tick, std::string Text)
{
    // A leading backslash asks for a new paragraph, and a slash for a new line. The strongest
    // break asked for so far wins.
    if (!Text.empty() && (Text.front() == '\\' || Text.front() == '/')) {
        FPendingBreak = std::max(FPendingBreak, Text.front() == '\\' ? TBreak::Paragraph : TBreak::Line);
        Text.erase(0, 1);
    }
    TBreak BreakAfter = TBreak::None;
    while (!Text.empty() && (Text.back() == '\r' || Text.back() == '\n')) {
        // Trailing '\n' means a paragraph and '\r' a line. Both take effect only at the next
        // syllable with text.
        BreakAfter = std::max(BreakAfter, Text.back() == '\n' ? TBreak::Paragraph : TBreak::Line);
        Text.pop_back();
    }
    if (!Text.empty()) {
        CutAtCharacter(Text, MaxLineBytes);
        // A new line starts for the first syllable, after a break, or when the syllable would take
        // the line past MaxLineBytes. Only the first line, or one after a paragraph break, is
        // flagged as starting a paragraph.
        if (FLines.empty() || FPendingBreak != TBreak::None || !LastLineFits(Text))
            FLines.push_back({FLines.empty() || FPendingBreak == TBreak::Paragraph, {}});
        FLines.back().Syllables.push_back({Tick, std::move(Text)});
        FPendingBreak = TBreak::None;
    }
    FPendingBreak = std::max(FPendingBreak, BreakAfter);
}

bool TLyrics::LastLineFits(const std::string& Text) const
{
    // The line's text is rebuilt on each call, so the check costs the line's length.
    return FLines.back().Text().size() + Text.size() <= MaxLineBytes;
}

TLyricMoment TLyrics::At(int64_t Tick) const
{
    if (FLines.empty())
        return {};
    const auto LineAfter = std::upper_bound(FLines.begin(), FLines.end(), Tick,
        [](int64_t Value, const TLyricLine& Line) { return Value < Line.Tick(); });
    const auto Line = static_cast<int32_t>(std::max<std::ptrdiff_t>(LineAfter - FLines.begin() - 1, 0));
    const std::vector<TLyricSyllable>& Syllables = FLines[Line].Syllables;
    const auto SyllableAfter = std::upper_bound(Syllables.begin(), Syllables.end(), Tick,
        [](int64_t Value, const TLyricSyllable& Syllable) { return Value < Syllable.Tick; });
    const auto NextLine = Line + 1 < static_cast<int32_t>(FLines.size()) ? Line + 1 : -1;
    // The syllable index is -1 when Tick comes before the line's first syllable. NextLine is -1 on
    // the last line.
    return {Line, static_cast<int32_t>(SyllableAfter - Syllables.begin()) - 1, NextLine};
}

TSongInfo ReadSongInfo(const TMidiData& Song)
{
    const TSongText Decode(Song);
    TSongInfo Info;
    Info.Title = FirstTrackName(Song, Decode);
    ReadKarHeaders(Song, Decode, Info);
    if (const auto Copyright = FirstMeta(Song, MetaCopyright))
        Info.Copyright = Decode(*Copyright);
    if (const auto Tempo = FirstMeta(Song, MetaTempo, 3)) {
        // Three big-endian bytes give microseconds per quarter note. For example, 500000 gives
        // 60e6 / 500000 = 120 BPM. A value of 0 leaves the tempo unset.
        const uint32_t MicrosecondsPerQuarter = Byte(*Tempo, 0) << 16 | Byte(*Tempo, 1) << 8 | Byte(*Tempo, 2);
        if (MicrosecondsPerQuarter > 0) {
            Info.TempoBpm = 60e6 / MicrosecondsPerQuarter;
            Info.MicrosecondsPerQuarter = MicrosecondsPerQuarter;
        }
    }
    // The second byte is the power of two of the beat note. For example, bytes 6 and 3 give "6/8".
    // Exponents of 8 or more are ignored, keeping the shift inside the int.
    if (const auto Meter = FirstMeta(Song, MetaTimeSignature, 2); Meter && Byte(*Meter, 1) < 8) {
        Info.BeatsPerBar = Byte(*Meter, 0);
        Info.BeatNote = 1 << Byte(*Meter, 1);
        Info.TimeSignature = std::to_string(Info.BeatsPerBar) + "/" + std::to_string(Info.BeatNote);
    }
    if (const auto Key = FirstMeta(Song, MetaKeySignature, 2))
        Info.Key = KeyName(static_cast<int8_t>(Byte(*Key, 0)), Byte(*Key, 1) != 0);
    Info.TrackCount = Song.TrackCount();
    for (int32_t T = 0; T < Song.TrackCount(); ++T)
        Info.EventCount += Song.Tracks(T)->EventCount();
    return Info;
}

std::string KeyName(int Sharps, bool Minor)
{
    // From seven flats to seven sharps.
    static constexpr std::array<const char*, 15> Major = {
        "Ces", "Ges", "Des", "As", "Es", "B", "F", "C", "G", "D", "A", "E", "H", "Fis", "Cis"};
    static constexpr std::array<const char*, 15> MinorKeys = {
        "as", "es", "b", "f", "c", "g", "d", "a", "e", "h", "fis", "cis", "gis", "dis", "ais"};
    if (Sharps < -7 || Sharps > 7)
        return {};
    // The index runs from 0 at seven flats to 14 at seven sharps. For example, 2 sharps in minor
    // gives index 9, "h-moll".
    const size_t Index = static_cast<size_t>(Sharps + 7);
    return Minor ? std::string(MinorKeys[Index]) + "-moll" : std::string(Major[Index]) + "-dur";
}

std::vector<TSongMarker> ReadMarkers(const TMidiData& Song)
{
    const TSongText Decode(Song);
    std::vector<TSongMarker> Markers;
    ForEachMeta(Song, [&](const TMetaEvent& Event) {
        // Markers beyond the int32 tick range are dropped. The stable sort keeps track order among
        // markers sharing a tick.
        if (Event.Type == MetaMarker && Event.Tick <= std::numeric_limits<int32_t>::max())
            Markers.push_back({static_cast<int32_t>(Event.Tick), Decode(Event.Data)});
    });
    std::stable_sort(Markers.begin(), Markers.end(), [](const TSongMarker& A, const TSongMarker& B) { return A.Tick < B.Tick; });
    return Markers;
}

std::optional<TLoopRange> ReadSongLoop(const TMidiData& Song, int32_t SongEnd)
{
    const std::optional<int64_t> Start = FirstMarkerNamed(Song, "loopStart"), End = FirstMarkerNamed(Song, "loopEnd");
    std::optional<int64_t> From = Start, To = End;
    // Controller 111 stands in for the start only when neither marker exists.
    if (!Start && !End)
        From = FirstLoopController(Song);
    if (!From && !To)
        return std::nullopt;
    // A missing start becomes 0 and a missing end becomes SongEnd, and both are clamped to
    // SongEnd. For example, controller 111 at 960 with SongEnd 3840 gives 960 to 3840. A range
    // that TLoopRange counts as empty gives no loop.
    const TLoopRange Loop = {static_cast<int32_t>(std::min<int64_t>(From.value_or(0), SongEnd)),
        static_cast<int32_t>(std::min<int64_t>(To.value_or(SongEnd), SongEnd))};
    return Loop.Empty() ? std::nullopt : std::optional(Loop);
}
