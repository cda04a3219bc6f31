/*
 * Checks what is read from a song's text. TLyrics::FromSong turns lyric or karaoke text events
 * into lines, paragraphs and syllables, and At finds the line and syllable sung at a tick.
 * ReadSongInfo, KeyName, ReadMarkers and ReadSongLoop read the song's other metadata. Songs are
 * built in memory from bytes by the fixture helpers, or written to a temporary .kar file and
 * loaded from it. Shown flattens the lines into one string and ShownAt turns a moment's indices
 * into texts, so each expectation reads as plain text.
 */
#include "unitLyrics.h"

#include "KarFixture.h"
#include "SongFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace {

// The lines, "|" between them, "¶" before those that start a paragraph.
std::string Shown(const TLyrics& Lyrics)
{
    std::string Text;
    for (const TLyricLine& Line : Lyrics.Lines()) {
        // The separator goes only between lines, so a single line gives no "|" and a song without
        // lines gives an empty string.
        if (!Text.empty())
            Text += '|';
        if (Line.StartsParagraph)
            Text += "¶";
        // Text() is the whole line, its syllables joined with nothing added between them, as the
        // endless-line test's join shows.
        Text += Line.Text();
    }
    return Text;
}

// One moment as text: the line shown, the syllable sung in it, and the line after it. Each part is
// empty where the moment has no such index.
struct TShownMoment {
    std::string Line, Syllable, NextLine;

    // The defaulted comparison lets EXPECT_EQ compare the three texts member by member.
    bool operator==(const TShownMoment&) const = default;
};

// Prints a moment as three bracketed texts, so an empty part still shows as "[]" in a failure.
void PrintTo(const TShownMoment& Moment, std::ostream* Out)
{
    *Out << "[" << Moment.Line << "] [" << Moment.Syllable << "] [" << Moment.NextLine << "]";
}

// A negative Line or NextLine gives an empty text, and a negative Syllable gives an empty
// syllable, as at tick 0 before the singing starts.
TShownMoment ShownAt(const TLyrics& Lyrics, int32_t Tick)
{
    const TLyricMoment Moment = Lyrics.At(Tick);
    const auto& Lines = Lyrics.Lines();
    const auto LineText = [&](int32_t Index) { return Index < 0 ? std::string() : Lines[Index].Text(); };
    return {LineText(Moment.Line), Moment.Syllable < 0 ? "" : Lines[Moment.Line].Syllables[Moment.Syllable].Text,
        LineText(Moment.NextLine)};
}

// Writes the .kar bytes into Dir and loads the song by its file name, so it is read the way a file
// on disk is, not from bytes in memory. The file lives in the caller's Dir.
std::unique_ptr<TMidiData> LoadedKar(const TTempDir& Dir)
{
    auto Loaded = std::make_unique<TMidiData>(nullptr);
    Loaded->SetFileName(Dir.Write("kotek.kar", PolishKar()));
    Loaded->SetActive(true);
    return Loaded;
}

// A meta event without its delta time.
TBytes MetaEvent(uint8_t Type, const std::string& Bytes)
{
    // The length is written as one byte, and a variable-length quantity reads a single byte as
    // itself only below 128, so the texts passed here stay short.
    TBytes Event{0xFF, Type, static_cast<uint8_t>(Bytes.size())};
    AppendText(Event, Bytes);
    return Event;
}

// A song of one track whose events stand the longest delta time a file holds
// (2^28 - 1 ticks) apart: the tenth stands past 2^31, where 32-bit ticks turn
// negative, the eighteenth past 2^32, where they come round to small ones again.
TBytes EventsFarApart(const std::vector<TBytes>& Events)
{
    TBytes Track;
    for (size_t I = 0; I < Events.size(); ++I) {
        AppendVarLen(Track, I == 0 ? 0 : 0x0FFFFFFF);
        Track.insert(Track.end(), Events[I].begin(), Events[I].end());
    }
    Track.insert(Track.end(), {0x00, 0xFF, 0x2F, 0x00});
    // The global Track helper is written with "::" because the local vector named Track hides it.
    return Concat({Header(0, 1, 96), ::Track(Track)});
}

} // namespace

