/*
 * Tests the MIDI output port against a loopback device. The port keeps books of the notes it has
 * left sounding and of each channel's controller, bend, pressure and program state, and its bulk
 * operations send only what those books say is owed. Each test opens a port through the fixture
 * and feeds it raw bytes with Send. It then clears the loopback's records, calls one port
 * operation, and compares what the device received. Most operations are called a second time to
 * show that the first call brought the books up to date.
 */
#include "cmpMidiOutput.h"

#include "Loopback.h"

#include <memory>

namespace {

// Two loopback device ids; SynthB is used where a test counts opens and closes or moves a port
// away from SynthA.
constexpr int SynthA = 0, SynthB = 1;

void Send(TMidiOutputPort& Port, const std::vector<uint8_t>& Bytes)
{
    // Missing data bytes are sent as 0, so a one-byte status such as {0xF8} still makes a short
    // event; Bytes must hold at least one byte.
    Port.SendEvent(MakeShortEvent(Bytes[0], Bytes.size() > 1 ? Bytes[1] : 0, Bytes.size() > 2 ? Bytes[2] : 0));
}

class MidiOutputPort : public LoopbackTest {};

// Name doubles as the test's name suffix through the instantiation's name generator, so each must
// be unique and a valid identifier.
struct TBooksCase {
    std::string Name;
    TMessages Before;    // sent through the port first
    TMessages NotesOff;  // what AllNotesOff then sends
};

// Lets gtest print a failing case by its name instead of dumping its byte tables.
void PrintTo(const TBooksCase& Case, std::ostream* Out) { *Out << Case.Name; }

class NoteBooks : public MidiOutputPort, public testing::WithParamInterface<TBooksCase> {};

struct TResetCase {
    std::string Name;
    TMessages Before; // sent through the port first
    TMessages Reset;  // what ResetControllers then sends
};

void PrintTo(const TResetCase& Case, std::ostream* Out) { *Out << Case.Name; }

class ControllerBooks : public MidiOutputPort, public testing::WithParamInterface<TResetCase> {};

struct TResendCase {
    std::string Name;
    TMessages Before; // sent through the port first
    TMessages Resent; // what ResendState then sends
};

void PrintTo(const TResendCase& Case, std::ostream* Out) { *Out << Case.Name; }

class ResentBooks : public MidiOutputPort, public testing::WithParamInterface<TResendCase> {};

} // namespace

TEST_P(NoteBooks, AllNotesOffSendsExactlyWhatIsOutstanding)
{
    auto Port = OpenPort(SynthA);
    for (const auto& Message : GetParam().Before)
        Send(*Port, Message);
    // Clearing here leaves only AllNotesOff's output in the records, not the Before messages.
    Loopback().ClearRecords();
    Port->AllNotesOff();
    EXPECT_EQ(Sent(SynthA), GetParam().NotesOff);
    Loopback().ClearRecords();
    Port->AllNotesOff();
    // The first call emptied the note books, so nothing is owed the second time.
    EXPECT_EQ(Sent(SynthA), TMessages{}) << "a second AllNotesOff owes nothing";
}

// The expectations show one Note Off per sounding key however many Note Ons stacked, ordered by
// channel and then key (channel 0 keys 3 and 99 before channel 15 key 10), and an early Note Off
// that never drives a count below zero. A sustain left at 127 on channel 2 is sent back to 0,
// while channel 3, already at 0, is left alone.
INSTANTIATE_TEST_SUITE_P(Cases, NoteBooks,
    testing::Values(
        TBooksCase{"TwoOnsOneOff", {{0x90, 60, 100}, {0x90, 60, 90}, {0x80, 60, 0}}, {{0x80, 60, 0}}},
        TBooksCase{"StackedOnsGetOneOff", {{0x90, 60, 100}, {0x90, 60, 90}, {0x90, 60, 80}}, {{0x80, 60, 0}}},
        TBooksCase{"VelocityZeroIsNoteOff", {{0x91, 61, 100}, {0x91, 61, 0}}, {}},
        TBooksCase{"OffWithoutOnIsNotCounted", {{0x80, 62, 0}, {0x90, 62, 1}}, {{0x80, 62, 0}}},
        TBooksCase{"OneNoteOffPerSoundingKeyInOrder", {{0x9F, 10, 1}, {0x90, 99, 1}, {0x90, 3, 1}, {0x90, 3, 1}},
            {{0x80, 3, 0}, {0x80, 99, 0}, {0x8F, 10, 0}}},
        TBooksCase{"SustainIsReleased", {{0xB2, 64, 127}, {0xB3, 64, 0}}, {{0xB2, 64, 0}}},
        TBooksCase{"SystemStatusesAreNeverSent", {{0xF8}, {0xF0, 1, 2}}, {}}),
    [](const testing::TestParamInfo<TBooksCase>& Info) { return Info.param.Name; });

