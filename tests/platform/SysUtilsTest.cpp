#include "platform/SysUtils.h"

#include <gtest/gtest.h>

TEST(SysUtils, UpperExtensionIsThatOfTheNamesLastPart)
{
    const std::pair<const char*, const char*> Cases[] = {
        {"/music/Song.Rmi", ".RMI"},
        {"song.mid.kar", ".KAR"},
        {"/music/a.rmi.d/song", ""}, // a dot in a folder only
        {"/music/song", ""},
        {"song.", "."},
        {"piosenka.m\xC3\xB3w", ".M\xC3\xB3W"}, // bytes beyond ASCII stay as they are
    };
    for (const auto& [Name, Extension] : Cases)
        EXPECT_EQ(UpperExtension(Name), Extension) << Name;
}