// No encoding is passed, so the .kar's text is read as Windows-1250, the default that the encoding
// test below also relies on.
TEST(Lyrics, PolishKarInWindows1250IsReadIntoLinesAndParagraphs)
{
    TTempDir Dir;
    const TLyrics Lyrics = TLyrics::FromSong(*LoadedKar(Dir));
    EXPECT_EQ(Shown(Lyrics), "¶Wlazł kotek na płotek|i mruga|¶Śliczna to piosenka");
}

TEST(Lyrics, TheSungSyllableFollowsTheTickForwardAndBack)
{
    TTempDir Dir;
    const TLyrics Lyrics = TLyrics::FromSong(*LoadedKar(Dir));
    const std::string First = "Wlazł kotek na płotek", Second = "i mruga", Third = "Śliczna to piosenka";
    const struct {
        int32_t Tick;
        TShownMoment Expected;
    } Moments[] = {
        {0, {First, "", Second}},       // before the singing: the first line, nothing sung
        {600, {First, "pło", Second}},
        {864, {Second, "mru", Third}},  // at the syllable's own tick
        {1151, {Second, "ga", Third}},  // a line stays until the next one starts
        {5000, {Third, "ka", ""}},
        {300, {First, "ko", Second}},   // moved back
    };
    // The last moment goes back after 5000, so At must give the same answer for a tick whatever
    // tick was asked before it.
    for (const auto& Moment : Moments)
        EXPECT_EQ(ShownAt(Lyrics, Moment.Tick), Moment.Expected) << "tick " << Moment.Tick;
}

struct TLyricsCase {
    std::string Name;
    TBytes File;
    std::string Shown;
};

class LyricSources : public testing::TestWithParam<TLyricsCase> {};

TEST_P(LyricSources, GiveTheirLines)
{
    EXPECT_EQ(Shown(TLyrics::FromSong(*SongFrom(GetParam().File))), GetParam().Shown);
}

// Lyric events are used ahead of text events. Among tracks, the one with more lyric events (two
// against one) is sung. Text events made only of the marks "/" and "\" add no empty line, and text
// with no such marks counts as no lyrics at all.
INSTANTIATE_TEST_SUITE_P(Cases, LyricSources,
    testing::Values(
        // UTF-8 lyric events, carriage return ending a line and line feed a
        // paragraph; the .kar-looking text of another track is not sung.
        TLyricsCase{"LyricEventsInUtf8WinOverText",
            SongOfTracks({TTrackWriter().Text(0, "@TTytu\xC5\x82").Text(10, "/nie").Text(20, "to"),
                TTrackWriter().Lyric(0, "Za").Lyric(10, "\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87\r").Lyric(20, "g\xC4\x99\xC5\x9Bl\xC4\x85\n")
                    .Lyric(30, "ja\xC5\xBA\xC5\x84")}),
            "¶Zażółć|gęślą|¶jaźń"},
        TLyricsCase{"TheTrackWithMostLyricEventsSings",
            SongOfTracks({TTrackWriter().Lyric(0, "chórek"), TTrackWriter().Lyric(0, "so").Lyric(10, "lo")}), "¶solo"},
        TLyricsCase{"MarksStandingAloneMakeNoEmptyLine",
            SongOfTracks({TTrackWriter().Text(0, "A").Text(10, "/").Text(20, "\\").Text(30, "B")}), "¶A|¶B"},
        TLyricsCase{"OnlyLineMarksAreNoLyrics",
            SongOfTracks({TTrackWriter().Text(0, "\\").Text(10, "/").Text(20, "/").Text(30, "\\").Note(0, 96)}), ""},
        TLyricsCase{"CommentsOfAnOrdinarySongAreNoLyrics",
            SongOfTracks({TTrackWriter().Text(0, "Sequenced by Jan").Text(0, "Piano").Note(0, 96)}), ""}),
    [](const testing::TestParamInfo<TLyricsCase>& Info) { return Info.param.Name; });

