// The master volume as a device takes it: the universal Master Volume message's
// 14-bit value, and the synthesizer's level word.
#include "MasterVolume.h"

#include <gtest/gtest.h>

namespace {

struct TVolumeCase {
    int Percent;
    uint8_t Low, High; // the message's ll and mm
    uint32_t Level;
};

class MasterVolume : public testing::TestWithParam<TVolumeCase> {};

TEST_P(MasterVolume, IsTheMessageAndTheLevelOfItsPercent)
{
    const TVolumeCase& Case = GetParam();
    const std::array<uint8_t, 8> Expected{0xF0, 0x7F, 0x7F, 0x04, 0x01, Case.Low, Case.High, 0xF7};
    EXPECT_EQ(MasterVolumeMessage(Case.Percent), Expected);
    EXPECT_EQ(MasterVolumeLevel(Case.Percent), Case.Level);
}

INSTANTIATE_TEST_SUITE_P(Percents, MasterVolume,
    testing::Values(TVolumeCase{0, 0x00, 0x00, 0}, TVolumeCase{50, 0x00, 0x40, 0x80008000},
        TVolumeCase{100, 0x7F, 0x7F, 0xFFFFFFFF}, TVolumeCase{1, 0x24, 0x01, 0x028F028F},
        TVolumeCase{150, 0x7F, 0x7F, 0xFFFFFFFF}, TVolumeCase{-5, 0x00, 0x00, 0}));

} // namespace
