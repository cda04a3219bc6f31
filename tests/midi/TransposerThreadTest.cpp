// The split's transposer entered from the timer and the input thread while the
// main thread keeps moving the shift: every note released has been ended on the
// key it went out with, with nothing left for a stop to clean up.
#include "Transposer.h"
#include "cmpMidiOutput.h"

#include "Loopback.h"

#include <atomic>
#include <map>
#include <thread>

namespace {

constexpr int SynthA = 0;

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

// The split's part for one message: the Note Offs a re-struck key owes, then the message.
void Route(TTransposer& Transposer, TMidiOutputPort& Port, TEventData Data)
{
    const TTransposer::TOutcome Outcome = Transposer.Apply(Data);
    for (int Owed = 0; Owed < Outcome.StaleCount; ++Owed)
        Port.SendEvent(MakeShortEvent(static_cast<uint8_t>(0x80 | (Data.Status & 0x0F)), static_cast<uint8_t>(Outcome.StaleKey), 0));
    if (Outcome.Send)
        Port.SendEvent(Data);
}

// Pairs of notes over two octaves; every fifth key is struck twice before its releases.
void PlayNotes(TTransposer& Transposer, TMidiOutputPort& Port, uint8_t Channel)
{
    for (int Note = 0; Note < 5000; ++Note) {
        const auto Key = static_cast<uint8_t>(48 + Note % 24);
        const int Strikes = Note % 5 == 0 ? 2 : 1;
        for (int Strike = 0; Strike < Strikes; ++Strike)
            Route(Transposer, Port, MakeShortEvent(static_cast<uint8_t>(0x90 | Channel), Key, 100));
        for (int Strike = 0; Strike < Strikes; ++Strike)
            Route(Transposer, Port, MakeShortEvent(static_cast<uint8_t>(0x80 | Channel), Key, 0));
    }
}

} // namespace

class TransposerThreads : public LoopbackTest {};

TEST_F(TransposerThreads, ShiftChangesFromAnotherThreadLeaveNoNoteSounding)
{
    TMidiOutputPort Port(nullptr);
    Port.SetPortId(SynthA);
    Port.SetActive(true);
    TTransposer Transposer;
    std::atomic<int> Running{2};
    auto Player = [&](uint8_t Channel) {
        PlayNotes(Transposer, Port, Channel);
        --Running;
    };
    std::thread Timer(Player, 0), Input(Player, 1);
    for (int Change = 0; Running.load() > 0; ++Change)
        Transposer.SetSemitones(Change % 25 - 12);
    Timer.join();
    Input.join();

    EXPECT_EQ(Sounding(Sent(SynthA)), (std::map<int, int>{}));
    for (TChannel Channel = 0; Channel < 2; ++Channel)
        for (uint8_t Key = 0; Key < 128; ++Key)
            ASSERT_EQ(Port.NoteCount(Channel, Key), 0) << "channel " << int(Channel) << ", key " << int(Key);
}