// Thirty thousand syllables of a song that never starts a line: all are kept,
// in lines no longer than a label shows, and each tick still finds its syllable.
TEST(Lyrics, AnEndlessLineIsBrokenBetweenSyllables)
{
    // Syllables end alternately in "-" and " ". Only the first carries "\", so after that one mark
    // 30000 syllables must be split into lines by length alone.
    constexpr int Count = 30000;
    TTrackWriter Words;
    std::string Sung;
    for (int I = 0; I < Count; ++I) {
        const std::string Syllable = std::to_string(I) + (I % 2 == 0 ? "-" : " ");
        Words.Text(I * 2, I == 0 ? "\\" + Syllable : Syllable);
        Sung += Syllable;
    }
    const TLyrics Lyrics = TLyrics::FromSong(*SongFrom(SongOfTracks({Words})));
    std::string Joined;
    for (const TLyricLine& Line : Lyrics.Lines()) {
        // MaxLineBytes bounds each line in bytes, as size() counts them, not in characters.
        EXPECT_LE(Line.Text().size(), TLyrics::MaxLineBytes);
        Joined += Line.Text();
    }
    // The concatenated lines equal the sung text, so breaking them neither drops nor repeats a
    // syllable.
    EXPECT_EQ(Joined, Sung);
    EXPECT_GT(Lyrics.Lines().size(), Sung.size() / TLyrics::MaxLineBytes);
    for (const int I : {0, 1, 12345, Count - 1})
        EXPECT_EQ(ShownAt(Lyrics, I * 2).Syllable, std::to_string(I) + (I % 2 == 0 ? "-" : " ")) << "syllable " << I;
}

// One lyric event of 60 KB: the line holds what a label shows of it, cut where a
// character starts (here every character is the three bytes of "€").
TEST(Lyrics, AnEndlessSyllableIsCutWhereACharacterStarts)
{
    // 20000 three-byte characters make 60000 bytes in a single syllable.
    std::string Euros;
    for (int I = 0; I < 20000; ++I)
        Euros += "\xE2\x82\xAC";
    const TLyrics Lyrics = TLyrics::FromSong(*SongFrom(SongOfTracks({TTrackWriter().Lyric(0, Euros).Lyric(10, "koniec")})));
    // Just two lines: the rest of the cut syllable is dropped, not carried onto more lines, and
    // "koniec" still gets a line of its own.
    ASSERT_EQ(Lyrics.Lines().size(), 2u);
    const std::string First = Lyrics.Lines()[0].Text();
    // Rounding MaxLineBytes down to a multiple of 3 keeps whole characters: if it were 100, the
    // line would keep 99 bytes, or 33 characters.
    EXPECT_EQ(First, Euros.substr(0, TLyrics::MaxLineBytes / 3 * 3));
    EXPECT_EQ(Lyrics.Lines()[1].Text(), "koniec");
}

TEST(Lyrics, LinesPastTheTickLimitComeAfterTheOnesBefore)
{
    // Type 0x05 is the lyric meta event. Each text ends in a carriage return, so each of the 18
    // forms its own line.
    std::vector<TBytes> Lines;
    for (int I = 0; I < 18; ++I)
        Lines.push_back(MetaEvent(0x05, "s" + std::to_string(I) + "\r"));
    const TLyrics Lyrics = TLyrics::FromSong(*SongFrom(EventsFarApart(Lines)));
    // All 18 lines are kept, including those past 2^31 and past 2^32.
    ASSERT_EQ(Lyrics.Lines().size(), 18u);
    const struct {
        int32_t Tick;
        TShownMoment Expected;
    } Moments[] = {
        {0, {"s0", "s0", "s1"}},
        {0x10000000, {"s1", "s1", "s2"}},
        {8 * 0x0FFFFFFF, {"s8", "s8", "s9"}},
        {INT32_MAX, {"s8", "s8", "s9"}}, // the furthest a position goes
    };
    // If s17's tick were cut to 32 bits it would be 268435439, between s0 and s1, and the first
    // moment's next line would be s17 instead of s1. INT32_MAX lies 7 ticks past s8 and still
    // shows s8.
    for (const auto& Moment : Moments)
        EXPECT_EQ(ShownAt(Lyrics, Moment.Tick), Moment.Expected) << "tick " << Moment.Tick;
}

