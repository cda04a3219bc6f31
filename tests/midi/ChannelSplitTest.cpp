// The channel split between two ports on the loopback devices: the mask, the
// mutes, the channel activity, the transposition and panic.
#include "ChannelSplit.h"
#include "cmpMidiOutput.h"

#include "Loopback.h"

#include <algorithm>
#include <map>
#include <memory>

namespace {

constexpr int SynthA = 0, SynthB = 1;

// The notes a device still sounds: a Note Off ends one Note On of its channel and key.
std::map<std::pair<int, int>, int> Sounding(const TMessages& Messages)
{
    // Keyed by zero-based channel and key, counting Note Ons. A Note On of velocity 0 counts as a
    // Note Off, and a Note Off with no matching Note On is ignored. For example, two 0x91 62 then
    // one 0x81 62 leave {1, 62} at 1.
    std::map<std::pair<int, int>, int> Notes;
    for (const auto& Message : Messages) {
        const int Kind = Message[0] & 0xF0;
        const std::pair<int, int> Key{Message[0] & 0x0F, Message[1]};
        if (Kind == 0x90 && Message[2] != 0)
            ++Notes[Key];
        else if ((Kind == 0x80 || Kind == 0x90) && Notes.count(Key) != 0 && --Notes[Key] == 0)
            Notes.erase(Key);
    }
    return Notes;
}

// Port A on Synth A and Port B on Synth B, unless a test puts both on one device.
class ChannelSplit : public LoopbackTest {
protected:
    std::unique_ptr<TMidiOutputPort> PortA = OpenPort(SynthA);
    std::unique_ptr<TMidiOutputPort> PortB = OpenPort(SynthB);
    TChannelSplit Split{PortA.get(), PortB.get()};

    // Two-byte messages such as a program change get zero as their third byte.
    void Route(const TMessages& Messages)
    {
        for (const auto& Message : Messages)
            Split.RouteShortMessage(MakeShortEvent(Message[0], Message[1], Message.size() > 2 ? Message[2] : 0));
    }
};

// A set bit n of Mask sends channel n + 1 to Port A, and a clear bit sends it to Port B.
struct TMaskCase {
    std::string Name;
    uint16_t Mask;
    uint8_t Status;
    int Device; // where the message goes
};

void PrintTo(const TMaskCase& Case, std::ostream* Out) { *Out << Case.Name; }

class MaskRouting : public ChannelSplit, public testing::WithParamInterface<TMaskCase> {};

// Shift is in semitones. Sent goes through the split in order, and Expected must be all that Synth
// A records.
struct TTransposeCase {
    std::string Name;
    int Shift;
    TMessages Sent;
    TMessages Expected; // what reaches Port A
};

void PrintTo(const TTransposeCase& Case, std::ostream* Out) { *Out << Case.Name; }

class Transposition : public ChannelSplit, public testing::WithParamInterface<TTransposeCase> {};

} // namespace

// The split sends two bytes for statuses whose ShortMessageLength is 2, such as 0xC9 and 0xDF, so
// the expected record drops 0x55 for them. The other device must get nothing, and PortsOf must
// name the one port.
TEST_P(MaskRouting, EachChannelGoesToThePortOfItsBit)
{
    const TMaskCase& Case = GetParam();
    Split.SetChannelMask(Case.Mask);
    Route({{Case.Status, 0x3C, 0x55}});
    const std::vector<uint8_t> Bytes = ShortMessageLength(Case.Status) == 2 ? std::vector<uint8_t>{Case.Status, 0x3C}
                                                                             : std::vector<uint8_t>{Case.Status, 0x3C, 0x55};
    EXPECT_EQ(Sent(Case.Device), TMessages{Bytes});
    EXPECT_EQ(Sent(Case.Device == SynthA ? SynthB : SynthA), TMessages{});
    EXPECT_EQ(Split.PortsOf(Case.Status & 0x0F), PortBit(Case.Device == SynthA ? 0 : 1));
}

// For example, mask 0x0200 has only bit 9 set, so channel 10 (status 0x99) goes to A and channel 9
// (0x98) goes to B.
INSTANTIATE_TEST_SUITE_P(Cases, MaskRouting,
    testing::Values(TMaskCase{"AllToAChannel1", 0xFFFF, 0x90, SynthA}, TMaskCase{"AllToAChannel16", 0xFFFF, 0xBF, SynthA},
        TMaskCase{"AllToBChannel1", 0x0000, 0x90, SynthB}, TMaskCase{"AllToBChannel10", 0x0000, 0xC9, SynthB},
        TMaskCase{"Channel1OnlyChannel1", 0x0001, 0x90, SynthA}, TMaskCase{"Channel1OnlyChannel2", 0x0001, 0x91, SynthB},
        TMaskCase{"Channel10OnlyChannel10", 0x0200, 0x99, SynthA}, TMaskCase{"Channel10OnlyChannel9", 0x0200, 0x98, SynthB},
        TMaskCase{"Channel16OnlyPitchBend", 0x8000, 0xEF, SynthA}, TMaskCase{"AllButChannel16Pressure", 0x7FFF, 0xDF, SynthB}),
    [](const testing::TestParamInfo<TMaskCase>& Info) { return Info.param.Name; });

