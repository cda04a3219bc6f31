// A MIDI In device closed while it delivers system-exclusive data: the buffer
// being filled must not be freed under the device's thread.
#include "cmpMidiInput.h"

#include "Loopback.h"
#include "SmfBytes.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr int Keys = 0;

} // namespace

class InputConcurrency : public LoopbackTest {};

TEST_F(InputConcurrency, ClosingWhileABulkDumpArrivesLeavesNoBufferInUse)
{
    TMidiInput Input(nullptr);
    std::atomic<int> Dumps{0}; // dumps whose end arrived
    Input.OnSysexData = [&](const uint8_t* Data, uint16_t Length) {
        if (Data[Length - 1] == 0xF7)
            ++Dumps;
    };
    const TBytes Dump = SysexMessage(TMidiInput::SysexBufferSize);
    std::atomic<bool> Done{false};
    std::thread Synth([&] {
        while (!Done.load())
            Loopback().InjectSysex(Keys, Dump);
    });
    constexpr int Rounds = 1000;
    for (int Round = 0; Round < Rounds; ++Round) {
        Input.SetDeviceActive(Keys, true);
        // Once one dump has arrived the next is on its way: close into it.
        const int Arrived = Dumps.load();
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (Dumps.load() == Arrived && std::chrono::steady_clock::now() < Deadline)
            std::this_thread::yield();
        Input.SetDeviceActive(Keys, false);
    }
    Done.store(true);
    Synth.join();
    EXPECT_EQ(Input.BufferCount(), 0u);
    EXPECT_GE(Dumps.load(), Rounds) << "rounds closed the device before any dump arrived";
}