// An empty TLyrics answers any tick with a value-initialized moment.
TEST(Lyrics, ASongWithoutWordsHasNoLineAtAnyTick)
{
    const TLyrics Lyrics = TLyrics::FromSong(*SongFrom(SongOfTracks({TTrackWriter().Note(0, 96)})));
    EXPECT_TRUE(Lyrics.Empty());
    EXPECT_EQ(Lyrics.At(0), TLyricMoment{});
}

// The .kar goes through LoadedKar's file path. Title matches the first of KarTitles.
TEST(SongInfo, KarTellsTitleCopyrightAndTheFirstOfEachSetting)
{
    TTempDir Dir;
    const TSongInfo Info = ReadSongInfo(*LoadedKar(Dir));
    EXPECT_EQ(Info.Title, "Wlazł kotek");
    EXPECT_EQ(Info.KarTitles, (std::vector<std::string>{"Wlazł kotek", "Ludowa"}));
    EXPECT_EQ(Info.KarInfo, std::vector<std::string>{"przedszkole"});
    EXPECT_EQ(Info.Copyright, "© 2026 Małgorzata");
    EXPECT_DOUBLE_EQ(Info.TempoBpm, 100.0);
    EXPECT_EQ(Info.TimeSignature, "3/4");
    EXPECT_EQ(Info.Key, "F-dur"); // the first track's wins over the third's at the same tick
    EXPECT_EQ(Info.TrackCount, 3);
    EXPECT_EQ(Info.EventCount, 8 + 21 + 5); // each track's events and its end
}

// With no tempo or meter events the song reports 120 beats a minute and 4/4, and the missing texts
// are empty strings.
TEST(SongInfo, ASongThatTellsNothingHasTheStandardTempoAndMeter)
{
    const TSongInfo Info = ReadSongInfo(*SongFrom(SongOfTracks({TTrackWriter().Note(0, 96)})));
    EXPECT_EQ(Info.Title, "");
    EXPECT_EQ(Info.Copyright, "");
    EXPECT_DOUBLE_EQ(Info.TempoBpm, 120.0);
    EXPECT_EQ(Info.TimeSignature, "4/4");
    EXPECT_EQ(Info.Key, "");
    EXPECT_EQ(Info.EventCount, 3);
}

// Nine text events pad the song, so the second tempo stands at 10 × 268435455 = 2684354550 ticks,
// past 2^31. Read as a signed 32-bit tick, it would fall before tick 0 and win.
TEST(SongInfo, ATempoPastTheTickLimitComesAfterTheFirst)
{
    std::vector<TBytes> Events{MetaEvent(0x51, "\x09\x27\xC0")}; // 100 beats a minute
    Events.resize(10, MetaEvent(0x01, "..."));
    Events.push_back(MetaEvent(0x51, "\x0F\x42\x40")); // 60, past 2^31
    EXPECT_DOUBLE_EQ(ReadSongInfo(*SongFrom(EventsFarApart(Events))).TempoBpm, 100.0);
}

// Sharps run from -7 to 7, with negatives counting flats, and 8 or -8 give an empty name. The
// names follow the usage where B means B flat and H means B natural, so -2 gives B-dur and 5 gives
// H-dur.
TEST(SongInfo, KeyNamesAreThePolishOnes)
{
    const struct {
        int Sharps;
        bool Minor;
        const char* Name;
    } Keys[] = {
        {0, false, "C-dur"}, {-1, false, "F-dur"}, {-2, false, "B-dur"}, {5, false, "H-dur"}, {7, false, "Cis-dur"},
        {-7, false, "Ces-dur"}, {0, true, "a-moll"}, {2, true, "h-moll"}, {3, true, "fis-moll"}, {-7, true, "as-moll"},
        {8, false, ""}, {-8, true, ""},
    };
    for (const auto& Key : Keys)
        EXPECT_EQ(KeyName(Key.Sharps, Key.Minor), Key.Name) << Key.Sharps << (Key.Minor ? " minor" : " major");
}

