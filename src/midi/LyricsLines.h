// The song's lines broken to fit a width, for a label of that width to show
// whole: songs without line marks, and marked lines too long for the label.
#pragma once

#include "unitLyrics.h"

#include <functional>
#include <string_view>

// How wide a text shows, in the units of the width to fit (pixels of a font, say).
using TTextWidth = std::function<int(std::string_view Text)>;

// Each line broken where a word ends, so that each piece is at most MaxWidth
// wide: as many whole words as fit go on a line. A word wider than MaxWidth
// alone is broken between its syllables, and a syllable wider than that
// between its characters (the pieces keep the syllable's tick), so that the
// syllable being sung always shows. Blanks where a line is broken are dropped.
// A piece broken off a line starts no paragraph.
TLyrics FittedLyrics(const TLyrics& Lyrics, const TTextWidth& Width, int MaxWidth);