TEST_F(ChannelSplit, EveryChannelFollowsItsOwnBit)
{
    // Each mask clears the records first, so Sent compares only its own 16 messages. Mask 0xA5A5
    // sends channels 1, 3, 6, 8, 9, 11, 14 and 16 to A.
    for (const uint16_t Mask : {0x00FF, 0xA5A5, 0x8001}) {
        Loopback().ClearRecords();
        Split.SetChannelMask(Mask);
        TMessages ToA, ToB;
        for (uint8_t Channel = 0; Channel < 16; ++Channel) {
            const std::vector<uint8_t> Message = {static_cast<uint8_t>(0xB0 | Channel), 7, 100};
            Route({Message});
            ((Mask >> Channel & 1) != 0 ? ToA : ToB).push_back(Message);
        }
        EXPECT_EQ(Split.ChannelMask(), Mask);
        EXPECT_EQ(Sent(SynthA), ToA) << "mask " << Mask;
        EXPECT_EQ(Sent(SynthB), ToB) << "mask " << Mask;
    }
}

TEST_F(ChannelSplit, SysexGoesToPortAWhateverTheMask)
{
    // Even with every channel on Port B, system exclusive still goes to Port A.
    Split.SetChannelMask(0x0000);
    const uint8_t Sysex[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    Split.RouteSysex(Sysex, sizeof Sysex);
    EXPECT_EQ(Sent(SynthA), (TMessages{{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}}));
    EXPECT_EQ(Sent(SynthB), TMessages{});
}

TEST_F(ChannelSplit, MutingEndsTheChannelsNotesAndDropsItsNoteOnsOnly)
{
    Route({{0x92, 60, 100}, {0x92, 67, 100}});
    Loopback().ClearRecords();
    // Muting channel 3 while keys 60 and 67 sound sends a Note Off for each, then All Sound Off.
    // After that its Note On is dropped, but its controller and Note Off pass, and channel 4 plays
    // on.
    Split.SetChannelMuted(2, true);
    EXPECT_EQ(Split.MutedChannels(), uint16_t(1u << 2));
    Route({{0x92, 64, 100}, {0xB2, 7, 80}, {0x82, 60, 0}, {0x93, 64, 100}});
    EXPECT_EQ(Sent(SynthA), (TMessages{{0x82, 60, 0}, {0x82, 67, 0}, {0xB2, 120, 0}, {0xB2, 7, 80}, {0x82, 60, 0}, {0x93, 64, 100}}));
    EXPECT_EQ(PortA->NoteCount(2, 67), 0);
    Split.SetChannelMuted(2, false);
    EXPECT_EQ(Split.MutedChannels(), uint16_t(0));
    Loopback().ClearRecords();
    Route({{0x92, 64, 100}});
    EXPECT_EQ(Sent(SynthA), (TMessages{{0x92, 64, 100}}));
}

TEST_F(ChannelSplit, MutingAChannelOfPortBSilencesItThere)
{
    // Channel 12 plays on Port B under mask 0x00FF. Its Note Off and All Sound Off go only to
    // Synth B, and channel 1's note on Synth A is left alone.
    Split.SetChannelMask(0x00FF);
    Route({{0x9B, 70, 100}, {0x90, 60, 100}});
    Loopback().ClearRecords();
    Split.SetChannelMuted(11, true);
    EXPECT_EQ(Sent(SynthB), (TMessages{{0x8B, 70, 0}, {0xBB, 120, 0}}));
    EXPECT_EQ(Sent(SynthA), TMessages{});
}

// The lights show a channel playing also while it is muted.
TEST_F(ChannelSplit, ActivityHasABitForEachChannelThatStruckANote)
{
    Split.SetChannelMuted(5, true);
    // Only Note Ons with nonzero velocity set a bit. The 0x93 of velocity 0, the Note Off, the
    // controller and the key pressure set none. The 0x9F with velocity 1 sets bit 15, and muted
    // channel 6 still sets bit 5.
    Route({{0x90, 60, 100}, {0x93, 60, 0}, {0x84, 60, 0}, {0xB6, 7, 100}, {0xA7, 60, 10}, {0x9F, 30, 1}, {0x95, 62, 90}});
    EXPECT_EQ(Split.TakeChannelActivity(), uint16_t(1u << 0 | 1u << 5 | 1u << 15));
    EXPECT_EQ(Split.TakeChannelActivity(), uint16_t(0)) << "taking clears the bits";
    Route({{0x99, 36, 100}});
    EXPECT_EQ(Split.TakeChannelActivity(), uint16_t(1u << 9));
}

TEST_P(Transposition, MovesNotesAndKeyPressureButNotTheDrums)
{
    Split.SetTranspose(GetParam().Shift);
    Route(GetParam().Sent);
    EXPECT_EQ(Sent(SynthA), GetParam().Expected);
}

// Channel 10 (status nibble 9) keeps its keys. A note pushed outside 0 to 127 is dropped together
// with its Note Off: 120 + 12 and 5 - 12 both fall out.
INSTANTIATE_TEST_SUITE_P(Cases, Transposition,
    testing::Values(TTransposeCase{"NoteOnUp", 2, {{0x90, 60, 100}}, {{0x90, 62, 100}}},
        TTransposeCase{"NoteOnDownAnOctave", -12, {{0x95, 60, 100}}, {{0x95, 48, 100}}},
        TTransposeCase{"NoteOff", 5, {{0x83, 60, 64}}, {{0x83, 65, 64}}},
        TTransposeCase{"KeyPressure", 3, {{0xA0, 60, 30}}, {{0xA0, 63, 30}}},
        TTransposeCase{"Channel10NoteOn", 5, {{0x99, 36, 100}}, {{0x99, 36, 100}}},
        TTransposeCase{"Channel10Pressure", 5, {{0xA9, 36, 100}}, {{0xA9, 36, 100}}},
        TTransposeCase{"Channel11Moves", 5, {{0x9A, 36, 100}}, {{0x9A, 41, 100}}},
        TTransposeCase{"ControllerNumberKept", 3, {{0xB0, 7, 100}}, {{0xB0, 7, 100}}},
        TTransposeCase{"ProgramKept", 3, {{0xC0, 5}}, {{0xC0, 5}}},
        TTransposeCase{"AboveTheKeyboardDropped", 12, {{0x90, 120, 100}, {0x80, 120, 0}}, {}},
        TTransposeCase{"BelowTheKeyboardDropped", -12, {{0x90, 5, 100}, {0x80, 5, 0}}, {}}),
    [](const testing::TestParamInfo<TTransposeCase>& Info) { return Info.param.Name; });

TEST_F(ChannelSplit, ANoteOffReachesTheKeyItsNoteOnWentTo)
{
    Split.SetTranspose(2);
    Route({{0x90, 60, 100}, {0x99, 36, 100}});
    Split.SetTranspose(-3);
    EXPECT_EQ(Split.Transpose(), -3);
    // Key 60 went out as 62 under +2. Under -3, its key pressure and its velocity-0 Note On still
    // go to 62, and channel 10 stays at 36. Only the next new strike of 60 goes out as 57.
    Route({{0xA0, 60, 40}, {0x90, 60, 0}, {0x89, 36, 0}, {0x90, 60, 100}, {0x80, 60, 0}});
    EXPECT_EQ(Sent(SynthA), (TMessages{{0x90, 62, 100}, {0x99, 36, 100}, {0xA0, 62, 40}, {0x90, 62, 0}, {0x89, 36, 0},
                                {0x90, 57, 100}, {0x80, 57, 0}}));
    EXPECT_TRUE(Sounding(Sent(SynthA)).empty());
}

TEST_F(ChannelSplit, AKeyStruckAgainUnderAnotherShiftEndsItsEarlierNotesFirst)
{
    Split.SetTranspose(2);
    Route({{0x91, 60, 100}, {0x91, 60, 100}});
    Split.SetTranspose(4);
    // Two strikes of 60 under +2 sound 62 twice. Striking 60 under +4 first sends both Note Offs
    // for 62, then 64. All three later Note Offs go to 64, although only one 64 sounds.
    Route({{0x91, 60, 100}, {0x81, 60, 0}, {0x81, 60, 0}, {0x81, 60, 0}});
    EXPECT_EQ(Sent(SynthA), (TMessages{{0x91, 62, 100}, {0x91, 62, 100}, {0x81, 62, 0}, {0x81, 62, 0}, {0x91, 64, 100},
                                {0x81, 64, 0}, {0x81, 64, 0}, {0x81, 64, 0}}));
    EXPECT_TRUE(Sounding(Sent(SynthA)).empty());
    EXPECT_EQ(PortA->NoteCount(1, 62), 0);
}

TEST_F(ChannelSplit, PanicSilencesEveryChannelOfBothPorts)
{
    Split.SetChannelMask(0x00FF);
    Route({{0x90, 60, 100}, {0x9B, 70, 100}, {0xB1, 64, 127}});
    Loopback().ClearRecords();
    // Panic sends each of the three controllers once per channel on both devices, plus one Note
    // Off for each note the ports' books hold. The sustain pedal held on channel 2 adds no Note
    // Off.
    Split.Panic();
    for (const int Device : {SynthA, SynthB}) {
        const TMessages Messages = Sent(Device);
        for (uint8_t Channel = 0; Channel < 16; ++Channel)
            for (const uint8_t Controller : {ccAllSoundOff, ccAllNotesOff, ccResetAllControllers})
                EXPECT_EQ(std::count(Messages.begin(), Messages.end(), std::vector<uint8_t>{static_cast<uint8_t>(0xB0 | Channel), Controller, 0}), 1)
                    << "device " << Device << ", channel " << Channel + 1 << ", controller " << int(Controller);
    }
    for (const auto& [Device, NoteOff] : {std::pair{SynthA, std::vector<uint8_t>{0x80, 60, 0}}, std::pair{SynthB, std::vector<uint8_t>{0x8B, 70, 0}}}) {
        const TMessages Messages = Sent(Device);
        EXPECT_EQ(std::count(Messages.begin(), Messages.end(), NoteOff), 1) << "device " << Device;
    }
    EXPECT_EQ(PortA->NoteCount(0, 60), 0);
    EXPECT_EQ(PortB->NoteCount(11, 70), 0);
    Loopback().ClearRecords();
    Split.Panic();
    // A second panic finds empty books, so each device gets only 16 channels × 3 controllers = 48
    // messages.
    EXPECT_EQ(Sent(SynthA).size(), size_t(48)) << "the books owe no more Note Offs";
    EXPECT_EQ(Sent(SynthB).size(), size_t(48));
}

// Both ports on one device: each channel still goes through its own port, whose
// books end its notes, and the split's work reaches the one device.
TEST_F(ChannelSplit, APortSharedByAAndBCarriesBothHalves)
{
    // Port B now writes to Synth A's device, but its notes are still booked on Port B. Key 70 of
    // channel 12 counts there and not on Port A, so muting that channel ends it through Port B
    // while Port A's key 40 sounds on.
    PortB->SetPortId(SynthA);
    Split.SetChannelMask(0x00FF);
    Route({{0x90, 60, 100}, {0x9B, 70, 100}, {0x95, 40, 100}});
    EXPECT_EQ(Sent(SynthA), (TMessages{{0x90, 60, 100}, {0x9B, 70, 100}, {0x95, 40, 100}}));
    EXPECT_EQ(Sent(SynthB), TMessages{});
    EXPECT_EQ(PortA->NoteCount(11, 70), 0);
    EXPECT_EQ(PortB->NoteCount(11, 70), 1);
    Split.SetChannelMuted(11, true);
    EXPECT_EQ(PortB->NoteCount(11, 70), 0);
    EXPECT_EQ(PortA->NoteCount(5, 40), 1) << "Port A's notes sound on";
    Split.Panic();
    EXPECT_TRUE(Sounding(Sent(SynthA)).empty());
    EXPECT_EQ(PortA->NoteCount(0, 60), 0);
    EXPECT_EQ(PortA->NoteCount(5, 40), 0);
}

// A watcher that stops polling is woken once by the first Note On after it armed
// the wake, and not armed while a Note On waits for it to take.
TEST_F(ChannelSplit, TheActivityWakeRunsOnceAtTheFirstNoteOnAfterItIsArmed)
{
    int Wakes = 0;
    Split.SetActivityWake([&Wakes] { ++Wakes; });
    Route({{0x90, 60, 100}});
    EXPECT_EQ(Wakes, 0) << "not armed";
    EXPECT_FALSE(Split.ArmActivityWake()) << "a Note On waits to be taken";
    Split.TakePortActivity();
    ASSERT_TRUE(Split.ArmActivityWake());
    Route({{0xB0, 7, 100}, {0x80, 60, 0}});
    EXPECT_EQ(Wakes, 0) << "only a Note On wakes";
    // The first Note On after arming calls the wake and leaves it unarmed, so the second Note On,
    // 0x93 62, leaves Wakes at 1.
    Route({{0x93, 60, 100}, {0x93, 62, 100}});
    EXPECT_EQ(Wakes, 1);
}
