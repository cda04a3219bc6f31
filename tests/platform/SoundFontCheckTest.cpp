// A sound font's declared sizes checked against what the file holds, before
// FluidSynth reads it: small files forged here, each declaring more than it holds
// in one place, beside whole ones of each shape.
#include "SoundFontBytes.h"
#include "TempDir.h"
#include "platform/SoundFontCheck.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using SoundFontBytes::Declaring;
using SoundFontBytes::SoundFont;
using SoundFontBytes::TShape;

// 0xE0000000 is 3758096384, the number the Overstated reasons quote.
constexpr uint32_t Gigabytes = 0xE0000000; // 3.5 GiB

// Opens the file read-only for CheckSoundFont, which works on a descriptor, and closes it
// afterwards; a failed open is recorded but the descriptor is still passed on.
TSoundFontCheck Checked(const std::string& Path)
{
    const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(Fd, 0) << Path;
    const TSoundFontCheck Check = CheckSoundFont(Fd);
    ::close(Fd);
    return Check;
}

// Takes the bytes by value and drops the last Bytes of them, so the declared sizes stay as they
// were while the file ends early.
TBytes CutShort(TBytes File, size_t Bytes)
{
    File.resize(File.size() - Bytes);
    return File;
}

// One forged or whole file with the shape the check must report.
struct TCheckCase {
    const char* Name;
    TBytes File;
    TSoundFontShape Shape;
    std::string Reason; // what the reason says, in part
};

// Each case writes its file to a temporary folder and checks it from there.
class SoundFontCheck : public testing::TestWithParam<TCheckCase> {};

TEST_P(SoundFontCheck, TellsWhatTheFileDeclaresBeyondWhatItHolds)
{
    const TCheckCase& Case = GetParam();
    TTempDir Dir;
    const TSoundFontCheck Check = Checked(Dir.Write("font.sf2", Case.File));
    EXPECT_EQ(Check.Shape, Case.Shape);
    // The reason is matched as a substring; the empty expected reason of the whole files is found
    // in any reason.
    EXPECT_NE(Check.Reason.find(Case.Reason), std::string::npos) << Check.Reason;
}

// The default font's size, from which the CutShort case derives its numbers.
const size_t WholeSize = SoundFont().size();

// Worked example for CutShort: the RIFF form declares WholeSize - 8 bytes, the file's size less
// its 8-byte RIFF header, but with 100 bytes cut the file ends at byte WholeSize - 100. In the
// last case, 760200 over 200 samples is 3801 bytes each, all read from the same 4092-byte chunk.
INSTANTIATE_TEST_SUITE_P(Files, SoundFontCheck,
    testing::Values(
        TCheckCase{"Whole", SoundFont(), TSoundFontShape::Whole, ""},
        TCheckCase{"WholeWith24BitSamples", SoundFont({2, 4, 1, true}), TSoundFontShape::Whole, ""},
        // Version 2 samples are read in one piece, however their headers overlap.
        TCheckCase{"WholeVersion2WithOverlappingSamples", SoundFont({2, 1, 200}), TSoundFontShape::Whole, ""},
        TCheckCase{"WholeVersion3", SoundFont({3, 0, 1}), TSoundFontShape::Whole, ""},
        TCheckCase{"Empty", {}, TSoundFontShape::NotASoundFont, "not a RIFF file of the form sfbk"},
        TCheckCase{"AnotherRiffForm", Riff("WAVE", RiffChunk("data", {1, 2})), TSoundFontShape::NotASoundFont,
            "not a RIFF file of the form sfbk"},
        TCheckCase{"ListWithoutItsType", Riff("sfbk", RiffChunk("LIST", {'I', 'N'})), TSoundFontShape::NotASoundFont,
            "its list at byte 12 has no type"},
        TCheckCase{"CutShort", CutShort(SoundFont(), 100), TSoundFontShape::Overstated,
            "its RIFF form at byte 0 declares " + std::to_string(WholeSize - 8) + " bytes, past the end of the file at byte "
                + std::to_string(WholeSize - 100)},
        TCheckCase{"RiffFormDeclaringGigabytes", Declaring(SoundFont(), "RIFF", Gigabytes), TSoundFontShape::Overstated,
            "its RIFF form at byte 0 declares 3758096384 bytes"},
        TCheckCase{"InfoChunkPastItsList", Declaring(SoundFont(), "INAM", 200), TSoundFontShape::Overstated,
            "its chunk 'INAM' at byte 36 declares 200 bytes, past the end of the list 'INFO'"},
        TCheckCase{"SampleListPastTheForm", Declaring(SoundFont(), "sdta", Gigabytes), TSoundFontShape::Overstated,
            "its list 'sdta' at byte 50 declares 3758096384 bytes, past the end of the RIFF form"},
        TCheckCase{"SamplesPastTheirList", Declaring(SoundFont(), "smpl", Gigabytes), TSoundFontShape::Overstated,
            "its chunk 'smpl' at byte 62 declares 3758096384 bytes, past the end of the list 'sdta'"},
        TCheckCase{"LowSampleBytesPastTheirList", Declaring(SoundFont({2, 4, 1, true}), "sm24", Gigabytes),
            TSoundFontShape::Overstated, "its chunk 'sm24'"},
        TCheckCase{"PresetDataPastTheForm", Declaring(SoundFont(), "pdta", Gigabytes), TSoundFontShape::Overstated,
            "its list 'pdta'"},
        TCheckCase{"PresetHeadersPastTheirList", Declaring(SoundFont(), "phdr", Gigabytes), TSoundFontShape::Overstated,
            "its chunk 'phdr'"},
        TCheckCase{"SampleHeadersPastTheirList", Declaring(SoundFont(), "shdr", 46000), TSoundFontShape::Overstated,
            "its chunk 'shdr'"},
        // Version 3 samples are read one by one: 200 over the same data read it 200 times.
        TCheckCase{"Version3SamplesOverlapping", SoundFont({3, 0, 200}), TSoundFontShape::Overstated,
            "its 200 samples, read one by one, declare 760200 bytes together, more than the 4092 bytes of its chunk 'smpl'"}),
    [](const testing::TestParamInfo<TCheckCase>& Info) { return std::string(Info.param.Name); });

// Runs the check on a real sound font from the system, and is skipped where that file cannot be
// read.
TEST(SoundFontCheck, PassesAnInstalledSoundFont)
{
    const char* const Installed = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (::access(Installed, R_OK) != 0)
        GTEST_SKIP() << Installed << " is missing: scripts/setup installs it";
    const TSoundFontCheck Check = Checked(Installed);
    // The reason is printed on failure to tell what the check objected to.
    EXPECT_EQ(Check.Shape, TSoundFontShape::Whole) << Check.Reason;
}

} // namespace
