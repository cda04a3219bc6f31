// What the split's watch tells of each channel: the keys sounding as they left
// (transposed, ended by Note Offs, mutes, solos, panic and a song's end), the
// loudest Note On, and the program with the bank it was chosen in.
#include "ChannelSplit.h"
#include "cmpMidiOutput.h"

#include "Loopback.h"

#include <functional>
#include <initializer_list>
#include <memory>

namespace {

constexpr int SynthA = 0, SynthB = 1;

TKeySet KeysOf(std::initializer_list<int> Keys)
{
    // Builds the expected set with one member per key number, for comparison with Keys.
    TKeySet Set;
    for (const int Key : Keys)
        Set.set(static_cast<size_t>(Key));
    return Set;
}

class ChannelWatch : public LoopbackTest {
protected:
    std::unique_ptr<TMidiOutputPort> PortA = OpenPort(SynthA);
    std::unique_ptr<TMidiOutputPort> PortB = OpenPort(SynthB);
    TChannelSplit Split{PortA.get(), PortB.get()};
    // Declared after Split, so it binds once the split exists. As a reference it reads the watch
    // live, so each check sees the state left by the messages before it.
    const TChannelWatch& Watch = Split.Watch();

    void Route(std::initializer_list<std::vector<uint8_t>> Messages)
    {
        for (const auto& Message : Messages)
            Split.RouteShortMessage(MakeShortEvent(Message[0], Message[1], Message.size() > 2 ? Message[2] : 0));
    }
};

} // namespace

TEST_F(ChannelWatch, KeysSoundFromNoteOnToNoteOff)
{
    // The velocity-0 Note On ends key 64 just as a Note Off would. Channel 10 keeps 36 because
    // nothing ended it. Keys 0 and 127 then show that both ends of the range are held.
    Route({{0x90, 60, 100}, {0x90, 64, 100}, {0x99, 36, 100}, {0x80, 60, 0}, {0x90, 64, 0}});
    EXPECT_EQ(Watch.Keys(0), TKeySet{});
    EXPECT_EQ(Watch.Keys(9), KeysOf({36}));
    Route({{0x90, 0, 1}, {0x90, 127, 1}});
    EXPECT_EQ(Watch.Keys(0), KeysOf({0, 127}));
}

TEST_F(ChannelWatch, KeysAreThoseTheNotesLeftWith)
{
    Split.SetTranspose(2);
    Route({{0x90, 60, 100}, {0x99, 36, 100}});
    EXPECT_EQ(Watch.Keys(0), KeysOf({62}));
    EXPECT_EQ(Watch.Keys(9), KeysOf({36})); // the drums are not transposed
    Split.SetTranspose(-3);
    // Under -3, key 64 leaves as 61. The Note Off for 60 then ends 62, the key 60 left with under
    // +2.
    Route({{0x90, 64, 100}});
    EXPECT_EQ(Watch.Keys(0), KeysOf({62, 61}));
    Route({{0x80, 60, 0}});
    EXPECT_EQ(Watch.Keys(0), KeysOf({61}));
    Route({{0x90, 64, 100}}); // struck again under the same shift
    Split.SetTranspose(5);
    Route({{0x90, 64, 100}}); // and again under another: the earlier ones end first
    // The two 61s of key 64 were ended before it sounded again as 69.
    EXPECT_EQ(Watch.Keys(0), KeysOf({69}));
    Split.SetTranspose(12);
    Route({{0x90, 120, 100}}); // off the keyboard: never sent
    EXPECT_EQ(Watch.Keys(0), KeysOf({69}));
}

TEST_F(ChannelWatch, AMutedChannelSoundsNoKeys)
{
    Route({{0x90, 60, 100}, {0x91, 60, 100}});
    Split.SetChannelMuted(0, true);
    Route({{0x90, 62, 100}});
    EXPECT_EQ(Watch.Keys(0), TKeySet{});
    EXPECT_EQ(Watch.Keys(1), KeysOf({60}));
}

