// The JACK output under load: long system-exclusive messages arrive whole, a full
// output drops and says so instead of waiting, and live input flooding the output
// that the player silences stalls neither the player nor the JACK graph.
#include "cmpMidiInput.h"
#include "cmpMidiOutput.h"
#include "platform/DeviceLog.h"
#include "platform/JackMidiOutput.h"
#include "platform/MidiDevices.h"
#include "platform/PeriodicTimer.h"

#include "HangGuard.h"
#include "JackPeer.h"
#include "SmfBytes.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

using TMessages = std::vector<std::vector<uint8_t>>;

// The lines that reach the device log while it lives.
class TLogCapture {
public:
    TLogCapture()
    {
        SetDeviceLogSink([this](const std::string& Line) {
            std::lock_guard<std::mutex> Guard(FLock);
            FLines.push_back(Line);
        });
    }
    ~TLogCapture() { SetDeviceLogSink({}); }

    // The messages that the lines about Output say were dropped, summed.
    size_t DropsReported(const std::string& Output)
    {
        const std::string Prefix = "MIDI output " + Output + ": ";
        std::lock_guard<std::mutex> Guard(FLock);
        size_t Dropped = 0;
        for (const std::string& Line : FLines)
            if (Line.rfind(Prefix, 0) == 0 && Line.find(" dropped") != std::string::npos)
                Dropped += std::stoul(Line.substr(Prefix.size()));
        return Dropped;
    }

private:
    std::mutex FLock;
    std::vector<std::string> FLines;
};

// A long message lent to the device, with the bytes it points to.
struct TLentMessage {
    std::vector<uint8_t> Bytes;
    TMidiBuffer Buffer;
};

// An output device opened on a synthesizer's input, as the ports open it.
class JackOutput : public testing::Test {
protected:
    void SetUp() override
    {
        const int Id = DeviceIndex(MidiDevices().OutputNames(), Synth.Name() + ":in");
        ASSERT_GE(Id, 0);
        Device = MidiDevices().OpenOutput(Id, "Port A", &JackOutput::Notify, reinterpret_cast<uintptr_t>(this));
        ASSERT_TRUE(Device);
    }

    TMidiBuffer& SendLong(const std::vector<uint8_t>& Bytes)
    {
        TLentMessage& Lent = *FLent.emplace_back(std::make_unique<TLentMessage>());
        Lent.Bytes = Bytes;
        Lent.Buffer.Data = Lent.Bytes.data();
        Lent.Buffer.Length = static_cast<uint32_t>(Lent.Bytes.size());
        Device->LongMessage(Lent.Buffer);
        return Lent.Buffer;
    }

    static void Notify(uint32_t Message, uintptr_t Instance, uintptr_t, uintptr_t)
    {
        if (Message == mnOutputDone)
            ++reinterpret_cast<JackOutput*>(Instance)->Completed;
    }

    TJackPeer Synth{"synth"};
    TLogCapture Log;
    std::atomic<int> Completed{0};
    std::deque<std::unique_ptr<TLentMessage>> FLent;
    std::unique_ptr<TMidiOutputDevice> Device; // closed first, while the buffers and the peer still exist
};

} // namespace

TEST_F(JackOutput, LongSysexArrivesWholeInOrderAndIsReportedDone)
{
    const TMessages Expected = {SysexMessage(200), SysexMessage(20000), SysexMessage(70000), {0x92, 0x3C, 0x64}};
    RunWithHangGuard("Sending long messages", [&] {
        for (const auto& Message : Expected) {
            if (Message[0] == 0xF0)
                EXPECT_EQ(SendLong(Message).Flags.load(), mbDone) << Message.size() << " bytes";
            else
                Device->ShortMessage(Message[0] | Message[1] << 8 | Message[2] << 16);
        }
    });
    EXPECT_EQ(Synth.WaitForMessages(Expected.size()), Expected);
    EXPECT_EQ(Completed.load(), 3);
}