namespace {

// Only the Note On. TwoTracks adds its Note Off at 960, which ends the song for the loop cases.
const TBytes NoteTo960 = {0x90, 0x3C, 0x64};

// Two tracks: a conductor track of Meta events and one of notes to tick 960.
std::unique_ptr<TMidiData> TwoTracks(const std::vector<TTimedEvent>& Meta, std::vector<TTimedEvent> Notes = {})
{
    // Notes is taken by value, so the Note On at tick 0 can go first and the Note Off at tick 960
    // last, around the case's own events.
    Notes.insert(Notes.begin(), {0, NoteTo960});
    Notes.push_back({960, {0x80, 0x3C, 0x00}});
    return SongFrom(Concat({Header(1, 2, 96), TrackOf(Meta), TrackOf(Notes)}));
}

TBytes Marker(const std::string& Text) { return MetaEvent(0x06, Text); }

} // namespace

// Markers from both tracks are merged by tick, with the first track's ahead at an equal tick
// (Refren before Solo). The text event at 385 is left out.
TEST(SongMarkers, AreTheMarkerEventsInTimeOrderAcrossTracks)
{
    const auto Song = SongFrom(Concat({Header(1, 2, 96),
        TrackOf({{0, Marker("Intro")}, {384, Marker("Refren")}, {385, MetaEvent(0x01, "tekst")}}),
        TrackOf({{0, NoteTo960}, {192, Marker("Zwrotka")}, {384, Marker("Solo")}, {960, {0x80, 0x3C, 0x00}}})}));
    EXPECT_EQ(ReadMarkers(*Song),
        (std::vector<TSongMarker>{{0, "Intro"}, {192, "Zwrotka"}, {384, "Refren"}, {384, "Solo"}}));
}

// A track-name event (type 0x03) is no marker, and the marker's bytes are decoded the same way as
// the song's other text.
TEST(SongMarkers, AreReadAsTheSongsOtherText)
{
    const auto Song = TwoTracks({{0, Marker("Pocz\xB9tek")}, {0, MetaEvent(0x03, "Pi\xEA\x9Cni")}});
    EXPECT_EQ(ReadMarkers(*Song), (std::vector<TSongMarker>{{0, "Początek"}}));
}

// Only nine of the ten markers come back. The tenth, at 9 × 268435455, lies past INT32_MAX, and
// the ninth, at 2147483640, is the last one kept.
TEST(SongMarkers, PastTheTickLimitAreLeftOut)
{
    const auto Song = SongFrom(EventsFarApart({Marker("A"), Marker("B"), Marker("C"), Marker("D"), Marker("E"),
        Marker("F"), Marker("G"), Marker("H"), Marker("I"), Marker("J")}));
    const auto Markers = ReadMarkers(*Song);
    ASSERT_EQ(Markers.size(), 9u);
    EXPECT_EQ(Markers.back(), (TSongMarker{8 * 0x0FFFFFFF, "I"}));
}

struct TSongLoopCase {
    std::string Name;
    std::vector<TTimedEvent> Meta;
    std::vector<TTimedEvent> Notes;
    std::optional<TLoopRange> Loop;
};

void PrintTo(const TSongLoopCase& Case, std::ostream* Out) { *Out << Case.Name; }

class SongLoops : public testing::TestWithParam<TSongLoopCase> {};

// 960 is passed as the song's end: the tick of the Note Off that TwoTracks adds.
TEST_P(SongLoops, AreWhatTheSongMarks)
{
    const auto Song = TwoTracks(GetParam().Meta, GetParam().Notes);
    EXPECT_EQ(ReadSongLoop(*Song, 960), GetParam().Loop);
}

