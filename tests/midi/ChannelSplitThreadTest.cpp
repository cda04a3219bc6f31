// The split entered from the timer and the input thread while the main thread
// keeps moving the shift and muting a channel: every note released has been
// ended on the key it went out with, with nothing left for a stop to clean up.
#include "ChannelSplit.h"
#include "cmpMidiOutput.h"

#include "Loopback.h"

#include <atomic>
#include <map>
#include <thread>

namespace {

constexpr int SynthA = 0, SynthB = 1;

// The notes a device still sounds: a Note Off ends one Note On of its channel and key.
std::map<int, int> Sounding(const TMessages& Messages)
{
    std::map<int, int> Notes;
    for (const auto& Message : Messages) {
        const int Kind = Message[0] & 0xF0, Index = (Message[0] & 0x0F) * 128 + Message[1];
        if (Kind == 0x90 && Message[2] != 0)
            ++Notes[Index];
        else if ((Kind == 0x80 || Kind == 0x90) && Notes.count(Index) != 0 && --Notes[Index] == 0)
            Notes.erase(Index);
    }
    return Notes;
}

// Pairs of notes over two octaves; every fifth key is struck twice before its releases.
void PlayNotes(TChannelSplit& Split, uint8_t Channel)
{
    for (int Note = 0; Note < 5000; ++Note) {
        const auto Key = static_cast<uint8_t>(48 + Note % 24);
        const int Strikes = Note % 5 == 0 ? 2 : 1;
        for (int Strike = 0; Strike < Strikes; ++Strike)
            Split.RouteShortMessage(MakeShortEvent(static_cast<uint8_t>(0x90 | Channel), Key, 100));
        for (int Strike = 0; Strike < Strikes; ++Strike)
            Split.RouteShortMessage(MakeShortEvent(static_cast<uint8_t>(0x80 | Channel), Key, 0));
    }
}

TMidiOutputPort* OpenPort(TMidiOutputPort& Port, int32_t Id)
{
    Port.SetPortId(Id);
    Port.SetActive(true);
    return &Port;
}

} // namespace

class ChannelSplitThreads : public LoopbackTest {};

// Channel 1 plays on Port A from the timer thread, channel 2 on Port B from the input thread.
TEST_F(ChannelSplitThreads, ShiftAndMuteChangesFromAnotherThreadLeaveNoNoteSounding)
{
    TMidiOutputPort PortA(nullptr), PortB(nullptr);
    TChannelSplit Split{OpenPort(PortA, SynthA), OpenPort(PortB, SynthB)};
    Split.SetChannelMask(0x0001);
    std::atomic<int> Running{2};
    auto Player = [&](uint8_t Channel) {
        PlayNotes(Split, Channel);
        --Running;
    };
    std::thread Timer(Player, 0), Input(Player, 1);
    for (int Change = 0; Running.load() > 0; ++Change) {
        Split.SetTranspose(Change % 25 - 12);
        Split.SetChannelMuted(1, Change % 5 == 0);
    }
    Timer.join();
    Input.join();

    for (const int Device : {SynthA, SynthB})
        EXPECT_EQ(Sounding(Sent(Device)), (std::map<int, int>{})) << "device " << Device;
    for (TChannel Channel = 0; Channel < 2; ++Channel)
        for (uint8_t Key = 0; Key < 128; ++Key)
            ASSERT_EQ((Channel == 0 ? PortA : PortB).NoteCount(Channel, Key), 0) << "channel " << int(Channel) << ", key " << int(Key);
}