TEST_F(JackOutput, FullOutputDropsInsteadOfWaitingAndReportsTheDrops)
{
    const auto Message = SysexMessage(64 * 1024);
    std::vector<TMidiBuffer*> Sent;
    RunWithHangGuard("Sending to a full output", [&] {
        for (int I = 0; I < 32; ++I) // twice what the output holds, faster than JACK takes it
            Sent.push_back(&SendLong(Message));
    });
    const auto Failed = std::count_if(Sent.begin(), Sent.end(), [](TMidiBuffer* Buffer) { return Buffer->Flags.load() == (mbDone | mbFailed); });
    const auto Done = std::count_if(Sent.begin(), Sent.end(), [](TMidiBuffer* Buffer) { return Buffer->Flags.load() == mbDone; });
    EXPECT_GT(Failed, 0);
    EXPECT_EQ(Failed + Done, 32);
    EXPECT_EQ(Sent.front()->Flags.load(), mbDone);
    const TMidiBuffer& Oversized = SendLong(SysexMessage(2 << 20)); // more than the output can ever hold
    EXPECT_EQ(Oversized.Flags.load(), mbDone | mbFailed);
    EXPECT_EQ(Completed.load(), 33);

    // What was taken arrives whole, and nothing else.
    EXPECT_EQ(Synth.WaitForMessages(static_cast<size_t>(Done)), TMessages(static_cast<size_t>(Done), Message));
    Device.reset(); // drops not yet reported go to the log at the close
    EXPECT_EQ(Log.DropsReported(Synth.Name() + ":in"), static_cast<size_t>(Failed + 1));
}

// A keyboard on our MIDI In and a synthesizer behind a port, as the player joins
// them: the test's handler forwards what the keyboard plays.
class KeyboardToSynth : public testing::Test {
protected:
    void SetUp() override
    {
        const int OutputId = DeviceIndex(MidiDevices().OutputNames(), Synth.Name() + ":in");
        InputId = DeviceIndex(MidiDevices().InputNames(), Keyboard.Name() + ":out");
        ASSERT_GE(OutputId, 0);
        ASSERT_GE(InputId, 0);
        Port.SetSysexLatency(1);
        Port.SetPortId(OutputId);
        Port.SetActive(true);
        Input.SetStepMode(true);
        Input.OnStepData = [this](const TEventData& Data) { Port.SendEvent(Data); };
        Input.OnSysexData = [this](const uint8_t* Data, uint16_t Length) { Port.SendSysex(Data, Length); };
        Input.SetDeviceActive(InputId, true);
        ASSERT_TRUE(Input.DeviceActive(InputId));
    }
    void TearDown() override { Input.SetDeviceActive(InputId, false); }

    TJackPeer Keyboard{"keyboard"}, Synth{"synth"};
    TMidiOutputPort Port{nullptr};
    TMidiInput Input{nullptr};
    int InputId = -1;
};

// A bulk dump goes through MIDI In to the port buffer by buffer, and arrives as the
// one message it was.
TEST_F(KeyboardToSynth, ALongMessageFromMidiInReachesThePortWhole)
{
    const TMessages Dumps = {SysexMessage(20000), SysexMessage(70000)};
    for (const auto& Dump : Dumps)
        Keyboard.Send(Dump);
    EXPECT_EQ(Synth.WaitForMessages(Dumps.size()), Dumps);
}

// A keyboard floods our input while the main thread plays to the same port,
// silences it and closes it.
TEST_F(KeyboardToSynth, SilencingAnOutputThatLiveInputFloodsReturnsAndJackKeepsRunning)
{
    Keyboard.Repeat({0x90, 0x40, 0x64}, 500); // 500 a cycle: about 94,000 Note Ons a second

    RunWithHangGuard("Silencing the flooded output", [this] {
        for (int Round = 0; Round < 5; ++Round) {
            for (int Copy = 0; Copy < 3; ++Copy)
                for (uint8_t Channel = 0; Channel < 16; ++Channel)
                    for (uint8_t Note = 0; Note < 128; ++Note)
                        Port.SendEvent(MakeShortEvent(static_cast<uint8_t>(0x90 | Channel), Note, 0x40));
            Port.AllNotesOff();
        }
        Port.SetActive(false);
    });
    const uint64_t Cycles = Synth.Cycles();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GT(Synth.Cycles(), Cycles) << "the JACK graph stopped";
    Keyboard.Repeat({}, 0);

    const TMessages Heard = Synth.Messages();
    EXPECT_TRUE(std::any_of(Heard.begin(), Heard.end(), [](const std::vector<uint8_t>& Message) { return (Message[0] & 0xF0) == 0x80; }))
        << "no Note Off reached the synthesizer";
}

