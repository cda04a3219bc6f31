// The Polish names of the General MIDI programs and drum kits, and which banks play drums.
#include "GmNames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// One InstrumentName case. Channel counts from 0, so 9 is the tenth channel that the drum cases
// name. BankMsb is the high byte of the bank number. Name becomes the test's name, so it may hold
// only letters, digits and underscores.
struct TNameCase {
    std::string Name;
    TChannel Channel;
    int Program;
    uint8_t BankMsb;
    std::string Expected;
};

// Lets gtest print a failing case by its Name instead of the raw bytes of the struct.
void PrintTo(const TNameCase& Case, std::ostream* Out) { *Out << Case.Name; }

class InstrumentNames : public testing::TestWithParam<TNameCase> {};

} // namespace

// Collecting the names in a set catches duplicates: if two programs shared a name, the set would
// hold fewer than 128 entries.
TEST(GmNames, EveryProgramHasANameOfItsOwn)
{
    std::set<std::string> Names;
    for (int Program = 0; Program < 128; ++Program) {
        ASSERT_NE(GmProgramName(Program), nullptr) << Program;
        EXPECT_FALSE(std::string(GmProgramName(Program)).empty()) << Program;
        Names.insert(GmProgramName(Program));
    }
    EXPECT_EQ(Names.size(), 128u);
}

TEST_P(InstrumentNames, FollowTheChannelAndTheBank)
{
    const TNameCase& Case = GetParam();
    EXPECT_EQ(InstrumentName(Case.Channel, Case.Program, Case.BankMsb), Case.Expected);
}

// On channel index 9 the program picks a kit, and a number between kits names the kit below it: 26
// gives the kit at 25, and 127 the one at 56. Bank 121 makes that channel melodic, banks 120 and
// 127 make another channel a drum part, and 126 gives sound effects. Bank 8 shows the base
// program's name.
INSTANTIATE_TEST_SUITE_P(Cases, InstrumentNames,
    testing::Values(TNameCase{"FirstProgram", 0, 0, 0, "Fortepian akustyczny"},
        TNameCase{"LastProgram", 5, 127, 0, "Wystrzał"},
        TNameCase{"ViolinOnItsFamilysFirstNumber", 2, 40, 0, "Skrzypce"},
        TNameCase{"TrumpetAfterTheEnsembles", 1, 56, 0, "Trąbka"},
        TNameCase{"GsVariationShowsTheBaseName", 0, 40, 8, "Skrzypce"},
        TNameCase{"Channel10IsTheDrumKit", 9, 0, 0, "Perkusja standardowa"},
        TNameCase{"Channel10Room", 9, 8, 0, "Perkusja Room"},
        TNameCase{"Channel10Power", 9, 16, 0, "Perkusja Power"},
        TNameCase{"Channel10Electronic", 9, 24, 0, "Perkusja elektroniczna"},
        TNameCase{"Channel10Tr808", 9, 25, 0, "Perkusja TR-808"},
        TNameCase{"Channel10Jazz", 9, 32, 0, "Perkusja jazzowa"},
        TNameCase{"Channel10Brush", 9, 40, 0, "Perkusja miotełkowa"},
        TNameCase{"Channel10Orchestra", 9, 48, 0, "Perkusja orkiestrowa"},
        TNameCase{"Channel10Sfx", 9, 56, 0, "Efekty dźwiękowe"},
        TNameCase{"KitVariationShowsTheKitBelow", 9, 26, 0, "Perkusja TR-808"},
        TNameCase{"NumberPastTheLastKit", 9, 127, 0, "Efekty dźwiękowe"},
        TNameCase{"Gm2MelodicBankOnChannel10", 9, 40, 121, "Skrzypce"},
        TNameCase{"Gm2RhythmBankOnAnotherChannel", 3, 48, 120, "Perkusja orkiestrowa"},
        TNameCase{"XgDrumBankOnAnotherChannel", 3, 32, 127, "Perkusja jazzowa"},
        TNameCase{"XgSfxBank", 3, 0, 126, "Efekty dźwiękowe"},
        TNameCase{"Channel11IsNoDrumPart", 10, 0, 0, "Fortepian akustyczny"}),
    [](const testing::TestParamInfo<TNameCase>& Info) { return Info.param.Name; });