// What a song leaves on a channel (controllers, pitch bend, channel pressure)
// must not reach the next song: the reset sends back only what differs.
TEST_P(ControllerBooks, ResetControllersSendsOnlyWhatDiffersFromTheDefaults)
{
    auto Port = OpenPort(SynthA);
    for (const auto& Message : GetParam().Before)
        Send(*Port, Message);
    Loopback().ClearRecords();
    Port->ResetControllers();
    EXPECT_EQ(Sent(SynthA), GetParam().Reset);
    Loopback().ClearRecords();
    // The first reset brought the books to the defaults, so a second one finds nothing that
    // differs.
    Port->ResetControllers();
    EXPECT_EQ(Sent(SynthA), TMessages{}) << "a second reset owes nothing";
}

// The expected messages show 90 as volume's start value, 64 for controller 10 (no reset is owed
// for it), and 0x00 0x40 as centred pitch bend, where a one-step LSB difference still counts.
// Channels go out in ascending order, and within one channel controllers come first, then bend,
// then pressure.
INSTANTIATE_TEST_SUITE_P(Cases, ControllerBooks,
    testing::Values(
        TResetCase{"Controllers", {{0xB3, 7, 100}, {0xB3, 10, 64}, {0xB0, 1, 5}}, {{0xB0, 1, 0}, {0xB3, 7, 90}}},
        TResetCase{"PitchBend", {{0xE3, 0x00, 0x50}}, {{0xE3, 0x00, 0x40}}},
        TResetCase{"PitchBendFineStepOnly", {{0xE0, 0x01, 0x40}}, {{0xE0, 0x00, 0x40}}},
        TResetCase{"ChannelPressure", {{0xD5, 30}}, {{0xD5, 0}}},
        TResetCase{"AlreadyAtDefaults", {{0xE1, 0x00, 0x40}, {0xD1, 0}}, {}},
        TResetCase{"BackToDefaultsBeforeTheReset", {{0xE2, 0x7F, 0x7F}, {0xD2, 9}, {0xE2, 0x00, 0x40}, {0xD2, 0}}, {}},
        TResetCase{"PerChannelInOrder", {{0xD9, 1}, {0xE9, 0, 0}, {0xB9, 7, 1}, {0xE4, 0, 0x7F}},
            {{0xE4, 0x00, 0x40}, {0xB9, 7, 90}, {0xE9, 0x00, 0x40}, {0xD9, 0}}}),
    [](const testing::TestParamInfo<TResetCase>& Info) { return Info.param.Name; });

// A device that came back starts from its defaults: it is sent what the books hold
// apart from them, and the books stay as they were.
TEST_P(ResentBooks, ResendStateSendsTheBooksToADeviceAtItsDefaults)
{
    auto Port = OpenPort(SynthA);
    for (const auto& Message : GetParam().Before)
        Send(*Port, Message);
    Loopback().ClearRecords();
    Port->ResendState();
    EXPECT_EQ(Sent(SynthA), GetParam().Resent);
    Loopback().ClearRecords();
    // ResendState leaves the books unchanged, so a repeat sends exactly the same messages.
    Port->ResendState();
    EXPECT_EQ(Sent(SynthA), GetParam().Resent);
}