// Where the monotonic clock's moment falls on JACK's clock, in ns: of a few readings,
// the one least spread.
int64_t JackNs(int64_t MonotonicNs)
{
    int64_t Offset = 0, Spread = INT64_MAX;
    for (int Try = 0; Try < 100; ++Try) {
        const int64_t Before = MonotonicNanoseconds();
        const auto Jack = static_cast<int64_t>(jack_get_time()) * 1000;
        const int64_t After = MonotonicNanoseconds();
        if (After - Before < Spread) {
            Spread = After - Before;
            Offset = Jack - (Before + After) / 2;
        }
    }
    return MonotonicNs + Offset;
}

constexpr int64_t Ms = 1000000;
// On a busy machine the time of a frame, as the receiving client reads it from JACK, was
// seen up to two frames from the one the sender computed from JACK for the same frame:
// the bound is three frames, far below a period, the error of a message not placed by its time.
constexpr double FrameNs = 1e9 / 48000, BoundNs = 3 * FrameNs;

// Messages handed ahead, each with its time, and out of order across channels as the
// sequencer hands one track after another: each arrives at the frame of its time, in
// order of time. A round whose messages were not all handed before the first was due
// (the test's thread held up), or in which the server was late with its cycles (an
// xrun, or a message more than a period late: a cycle that ran late writes all it has
// at once), does not count: another is tried, ten at most. After the server has been
// restarted, the dummy driver's frame times were seen running tens of milliseconds off
// JACK's own clock, further each round: the test then has nothing to measure by.
TEST_F(JackOutput, MessagesHandedAheadArriveAtTheFramesOfTheirTimes)
{
    for (int Round = 0; Round < 10; ++Round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(Round * 20)); // the client's first cycles may run late
        const uint64_t XrunsBefore = Synth.Xruns();
        const size_t HeardBefore = Synth.Messages().size();
        const int64_t Start = MonotonicNanoseconds() + 50 * Ms;
        std::vector<std::pair<int64_t, uint32_t>> Handed; // due, message
        for (uint32_t I = 0; I < 12; ++I) {
            Handed.emplace_back(Start + I * 7300000 + (I % 3) * 1111, 0x90u | (60u + I) << 8 | 100u << 16);
            Handed.emplace_back(Start + I * 7300000 + 3650000, 0x81u | (60u + I) << 8);
        }
        std::stable_partition(Handed.begin(), Handed.end(), [](const auto& Entry) { return (Entry.second & 0x0F) == 0; });
        for (const auto& [DueNs, Message] : Handed)
            Device->ShortMessageAt(Message, DueNs);
        const bool HandedInTime = MonotonicNanoseconds() < Start;
        const TMessages Heard = Synth.WaitForMessages(HeardBefore + Handed.size());
        const std::vector<uint64_t> ArrivedUs = Synth.ArrivalTimes();
        ASSERT_EQ(Heard.size(), HeardBefore + Handed.size());
        ASSERT_EQ(ArrivedUs.size(), Heard.size());
        std::sort(Handed.begin(), Handed.end());
        std::vector<double> Late;
        for (size_t I = 0; I < Handed.size(); ++I)
            Late.push_back(static_cast<double>(ArrivedUs[HeardBefore + I]) * 1000 - static_cast<double>(JackNs(Handed[I].first)));
        const auto PeriodLate = [this](double Ns) { return Ns > static_cast<double>(Device->LeadNs()); };
        if (!HandedInTime || Synth.Xruns() != XrunsBefore || std::any_of(Late.begin(), Late.end(), PeriodLate))
            continue;
        for (size_t I = 0; I < Handed.size(); ++I) {
            const std::vector<uint8_t>& Message = Heard[HeardBefore + I];
            EXPECT_EQ(Message[0] | Message[1] << 8 | Message[2] << 16, Handed[I].second) << "message " << I;
            EXPECT_GT(Late[I], -BoundNs) << "message " << I;
            EXPECT_LT(Late[I], BoundNs) << "message " << I;
        }
        return;
    }
    GTEST_SKIP() << "no round ran undisturbed: messages a period late in every one";
}

// Withdrawn Note Ons never arrive; those of other channels, the Note Offs and what was
// handed after the withdrawal do.
TEST_F(JackOutput, AWithdrawalDropsTheNoteOnsHandedAheadOnItsChannels)
{
    const int64_t Due = MonotonicNanoseconds() + 200 * Ms;
    Device->ShortMessageAt(0x90 | 60 << 8 | 100 << 16, Due);
    Device->ShortMessageAt(0x91 | 61 << 8 | 100 << 16, Due);
    Device->ShortMessageAt(0x80 | 62 << 8, Due);
    Device->WithdrawAhead(0x0001, MonotonicNanoseconds());
    Device->ShortMessageAt(0x90 | 63 << 8 | 100 << 16, Due + 10 * Ms);
    const TMessages Expected = {{0x91, 61, 100}, {0x80, 62, 0}, {0x90, 63, 100}};
    EXPECT_EQ(Synth.WaitForMessages(Expected.size()), Expected);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Synth.Messages(), Expected);
}

