// The hand-over of MIDI In from JACK's process thread to the input's relay thread:
// messages arrive whole and in order, also where the ring's end cuts through them,
// the receiving side never touches the heap, and a full ring drops whole messages,
// counts them in the log and never delivers a system-exclusive message with a hole.
#include "platform/MidiInputRelay.h"

#include "CallbackHeapUse.h"
#include "LogLines.h"
#include "SmfBytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <numeric>
#include <semaphore>
#include <thread>

namespace {

using TMessages = std::vector<std::vector<uint8_t>>;

// What the relay delivered, gathered on its thread.
class TReceived {
public:
    void Add(const uint8_t* Bytes, size_t Count)
    {
        std::lock_guard<std::mutex> Guard(FLock);
        FMessages.emplace_back(Bytes, Bytes + Count);
        FChanged.notify_all();
    }

    // Everything received once Count messages are there (or a relay that hung gave up on).
    TMessages WaitFor(size_t Count)
    {
        std::unique_lock<std::mutex> Guard(FLock);
        FChanged.wait_for(Guard, std::chrono::seconds(30), [&] { return FMessages.size() >= Count; });
        return FMessages;
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    TMessages FMessages;
};

// The messages the log's lines about Source say were dropped, summed.
size_t DropsReported(const std::vector<std::string>& Lines, const std::string& Source)
{
    const std::string Prefix = "MIDI input " + Source + ": ";
    size_t Dropped = 0;
    for (const std::string& Line : Lines)
        if (Line.rfind(Prefix, 0) == 0 && Line.find(" dropped") != std::string::npos)
            Dropped += std::stoul(Line.substr(Prefix.size()));
    return Dropped;
}

} // namespace

TEST(MidiInputRelay, MessagesArriveWholeAndInOrderAcrossTheRingsEndAndTheReceivingSideTouchesNoHeap)
{
    TReceived Received;
    TMessages Pushed;
    for (int I = 0; I < 3000; ++I) // more than four times what the ring holds, in sizes that do not divide it
        Pushed.push_back(I % 3 == 0 ? SysexMessage(500 + I % 7) : TBytes{0x90, static_cast<uint8_t>(I & 0x7F), 0x40});
    const uint64_t HeapCallsBefore = HeapCallsInDeviceCallbacks();
    {
        TMidiInputRelay Relay("keyboard:out", [&](const uint8_t* Bytes, size_t Count) { Received.Add(Bytes, Count); });
        std::thread Jack([&] {
            constexpr size_t Batch = 100; // well within the ring: nothing is dropped
            for (size_t First = 0; First < Pushed.size(); First += Batch) {
                {
                    const TDeviceCallbackScope Cycle;
                    for (size_t I = First; I < std::min(First + Batch, Pushed.size()); ++I)
                        EXPECT_TRUE(Relay.Push(Pushed[I].data(), Pushed[I].size())) << "message " << I;
                    Relay.Wake();
                }
                Received.WaitFor(std::min(First + Batch, Pushed.size()));
            }
        });
        Jack.join();
    }
    EXPECT_EQ(Received.WaitFor(Pushed.size()), Pushed);
    EXPECT_EQ(HeapCallsInDeviceCallbacks() - HeapCallsBefore, 0u);
}

TEST(MidiInputRelay, AFullRingDropsWholeMessagesAndTheRestOfACutSysexAndTheLogCountsThem)
{
    TLogLines Log;
    TReceived Received;
    std::binary_semaphore Entered{0}, Released{0};
    bool First = true; // the relay thread's
    const TBytes NoteOn{0x90, 0x3C, 0x40}, NoteOff{0x80, 0x3C, 0x00};
    TBytes Head(1000, 0x11), Middle(1000, 0x22), Tail(1000, 0x33); // a system-exclusive message in pieces
    Head.front() = 0xF0;
    Tail.back() = 0xF7;
    size_t Queued = 0;
    {
        TMidiInputRelay Relay("keyboard:out", [&](const uint8_t* Bytes, size_t Count) {
            if (std::exchange(First, false)) {
                Entered.release();
                Released.acquire(); // held here while the ring fills
            }
            Received.Add(Bytes, Count);
        });
        ASSERT_TRUE(Relay.Push(NoteOn.data(), NoteOn.size()));
        Relay.Wake();
        Entered.acquire();
        ASSERT_TRUE(Relay.Push(Head.data(), Head.size()));
        while (Relay.Push(Middle.data(), Middle.size()))
            ++Queued;
        EXPECT_GT(Queued, 200u);
        Relay.Wake();
        Released.release();
        Received.WaitFor(2 + Queued); // the ring is empty again
        EXPECT_FALSE(Relay.Push(Middle.data(), Middle.size())) << "a piece after one that was dropped";
        EXPECT_FALSE(Relay.Push(Tail.data(), Tail.size())) << "the end of a message cut short";
        EXPECT_TRUE(Relay.Push(NoteOff.data(), NoteOff.size())) << "a new message";
        Relay.Wake();
    }
    TMessages Expected{NoteOn, Head};
    Expected.insert(Expected.end(), Queued, Middle);
    Expected.push_back(NoteOff);
    EXPECT_EQ(Received.WaitFor(Expected.size()), Expected);
    Log.Close();
    EXPECT_EQ(DropsReported(Log.Lines(), "keyboard:out"), 3u);
}