// The bank is sent MSB (0) then LSB (32) before the program, whatever order they arrived in. Only
// the last value of each controller or program is resent. Parameter numbers (99, 98, 101, 100),
// data entry (6, 38) and mode message 126 are left out, so only controller 1 survives in that
// case.
INSTANTIATE_TEST_SUITE_P(Cases, ResentBooks,
    testing::Values(
        TResendCase{"NothingAtTheDefaults", {{0xC3, 0}, {0xB3, 7, 90}, {0xE3, 0x00, 0x40}}, {}},
        TResendCase{"TheProgramAfterItsBank", {{0xC2, 40}, {0xB2, 32, 3}, {0xB2, 0, 1}}, {{0xB2, 0, 1}, {0xB2, 32, 3}, {0xC2, 40}}},
        TResendCase{"TheLastValues", {{0xB0, 7, 100}, {0xB0, 7, 80}, {0xB0, 11, 100}, {0xC0, 5}, {0xC0, 6}},
            {{0xB0, 7, 80}, {0xB0, 11, 100}, {0xC0, 6}}},
        TResendCase{"PitchBendAndPressure", {{0xE5, 0x01, 0x50}, {0xD5, 30}}, {{0xE5, 0x01, 0x50}, {0xD5, 30}}},
        TResendCase{"NoParameterNumbersDataEntryOrModeMessages",
            {{0xB1, 101, 0}, {0xB1, 100, 1}, {0xB1, 6, 12}, {0xB1, 38, 1}, {0xB1, 99, 1}, {0xB1, 98, 2}, {0xB1, 126, 1}, {0xB1, 1, 20}},
            {{0xB1, 1, 20}}},
        TResendCase{"PerChannelInOrder", {{0xD9, 1}, {0xC4, 7}, {0xB9, 7, 1}}, {{0xC4, 7}, {0xB9, 7, 1}, {0xD9, 1}}}),
    [](const testing::TestParamInfo<TResendCase>& Info) { return Info.param.Name; });

TEST_F(MidiOutputPort, SilenceChannelEndsThatChannelOnlyAndCutsItsSound)
{
    auto Port = OpenPort(SynthA);
    for (const TMessages::value_type& Message : TMessages{{0x92, 60, 100}, {0x92, 64, 100}, {0x92, 64, 90}, {0x93, 60, 100}})
        Send(*Port, Message);
    Loopback().ClearRecords();
    // Channel 2 holds keys 60 and 64, with 64 struck twice; it gets one Note Off each, then
    // controller 120, while channel 3's note stays counted.
    Port->SilenceChannel(2);
    EXPECT_EQ(Sent(SynthA), (TMessages{{0x82, 60, 0}, {0x82, 64, 0}, {0xB2, 120, 0}}));
    EXPECT_EQ(Port->NoteCount(2, 64), 0);
    EXPECT_EQ(Port->NoteCount(3, 60), 1) << "another channel keeps its note";
}

// Panic owes every key its Note Off and every channel the three mode messages;
// afterwards the books know the device has its controllers back at their start values.
TEST_F(MidiOutputPort, PanicEndsEveryNoteAndResetsEveryChannel)
{
    // Channel 0 holds key 60 and channel 15 key 30; channel 4 has modulation, sustain, bend and
    // pressure moved away from their start values.
    auto Port = OpenPort(SynthA);
    for (const TMessages::value_type& Message : TMessages{{0x90, 60, 100}, {0x9F, 30, 1}, {0xB4, 1, 99}, {0xB4, 64, 127}, {0xE4, 0, 0}, {0xD4, 50}})
        Send(*Port, Message);
    Loopback().ClearRecords();
    Port->Panic();
    TMessages Expected;
    // For each channel, its outstanding Note Offs come before controllers 120, 123 and 121, in
    // that order.
    for (uint8_t Channel = 0; Channel < 16; ++Channel) {
        if (Channel == 0)
            Expected.push_back({0x80, 60, 0});
        if (Channel == 15)
            Expected.push_back({0x8F, 30, 0});
        for (const uint8_t Controller : {120, 123, 121})
            Expected.push_back({static_cast<uint8_t>(0xB0 | Channel), Controller, 0});
    }
    EXPECT_EQ(Sent(SynthA), Expected);
    EXPECT_EQ(Port->NoteCount(0, 60), 0);
    EXPECT_EQ(Port->NoteCount(15, 30), 0);
    // Panic also cleared the notes and marked the controllers as at their start values, so neither
    // follow-up call owes anything.
    Loopback().ClearRecords();
    Port->AllNotesOff();
    Port->ResetControllers();
    EXPECT_EQ(Sent(SynthA), TMessages{}) << "nothing is left to end or to restore";
}

