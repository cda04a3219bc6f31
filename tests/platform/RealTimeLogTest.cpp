// Lines of threads that may neither wait nor allocate, FluidSynth's audio thread
// among them: each is set aside in a slot of its own and reaches the log from the
// device log's thread, a repeated one once, and those that find no slot are counted.
#include "platform/DeviceLog.h"
#include "platform/FluidLog.h"
#include "platform/RealTimeLines.h"

#include "CallbackHeapUse.h"
#include "LogLines.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <semaphore>
#include <thread>

using TLines = std::vector<std::string>;

TEST(RealTimeLog, FluidSynthErrorsOnItsAudioThreadReachTheLogOnceInARowWithoutTouchingTheHeap)
{
    RouteFluidLog("synth");
    TLogLines Log;
    const uint64_t HeapCallsBefore = HeapCallsInDeviceCallbacks();
    std::thread Audio([] {
        const TDeviceCallbackScope Rendering;
        for (int Cycle = 0; Cycle < 10; ++Cycle)
            fluid_log(FLUID_ERR, "voice %d cannot be rendered", 7);
        fluid_log(FLUID_WARN, "polyphony exceeded");
        fluid_log(FLUID_PANIC, "the audio output is gone");
        fluid_log(FLUID_ERR, "voice %d cannot be rendered", 7);
    });
    Audio.join();
    EXPECT_EQ(HeapCallsInDeviceCallbacks() - HeapCallsBefore, 0u);
    Log.Close();
    EXPECT_EQ(Log.Lines(), (TLines{"synth: voice 7 cannot be rendered", "synth: the audio output is gone",
                               "synth: voice 7 cannot be rendered"}));
}

TEST(RealTimeLog, LinesThatFindEverySlotTakenAreCountedInTheLog)
{
    std::binary_semaphore Entered{0}, Released{0};
    TLines Lines;
    SetDeviceLogSink([&](const std::string& Line) {
        if (Lines.empty()) {
            Entered.release();
            Released.acquire(); // the device log's thread is held here while the slots fill
        }
        Lines.push_back(Line);
    });
    DeviceLogFromRealTime("input", "line 0");
    Entered.acquire();
    constexpr size_t Lost = 3;
    for (size_t Line = 1; Line <= TRealTimeLines::SlotCount + Lost; ++Line)
        DeviceLogFromRealTime("input", ("line " + std::to_string(Line)).c_str());
    Released.release();
    SetDeviceLogSink({});

    TLines Expected;
    for (size_t Line = 0; Line <= TRealTimeLines::SlotCount; ++Line)
        Expected.push_back("input: line " + std::to_string(Line));
    Expected.push_back("3 lines of real-time threads lost: too many at once");
    EXPECT_EQ(Lines, Expected);
}
