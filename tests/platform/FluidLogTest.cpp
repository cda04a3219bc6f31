// FluidSynth's complaints gathered while an open runs: a sound font with
// thousands of broken samples complains thousands of times, but the reason told
// keeps only the first few and counts the rest.
#include "platform/FluidLog.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <string>

namespace {

std::string GatheredFrom(int Complaints)
{
    RouteFluidLog("test");
    TComplaintsScope Scope;
    for (int Index = 1; Index <= Complaints; ++Index)
        fluid_log(FLUID_ERR, "sample %d is broken", Index);
    return Scope.Take();
}

} // namespace

TEST(FluidLog, ComplaintsBeyondTheFifthAreCounted)
{
    const std::string FirstFive =
        ": sample 1 is broken; sample 2 is broken; sample 3 is broken; sample 4 is broken; sample 5 is broken";
    const std::pair<int, std::string> Cases[] = {
        {0, ""},
        {1, ": sample 1 is broken"},
        {5, FirstFive},
        {6, FirstFive + "; ... and 1 more"},
        {20000, FirstFive + "; ... and 19995 more"},
    };
    for (const auto& [Complaints, Expected] : Cases)
        EXPECT_EQ(GatheredFrom(Complaints), Expected) << Complaints << " complaints";
}

TEST(FluidLog, TakeStartsTheCountAgain)
{
    RouteFluidLog("test");
    TComplaintsScope Scope;
    for (int Index = 1; Index <= 8; ++Index)
        fluid_log(FLUID_WARN, "first open %d", Index);
    Scope.Take();
    fluid_log(FLUID_WARN, "second open");
    EXPECT_EQ(Scope.Take(), ": second open");
}
