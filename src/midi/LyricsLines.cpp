#include "LyricsLines.h"

#include <utility>

namespace {

bool IsBlank(char C) { return C == ' ' || C == '\t'; }

bool StartsWord(const std::vector<TLyricSyllable>& Syllables, size_t Index)
{
    if (Index == 0)
        return true;
    const std::string& Before = Syllables[Index - 1].Text;
    const std::string& Text = Syllables[Index].Text;
    return (!Before.empty() && IsBlank(Before.back())) || (!Text.empty() && IsBlank(Text.front()));
}

// The syllables as words: each word is its syllables, blanks included.
std::vector<std::vector<TLyricSyllable>> Words(const TLyricLine& Line)
{
    std::vector<std::vector<TLyricSyllable>> Words;
    for (size_t I = 0; I < Line.Syllables.size(); ++I) {
        if (StartsWord(Line.Syllables, I))
            Words.emplace_back();
        Words.back().push_back(Line.Syllables[I]);
    }
    return Words;
}

// A syllable split where a UTF-8 character starts, each piece at most MaxWidth
// wide unless it is a single character.
std::vector<TLyricSyllable> CharacterPieces(const TLyricSyllable& Syllable, const TTextWidth& Width, int MaxWidth)
{
    std::vector<TLyricSyllable> Pieces;
    std::string Piece;
    for (size_t I = 0; I < Syllable.Text.size();) {
        size_t Next = I + 1;
        while (Next < Syllable.Text.size() && (static_cast<uint8_t>(Syllable.Text[Next]) & 0xC0) == 0x80)
            ++Next;
        const std::string Character = Syllable.Text.substr(I, Next - I);
        if (!Piece.empty() && Width(Piece + Character) > MaxWidth)
            Pieces.push_back({Syllable.Tick, std::exchange(Piece, {})});
        Piece += Character;
        I = Next;
    }
    Pieces.push_back({Syllable.Tick, Piece});
    return Pieces;
}

// Lines filled piece by piece: a piece that does not fit where the line stands
// starts the next line.
class TLineFiller {
public:
    TLineFiller(const TTextWidth& Width, int MaxWidth, bool StartsParagraph)
        : FWidth(Width), FMaxWidth(MaxWidth), FStartsParagraph(StartsParagraph)
    {
    }

    // A word goes on whole when it fits on the line or on a line of its own;
    // else syllable by syllable, and a syllable too wide for any line character
    // by character.
    void AddWord(const std::vector<TLyricSyllable>& Word)
    {
        if (Fits(Word))
            return Append(Word);
        if (StartLine() && Fits(Word))
            return Append(Word);
        for (const TLyricSyllable& Syllable : Word) {
            if (!Fits({Syllable}))
                StartLine();
            if (Fits({Syllable}))
                Append({Syllable});
            else
                for (const TLyricSyllable& Piece : CharacterPieces(Syllable, FWidth, FMaxWidth)) {
                    if (!Fits({Piece}))
                        StartLine();
                    Append({Piece});
                }
        }
    }

    std::vector<TLyricLine> Lines()
    {
        TrimLineEnd();
        return std::move(FLines);
    }

private:
    static std::string TrimmedFront(const std::string& Text)
    {
        const size_t First = Text.find_first_not_of(" \t");
        return First == std::string::npos ? std::string() : Text.substr(First);
    }

    static std::string Trimmed(std::string Text)
    {
        while (!Text.empty() && IsBlank(Text.back()))
            Text.pop_back();
        return TrimmedFront(Text);
    }

    bool Fits(const std::vector<TLyricSyllable>& Syllables) const
    {
        std::string Text = FLines.empty() ? std::string() : FLines.back().Text();
        for (const TLyricSyllable& Syllable : Syllables)
            Text += Syllable.Text;
        return FWidth(Trimmed(Text)) <= FMaxWidth;
    }

    // False when the line is empty still: it stays the one to fill.
    bool StartLine()
    {
        if (FLines.empty() || FLines.back().Syllables.empty())
            return false;
        TrimLineEnd();
        FLines.push_back({false, {}});
        return true;
    }

    void Append(const std::vector<TLyricSyllable>& Syllables)
    {
        if (FLines.empty())
            FLines.push_back({FStartsParagraph, {}});
        TLyricLine& Line = FLines.back();
        for (const TLyricSyllable& Syllable : Syllables) {
            Line.Syllables.push_back(Syllable);
            if (Line.Syllables.size() == 1 && FLines.size() > 1)
                Line.Syllables.front().Text = TrimmedFront(Syllable.Text);
        }
    }

    void TrimLineEnd()
    {
        if (FLines.empty() || FLines.back().Syllables.empty())
            return;
        std::string& Text = FLines.back().Syllables.back().Text;
        while (!Text.empty() && IsBlank(Text.back()))
            Text.pop_back();
    }

    const TTextWidth& FWidth;
    int FMaxWidth;
    bool FStartsParagraph;
    std::vector<TLyricLine> FLines;
};

} // namespace

TLyrics FittedLyrics(const TLyrics& Lyrics, const TTextWidth& Width, int MaxWidth)
{
    std::vector<TLyricLine> Lines;
    for (const TLyricLine& Line : Lyrics.Lines()) {
        if (Width(Line.Text()) <= MaxWidth) {
            Lines.push_back(Line);
            continue;
        }
        TLineFiller Filler(Width, MaxWidth, Line.StartsParagraph);
        for (const std::vector<TLyricSyllable>& Word : Words(Line))
            Filler.AddWord(Word);
        for (TLyricLine& Piece : Filler.Lines())
            Lines.push_back(std::move(Piece));
    }
    return TLyrics(std::move(Lines));
}