// A withdrawal takes back only what is due after its moment: a Note On due before it
// sounds, though the process thread has not written it yet.
TEST_F(JackOutput, ANoteOnDueBeforeTheWithdrawalsMomentStays)
{
    const int64_t Due = MonotonicNanoseconds() + 200 * Ms;
    Device->ShortMessageAt(0x90 | 60 << 8 | 100 << 16, Due);
    Device->ShortMessageAt(0x90 | 61 << 8 | 100 << 16, Due + 20 * Ms);
    Device->WithdrawAhead(0xFFFF, Due + 10 * Ms);
    const TMessages Expected = {{0x90, 60, 100}};
    EXPECT_EQ(Synth.WaitForMessages(Expected.size()), Expected);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Synth.Messages(), Expected);
}

// Cycles of 256 frames at 48 kHz (5333 µs) starting at 1,000,000 µs: a message leaves
// one period after it was sent, at the frame of that moment, also when the server runs
// late and a cycle stretches (then a message handed ahead, due just after it, must not
// be passed).
TEST(JackOutputSchedule, EachMessageLeavesOnePeriodAfterItWasSentAtItsFrame)
{
    constexpr uint64_t LeadUs = 5333;
    struct TCase {
        uint64_t SentUs;
        uint64_t NextCycleUs;
        uint32_t Frame;
    };
    const TCase Cases[] = {
        {994667, 1005333, 0},    // due at the cycle's start
        {997333, 1005333, 127},  // due in the middle
        {999000, 1005333, 207},  // due late in the cycle
        {900000, 1005333, 0},    // late already: at once
        {1000000, 1005333, 256}, // due when the next cycle starts: not in this one
        {1004000, 1005333, 448}, // due in a later cycle
        {997333, 1008000, 85},   // a stretched cycle: due at 1,002,666 µs all the same
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(ScheduledFrame(Case.SentUs, LeadUs, 1000000, Case.NextCycleUs, 256), Case.Frame)
            << "sent at " << Case.SentUs << ", next cycle at " << Case.NextCycleUs;
    EXPECT_EQ(ScheduledFrame(1000, LeadUs, 2000, 2000, 256), 0u) << "no period known";
}

// A keyboard with its own sound: one client is both our MIDI In and a port's output, so
// the two connections close a loop in JACK's graph and the client reads what the port
// wrote one cycle late. The messages sent just before the port closes still arrive.
TEST(JackOutputLoop, TheLastMessagesBeforeTheCloseReachAClientThatIsAlsoTheInput)
{
    TJackPeer KeyboardWithSound{"recorder"};
    const int InputId = DeviceIndex(MidiDevices().InputNames(), KeyboardWithSound.Name() + ":out");
    const int OutputId = DeviceIndex(MidiDevices().OutputNames(), KeyboardWithSound.Name() + ":in");
    ASSERT_GE(InputId, 0);
    ASSERT_GE(OutputId, 0);
    TMidiInput Input{nullptr};
    Input.SetDeviceActive(InputId, true);
    ASSERT_TRUE(Input.DeviceActive(InputId));

    const TMessages Played = {{0x90, 0x3C, 0x64}, {0x80, 0x3C, 0x00}};
    constexpr size_t Rounds = 8; // a close races the receiver's next cycle: several give it room
    for (size_t Round = 0; Round < Rounds; ++Round) {
        auto Device = MidiDevices().OpenOutput(OutputId, "Port A", [](uint32_t, uintptr_t, uintptr_t, uintptr_t) {}, 0);
        ASSERT_TRUE(Device);
        for (const auto& Message : Played)
            Device->ShortMessage(Message[0] | Message[1] << 8 | Message[2] << 16);
        Device.reset();
        const TMessages Heard = KeyboardWithSound.WaitForMessages((Round + 1) * Played.size(), std::chrono::milliseconds(500));
        ASSERT_EQ(Heard.size(), (Round + 1) * Played.size()) << "round " << Round << ": the closing messages were lost";
    }
    Input.SetDeviceActive(InputId, false);
}