TEST_F(ChannelWatch, ALayeredChannelSoundsUntilMutedOnEveryPort)
{
    TChannelPorts Matrix = ChannelPortsOfMask(0xFFFF);
    Matrix[0] = PortBit(0) | PortBit(1);
    Split.SetChannelPorts(Matrix);
    Route({{0x90, 60, 100}});
    // The port index comes first. Muting channel 1 on Port A alone leaves key 60 sounding through
    // Port B.
    Split.SetChannelMuted(SynthA, 0, true);
    EXPECT_EQ(Watch.Keys(0), KeysOf({60}));
    Split.SetChannelMuted(SynthB, 0, true);
    EXPECT_EQ(Watch.Keys(0), TKeySet{});
}

TEST_F(ChannelWatch, ASoloEndsTheKeysOfTheChannelsLeftOut)
{
    Route({{0x90, 60, 100}, {0x91, 61, 100}});
    Split.SetChannelSoloed(1, true);
    EXPECT_EQ(Watch.Keys(0), TKeySet{});
    EXPECT_EQ(Watch.Keys(1), KeysOf({61}));
}

TEST_F(ChannelWatch, PanicTheSongsEndAndChannelModeMessagesEndEveryKey)
{
    // Each ending runs after the same two notes: Panic, EndSong, or All Notes Off (123) on channel
    // 1 with All Sound Off (120) on channel 2.
    for (const auto& End : std::initializer_list<std::function<void()>>{
             [&] { Split.Panic(); }, [&] { Split.EndSong(); }, [&] { Route({{0xB0, 123, 0}, {0xB1, 120, 0}}); }}) {
        Route({{0x90, 60, 100}, {0x91, 61, 100}});
        End();
        EXPECT_EQ(Watch.Keys(0), TKeySet{});
        EXPECT_EQ(Watch.Keys(1), TKeySet{});
    }
}

TEST_F(ChannelWatch, TheLoudestNoteOnIsTakenOnce)
{
    // TakeVelocity gives the highest Note On velocity since the last take, 110 here, ignoring the
    // Note Off's 127. It then reads 0.
    Route({{0x92, 60, 40}, {0x92, 61, 110}, {0x92, 62, 70}, {0x82, 61, 127}});
    EXPECT_EQ(Split.Watch().TakeVelocity(2), 110);
    EXPECT_EQ(Split.Watch().TakeVelocity(2), 0);
    Split.SetChannelMuted(3, true);
    Route({{0x93, 60, 100}});
    EXPECT_EQ(Split.Watch().TakeVelocity(3), 0); // dropped, never heard
}

TEST_F(ChannelWatch, AProgramIsChosenInTheBankSelectedBeforeIt)
{
    EXPECT_EQ(Watch.Instrument(0), TInstrument{});
    // Bank MSB (controller 0) and LSB (controller 32) are recorded when the program comes. A bank
    // select after it, such as 121, waits for the next program change.
    Route({{0xB0, 0, 8}, {0xB0, 32, 1}, {0xC0, 40}});
    EXPECT_EQ(Watch.Instrument(0), (TInstrument{true, 40, 8, 1}));
    Route({{0xB0, 0, 121}});
    EXPECT_EQ(Watch.Instrument(0), (TInstrument{true, 40, 8, 1}));
    Route({{0xC0, 41}});
    EXPECT_EQ(Watch.Instrument(0), (TInstrument{true, 41, 121, 1}));
    Split.EndSong();
    EXPECT_EQ(Watch.Instrument(0), (TInstrument{true, 41, 121, 1})); // a device keeps its program
}

TEST_F(ChannelWatch, ACountInsClicksAreWatchedToo)
{
    // A message sent through SendToChannelPorts, not RouteShortMessage, also updates the watch's
    // keys.
    Split.SendToChannelPorts(MakeShortEvent(0x99, 37, 90));
    EXPECT_EQ(Watch.Keys(9), KeysOf({37}));
    Split.SendToChannelPorts(MakeShortEvent(0x89, 37, 0));
    EXPECT_EQ(Watch.Keys(9), TKeySet{});
}
