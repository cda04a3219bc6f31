#include "LyricsLines.h"

#include <gtest/gtest.h>

namespace {

// One unit of width a character, as a fixed-pitch font shows them.
int Characters(std::string_view Text)
{
    int Count = 0;
    for (const char C : Text)
        Count += (static_cast<uint8_t>(C) & 0xC0) != 0x80;
    return Count;
}

// Lines written as their syllables between "-", "|" between lines and "¶"
// before a line that starts a paragraph; each syllable a tick after the one before.
TLyrics Written(const std::string& Text)
{
    std::vector<TLyricLine> Lines;
    int64_t Tick = 0;
    size_t Start = 0;
    while (Start <= Text.size()) {
        const size_t End = std::min(Text.find('|', Start), Text.size());
        std::string Line = Text.substr(Start, End - Start);
        TLyricLine Parsed;
        if (Line.rfind("¶", 0) == 0) {
            Parsed.StartsParagraph = true;
            Line.erase(0, std::string("¶").size());
        }
        size_t From = 0;
        while (From <= Line.size()) {
            const size_t Dash = std::min(Line.find('-', From), Line.size());
            Parsed.Syllables.push_back({Tick++, Line.substr(From, Dash - From)});
            From = Dash + 1;
        }
        Lines.push_back(std::move(Parsed));
        Start = End + 1;
    }
    return TLyrics(std::move(Lines));
}

// The same way back: syllables between "-", a piece of a syllable broken across lines too.
std::string Shown(const TLyrics& Lyrics)
{
    std::string Text;
    for (const TLyricLine& Line : Lyrics.Lines()) {
        if (!Text.empty())
            Text += '|';
        if (Line.StartsParagraph)
            Text += "¶";
        for (size_t I = 0; I < Line.Syllables.size(); ++I)
            Text += (I == 0 ? "" : "-") + Line.Syllables[I].Text;
    }
    return Text;
}

struct TFitCase {
    const char* Name;
    std::string Lines;
    int Width;
    std::string Fitted;
};

class FittedLines : public testing::TestWithParam<TFitCase> {};

} // namespace

TEST_P(FittedLines, BreakWhereWordsEnd)
{
    const TLyrics Fitted = FittedLyrics(Written(GetParam().Lines), Characters, GetParam().Width);
    EXPECT_EQ(Shown(Fitted), GetParam().Fitted);
    for (const TLyricLine& Line : Fitted.Lines())
        EXPECT_FALSE(Line.Syllables.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, FittedLines,
    testing::Values(
        TFitCase{"LinesThatFitStayAsTheyAre", "¶Wlazł -ko-tek|i -mru-ga", 20, "¶Wlazł -ko-tek|i -mru-ga"},
        // Words without any line mark: as many as fit, the blanks at the breaks dropped.
        TFitCase{"UnmarkedWordsFillLines", "¶Wlazł -ko-tek -na -pło-tek -i -mru-ga", 12,
            "¶Wlazł -ko-tek|na -pło-tek -i|mru-ga"},
        // A blank before a syllable ends a word as one after it does.
        TFitCase{"ABlankBeforeASyllableEndsAWord", "¶Ala-  ma- ko-ta", 6, "¶Ala|ma|ko-ta"},
        // Only the marked line too long is broken; the next keeps its paragraph.
        TFitCase{"MixedMarksBreakOnlyTheLongLine", "¶Śliczna -to -pio-sen-ka|krótka|¶dłu-ga -li-nia", 10,
            "¶Śliczna -to|pio-sen-ka|krótka|¶dłu-ga|li-nia"},
        // A word wider than the line goes syllable by syllable.
        TFitCase{"ALongWordBreaksBetweenSyllables", "¶Kon-stan-ty-no-po-li-tań-czy-ko-wia-necz-ka", 8,
            "¶Kon-stan|ty-no-po-li|tań-czy-ko|wia-necz|ka"},
        // A syllable wider than the line goes character by character.
        TFitCase{"ASyllableWiderThanTheLineIsCut", "¶a -Grzegrzółka -b", 4, "¶a|Grze|grzó|łka|b"}),
    [](const testing::TestParamInfo<TFitCase>& Info) { return Info.param.Name; });

// The pieces of a syllable cut across lines keep its tick, so that the line
// with its end shows while it is sung.
TEST(FittedLyricsTicks, PiecesOfACutSyllableKeepItsTick)
{
    const TLyrics Fitted = FittedLyrics(Written("¶a -Grzegrzółka -b"), Characters, 4);
    const TLyricMoment Moment = Fitted.At(1);
    EXPECT_EQ(Fitted.Lines()[static_cast<size_t>(Moment.Line)].Text(), "łka");
    EXPECT_EQ(Moment.Syllable, 0);
}
