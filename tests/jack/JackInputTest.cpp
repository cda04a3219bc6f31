// Stopping and closing a MIDI In while system-exclusive data streams in: once Stop
// returns, the device neither fills nor hands back buffers until it starts again.
#include "cmpMidiInput.h"
#include "platform/MidiDevices.h"

#include "HangGuard.h"
#include "JackPeer.h"
#include "SmfBytes.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using namespace std::chrono_literals;

// A keyboard that sends 64 KiB system-exclusive messages without pause.
class JackInputStream : public testing::Test {
protected:
    void SetUp() override
    {
        Id = DeviceIndex(MidiDevices().InputNames(), Keyboard.Name() + ":out");
        ASSERT_GE(Id, 0);
        Keyboard.Repeat(SysexMessage(64 * 1024), 1);
    }

    TJackPeer Keyboard{"keyboard"};
    int Id = -1;
};

// Small buffers and a slow notify routine keep the device busy delivering for a good
// part of each message; the routine counts deliveries that come after Stop returned.
struct TSlowReceiver {
    static constexpr size_t BufferSize = 4096;

    static void Notify(uint32_t Message, uintptr_t Instance, uintptr_t Param1, uintptr_t)
    {
        auto& Self = *reinterpret_cast<TSlowReceiver*>(Instance);
        if (Message != mnInputLongData || std::this_thread::get_id() == Self.Main)
            return; // Reset hands the buffers back on the caller's thread
        ++Self.Delivered;
        if (Self.Stopped.load())
            ++Self.LateDeliveries;
        std::this_thread::sleep_for(200us);
        Self.Device->AddBuffer(*reinterpret_cast<TMidiBuffer*>(Param1));
    }

    void QueueBuffers()
    {
        for (size_t I = 0; I < Buffers.size(); ++I) {
            Buffers[I].Data = Data[I].data();
            Buffers[I].Length = BufferSize;
            Device->AddBuffer(Buffers[I]);
        }
    }

    std::thread::id Main; // the thread that starts, stops and resets the device
    TMidiInputDevice* Device = nullptr;
    std::atomic<bool> Stopped{false};
    std::atomic<int> Delivered{0};
    std::atomic<int> LateDeliveries{0};
    std::array<TMidiBuffer, 4> Buffers;
    std::array<std::array<uint8_t, BufferSize>, 4> Data{};
};

// True when Piece is an unbroken run of a message made by SysexMessage.
bool IsRunOfSysexMessage(const uint8_t* Piece, size_t Length)
{
    for (size_t I = 1; I < Length; ++I) {
        const uint8_t Expected = Piece[I - 1] == 0xF0 ? 1 : static_cast<uint8_t>((Piece[I - 1] + 1) & 0x7F);
        const bool Ends = Piece[I] == 0xF7 && I + 1 == Length;
        if (Piece[I] != Expected && !Ends)
            return false;
    }
    return true;
}

} // namespace

TEST_F(JackInputStream, StopReturnsOnlyWhenNoDeliveryIsRunning)
{
    TSlowReceiver Receiver;
    auto Device = MidiDevices().OpenInput(Id, &TSlowReceiver::Notify, reinterpret_cast<uintptr_t>(&Receiver));
    ASSERT_TRUE(Device);
    Receiver.Device = Device.get();
    RunWithHangGuard("Starting and stopping the input", [&] {
        Receiver.Main = std::this_thread::get_id();
        for (int Round = 0; Round < 100; ++Round) {
            Receiver.QueueBuffers();
            Device->Start();
            std::this_thread::sleep_for(std::chrono::milliseconds(Round % 10));
            Device->Stop();
            Receiver.Stopped.store(true);
            std::this_thread::sleep_for(4ms); // a delivery still running would go on here
            Device->Reset();
            Receiver.Stopped.store(false);
        }
    });
    EXPECT_GT(Receiver.Delivered.load(), 0);
    EXPECT_EQ(Receiver.LateDeliveries.load(), 0);
}

TEST_F(JackInputStream, ClosingWhileSysexStreamsInFreesNoBufferInUse)
{
    std::atomic<size_t> Received{0};
    std::atomic<int> Broken{0};
    TMidiInput Input(nullptr);
    Input.OnSysexData = [&](const uint8_t* Data, uint16_t Length) {
        std::this_thread::sleep_for(2ms); // a slow handler keeps the delivery running into the close
        if (!IsRunOfSysexMessage(Data, Length))
            ++Broken;
        Received += Length;
    };
    RunWithHangGuard("Opening and closing the input", [&] {
        for (int Round = 0; Round < 50; ++Round) {
            Input.SetDeviceActive(Id, true);
            ASSERT_TRUE(Input.DeviceActive(Id));
            std::this_thread::sleep_for(std::chrono::milliseconds(3 * (Round % 8)));
            Input.SetDeviceActive(Id, false);
        }
    });
    EXPECT_GT(Received.load(), 0u);
    EXPECT_EQ(Broken.load(), 0);
}
