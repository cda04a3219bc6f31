/*
 * Checks that DecodeText turns bytes in each TTextEncoding into UTF-8, that Automatic keeps valid
 * UTF-8 and reads any other bytes as Windows-1250, and that bytes an encoding cannot read become
 * U+FFFD while the rest is kept. It also checks that each encoding's name reads back to that
 * encoding through EncodingNamed, and that an unknown name gives no encoding.
 */
#include "platform/TextEncoding.h"

#include <gtest/gtest.h>

namespace {

// Name becomes the test's suffix; Bytes are the input and Utf8 is the expected output.
struct TDecodeCase {
    const char* Name;
    TTextEncoding Encoding;
    std::string Bytes;
    std::string Utf8;
};

class Decoding : public testing::TestWithParam<TDecodeCase> {};

} // namespace

TEST_P(Decoding, GivesTheTextInUtf8)
{
    EXPECT_EQ(DecodeText(GetParam().Bytes, GetParam().Encoding), GetParam().Utf8);
}

// The name generator returns Name as it stands, so each Name must be unique and a valid gtest
// identifier.
INSTANTIATE_TEST_SUITE_P(Cases, Decoding,
    testing::Values(
        TDecodeCase{"AutomaticKeepsUtf8", TTextEncoding::Automatic, "\xC5\x82\xC3\xB3" "d\xC5\xBA", "łódź"},
        TDecodeCase{"AutomaticReadsOtherBytesAsWindows1250", TTextEncoding::Automatic, "\xB3\xF3" "d\x9F", "łódź"},
        TDecodeCase{"Windows1250", TTextEncoding::Windows1250, "\x8C\x6C\x69\x63\x7A\x6E\x61", "Śliczna"},
        TDecodeCase{"Windows1252", TTextEncoding::Windows1252, "Gr\xFC\xDF" " Gott \x80", "Grüß Gott €"},
        TDecodeCase{"ShiftJis", TTextEncoding::ShiftJis, "\x82\xB3\x82\xAD\x82\xE7", "さくら"},
        TDecodeCase{"Koi8R", TTextEncoding::Koi8R, "\xEB\xC1\xD4\xC0\xDB\xC1", "Катюша"},
        // Bytes the encoding does not read stand as U+FFFD; the rest is kept.
        TDecodeCase{"Utf8ChosenForBytesThatAreNot", TTextEncoding::Utf8, "a\xB3" "z", "a\xEF\xBF\xBD" "z"},
        TDecodeCase{"ACutShiftJisPairAtTheEnd", TTextEncoding::ShiftJis, "a\x82", "a\xEF\xBF\xBD"}),
    [](const testing::TestParamInfo<TDecodeCase>& Info) { return Info.param.Name; });

TEST(EncodingNames, ReadBackInAnyLetterCase)
{
    // Every entry of TextEncodings must read back from its own name, so an encoding added without
    // a matching name fails here.
    for (const TTextEncoding Encoding : TextEncodings)
        EXPECT_EQ(EncodingNamed(EncodingName(Encoding)), Encoding) << EncodingName(Encoding);
    // A lower-case spelling must still be found.
    EXPECT_EQ(EncodingNamed("shift_jis"), TTextEncoding::ShiftJis);
    // A name outside the list gives nullopt, not some nearby encoding.
    EXPECT_EQ(EncodingNamed("CP1251"), std::nullopt);
}