TEST_F(MidiOutputPort, StatusesFromF0AreNotSent)
{
    auto Port = OpenPort(SynthA);
    Send(*Port, {0xF8});
    // Statuses from 0xF0 upward never reach the device; only the channel message does.
    Send(*Port, {0xFF, 0x2F, 0});
    Send(*Port, {0x93, 60, 100});
    EXPECT_EQ(Sent(SynthA), (TMessages{{0x93, 60, 100}}));
}

TEST_F(MidiOutputPort, ControllerBooksBelongToTheSharedDevice)
{
    auto First = OpenPort(SynthA);
    auto Second = OpenPort(SynthA);
    Send(*First, {0xB5, 91, 0});
    Loopback().ClearRecords();
    // Both ports share one device's books, so the reset through Second sees controller 91, set to
    // 0 through First, and restores it to 40.
    Second->ResetControllers();
    EXPECT_EQ(Sent(SynthA), (TMessages{{0xB5, 91, 40}}));
}

TEST_F(MidiOutputPort, SetPatchSendsOnlyOnChange)
{
    auto Port = OpenPort(SynthA);
    // The arguments are program then channel. The repeat sends nothing, and program 0 on channel 3
    // already matches the books.
    Port->SetPatch(5, 2);
    Port->SetPatch(5, 2);
    Port->SetPatch(0, 3); // programs start at 0
    EXPECT_EQ(Sent(SynthA), (TMessages{{0xC2, 5}}));
    // A raw program change updates the books too, so asking for 5 again now differs and is sent.
    Send(*Port, {0xC2, 7});
    Port->SetPatch(5, 2);
    EXPECT_EQ(Sent(SynthA), (TMessages{{0xC2, 5}, {0xC2, 7}, {0xC2, 5}}));
}

TEST_F(MidiOutputPort, SharedDeviceIsOpenedOnceAndClosedByTheLastUser)
{
    const int OpensBefore = Loopback().OpenCount(SynthB);
    const int ClosesBefore = Loopback().CloseCount(SynthB);
    auto First = OpenPort(SynthB);
    auto Second = OpenPort(SynthB);
    // The second port on the same device shares the already-open handle instead of opening again.
    EXPECT_EQ(Loopback().OpenCount(SynthB), OpensBefore + 1);
    Send(*First, {0x90, 40, 100});
    // Deactivating First ends its outstanding note, but the device stays open while Second still
    // uses it.
    First->SetActive(false);
    EXPECT_TRUE(Loopback().IsOpen(SynthB));
    EXPECT_EQ(Sent(SynthB), (TMessages{{0x90, 40, 100}, {0x80, 40, 0}}));
    // Destroying the last user closes the device exactly once, and First, already inactive, is
    // left with no handle.
    Second.reset();
    EXPECT_FALSE(Loopback().IsOpen(SynthB));
    EXPECT_EQ(Loopback().CloseCount(SynthB), ClosesBefore + 1);
    EXPECT_EQ(First->Handle(), nullptr);
}