// Marker names match in any letter case, with surrounding blanks trimmed, and only the first
// marker of each kind counts. A missing end, or one past the song's end, becomes 960; a missing
// start becomes 0; an end before the start gives no loop. Controller 111 starts a loop at its tick
// that runs to the end, with the first such controller counting. Markers win over the controller,
// and a controller at the song's end gives no loop.
INSTANTIATE_TEST_SUITE_P(Cases, SongLoops,
    testing::Values(TSongLoopCase{"None", {{0, Marker("Intro")}}, {}, std::nullopt},
        TSongLoopCase{"Markers", {{192, Marker("loopStart")}, {768, Marker("loopEnd")}}, {}, TLoopRange{192, 768}},
        TSongLoopCase{"MarkersInAnyLetterCaseAndBlanks", {{192, Marker("LOOPSTART")}, {768, Marker(" LoopEnd\r\n")}},
            {}, TLoopRange{192, 768}},
        TSongLoopCase{"TheFirstOfEachMarker",
            {{192, Marker("loopStart")}, {384, Marker("loopStart")}, {768, Marker("loopEnd")}, {800, Marker("loopEnd")}},
            {}, TLoopRange{192, 768}},
        TSongLoopCase{"OnlyAStartLoopsToTheSongsEnd", {{192, Marker("loopstart")}}, {}, TLoopRange{192, 960}},
        TSongLoopCase{"OnlyAnEndLoopsFromTheStart", {{768, Marker("loopend")}}, {}, TLoopRange{0, 768}},
        TSongLoopCase{"AnEndPastTheLastNoteIsTheSongsEnd", {{192, Marker("loopStart")}, {1200, Marker("loopEnd")}}, {},
            TLoopRange{192, 960}},
        TSongLoopCase{"AnEndBeforeTheStartIsNoLoop", {{768, Marker("loopStart")}, {192, Marker("loopEnd")}}, {},
            std::nullopt},
        TSongLoopCase{"NotAMarker", {{192, MetaEvent(0x01, "loopStart")}}, {}, std::nullopt},
        TSongLoopCase{"ControllerOneHundredElevenStartsALoopToTheEnd", {},
            {{300, {0xB3, 111, 0}}, {400, {0xB1, 111, 0}}}, TLoopRange{300, 960}},
        TSongLoopCase{"MarkersBeforeTheController", {{192, Marker("loopStart")}}, {{96, {0xB0, 111, 0}}},
            TLoopRange{192, 960}},
        TSongLoopCase{"AControllerAtTheEndIsNoLoop", {}, {{960, {0xB0, 111, 0}}}, std::nullopt}),
    [](const testing::TestParamInfo<TSongLoopCase>& Info) { return Info.param.Name; });

// One .kar written in each encoding the user may choose, its words read in it.
TEST(Lyrics, AKarIsReadInTheEncodingChosenForIt)
{
    // Each case's first syllable begins with "\", which opens the paragraph, and the song opens
    // with the .kar header text event.
    const struct {
        TTextEncoding Encoding;
        std::string First, Second; // the syllables' bytes
        std::string Shown;
    } Cases[] = {
        {TTextEncoding::Utf8, "\\\xC5\xBB\xC3\xB3\xC5\x82", "w", "¶Żółw"},
        {TTextEncoding::Windows1250, "\\\xAF\xF3\xB3", "w", "¶Żółw"},
        {TTextEncoding::Windows1252, "\\Voil\xE0 ", "tout", "¶Voilà tout"},
        {TTextEncoding::ShiftJis, "\\\x82\xB3\x82\xAD", "\x82\xE7", "¶さくら"},
        {TTextEncoding::Koi8R, "\\\xEB\xC1\xD4", "\xC0\xDB\xC1", "¶Катюша"},
    };
    for (const auto& Case : Cases) {
        const auto Song = SongFrom(SongOfTracks({TTrackWriter().Text(0, "@KMIDI KARAOKE FILE").Text(10, Case.First).Text(20, Case.Second)}));
        EXPECT_EQ(Shown(TLyrics::FromSong(*Song, Case.Encoding)), Case.Shown) << EncodingName(Case.Encoding);
    }
    // Left to itself, the Windows-1252 song reads as Windows-1250, which is what the choice is for.
    const auto French = SongFrom(SongOfTracks({TTrackWriter().Text(10, "\\Voil\xE0 ").Text(20, "tout")}));
    EXPECT_EQ(Shown(TLyrics::FromSong(*French)), "¶Voilŕ tout");
}