TEST_F(MidiOutputPort, MovingAnActivePortReleasesTheOldDeviceFirst)
{
    auto Port = OpenPort(SynthA);
    Send(*Port, {0x90, 60, 100});
    Send(*Port, {0xB0, 7, 127});
    Port->SetPortId(SynthB);
    EXPECT_TRUE(Port->Active());
    EXPECT_FALSE(Loopback().IsOpen(SynthA));
    EXPECT_TRUE(Loopback().IsOpen(SynthB));
    const TMessages OnA = Sent(SynthA);
    // The first two records are the messages sent above. The next two are what SetPortId owed the
    // old device before releasing it: the Note Off, then volume back to 90.
    ASSERT_GE(OnA.size(), 4u);
    EXPECT_EQ(TMessages(OnA.begin() + 2, OnA.begin() + 4), (TMessages{{0x80, 60, 0}, {0xB0, 7, 90}}));
    EXPECT_EQ(Sent(SynthB), TMessages{});
    EXPECT_EQ(Port->NoteCount(0, 60), 0);
}

TEST_F(MidiOutputPort, DeviceThatCannotBeOpenedRaisesAndStaysInactive)
{
    TMidiOutputPort Port(nullptr);
    Port.SetSysexLatency(0);
    // 17 is an id the loopback cannot open, so activating must throw.
    Port.SetPortId(17);
    try {
        Port.SetActive(true);
        FAIL() << "opened";
    } catch (const EMidiOutputPort& Error) {
        EXPECT_STREQ(Error.what(), "Unable to open port");
    }
    EXPECT_FALSE(Port.Active());
    Port.SetActive(false);
    // While inactive, changing the port id only stores it and opens nothing.
    EXPECT_NO_THROW(Port.SetPortId(18)); // inactive: nothing is opened
}

TEST_F(MidiOutputPort, VirtualPortHandsCopiesToItsCallbacksAndKeepsBooksWithoutThem)
{
    TMessages Received;
    auto Port = OpenPort(VirtualPortId);
    // With no callback installed the note is dropped, but the books still count it, so AllNotesOff
    // later owes its Note Off.
    Send(*Port, {0x94, 64, 10}); // no callback yet: nothing sent, but counted
    VirtualMIDIPort.OnShortMessage = [&](int32_t Route, const TEventData& Data) {
        EXPECT_EQ(Route, -1) << "the virtual port's own id carries no song port";
        Received.push_back({Data.Status, Data.Data1, Data.Data2});
    };
    std::vector<uint8_t> Sysex;
    VirtualMIDIPort.OnSysex = [&](int32_t, const uint8_t* Data, int32_t Length) { Sysex.assign(Data, Data + Length); };
    Port->AllNotesOff();
    // The program change reaches the callback as a three-field event with Data2 = 0.
    Port->SetPatch(3, 1);
    const uint8_t Bytes[3] = {0xF0, 0x7E, 0xF7};
    Port->SendSysex(Bytes, 3);
    VirtualMIDIPort.OnShortMessage = nullptr;
    VirtualMIDIPort.OnSysex = nullptr;
    EXPECT_EQ(Received, (TMessages{{0x84, 64, 0}, {0xC1, 3, 0}}));
    EXPECT_EQ(Sysex, (std::vector<uint8_t>{0xF0, 0x7E, 0xF7}));
    EXPECT_EQ(Port->Handle(), nullptr);
}

// 65,536 bytes: a song's longest block (65,535 bytes) with its F0 in front.
TEST_F(MidiOutputPort, SysexReachesTheDeviceWholeAndIsDroppedWhileInactive)
{
    // 65,536 bytes is the longest case the header comment describes; 3,000 is a shorter case.
    for (size_t Length : {size_t(3000), size_t(65536)}) {
        SCOPED_TRACE(Length);
        Loopback().ClearRecords();
        std::vector<uint8_t> Bytes(Length);
        for (size_t I = 0; I < Bytes.size(); ++I)
            Bytes[I] = static_cast<uint8_t>(I & 0x7F);
        Bytes.front() = 0xF0;
        Bytes.back() = 0xF7;
        auto Port = OpenPort(SynthA);
        Port->SendSysex(Bytes.data(), static_cast<int32_t>(Bytes.size()));
        Port->SetActive(false);
        Port->SendSysex(Bytes.data(), 10);
        // The whole first message arrives as one record, and the 10-byte send after deactivation
        // leaves no trace.
        EXPECT_EQ(Sent(SynthA), TMessages{Bytes});
    }
}
