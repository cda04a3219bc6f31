// The engine as the program makes it, without any window: a song's messages go
// from the sequencer through the virtual port, and live input through the echo
// port, to the controller's split and on to the port of their channel.
#include "AppTest.h"

#include "cmpMidiPlayer.h"
#include "playback/Engine.h"
#include "playback/uMIDIPlayer.h"
#include "settings/Settings.h"

#include <atomic>
#include <string>
#include <vector>

namespace {

// Nanoseconds in a millisecond: the hand-driven sequencer clock below counts in these units, and
// Now starts one millisecond in rather than at zero.
constexpr int64_t NsPerMs = 1000000;
// Channel-to-port mask for init: bits 0 to 7 are set and bit 8 is clear, so channels 1 to 8 go to
// Port A and channel 9 goes to Port B, as both routing tests check.
constexpr uint16_t FirstEightToA = 0x00FF;

// Counts only a three-byte message with exactly this status and a nonzero third byte (velocity),
// so a note-on with velocity 0 is not taken for a note.
bool SentNoteOn(int Device, uint8_t Status)
{
    for (const auto& Message : Sent(Device))
        if (Message.size() == 3 && Message[0] == Status && Message[2] != 0)
            return true;
    return false;
}

} // namespace

// Each test gets a fresh engine and controller from init; Now is the clock a test can hand to the
// sequencer to step time itself.
class EngineTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TEngine> Engine;
    // The controller is built over *Engine, so cleanup destroys it before the engine.
    std::unique_ptr<TPlayer> Player;
    std::atomic<int64_t> Now{NsPerMs};

private slots:
    // Port A and Port B on the loopback synths, the "Keys" input ticked, and channels split by
    // FirstEightToA.
    void init()
    {
        Engine = std::make_unique<TEngine>();
        Player = std::make_unique<TPlayer>(*Engine);
        TSettings Settings = DefaultSettings();
        Settings.PortA = "Synth A";
        Settings.PortB = "Synth B";
        Settings.ActiveInputs = {"Keys"};
        Settings.ChannelPorts = ChannelPortsOfMask(FirstEightToA);
        // An empty result means every setting was applied; any complaint fails here rather than as
        // a missing message later.
        QVERIFY(Player->ApplySettings(Settings, TDeviceNames::Listed()).isEmpty());
        // Forgets what applying the settings sent, so Sent() in a test sees only that test's
        // traffic.
        Loopback().ClearRecords();
    }
    void cleanup()
    {
        Player.reset();
        Engine.reset();
    }

    void aSongsNotesReachThePortOfTheirChannel()
    {
        QVERIFY(Player->Open(WriteScratchFile("nine.mid", SongBytes(2, 9)))); // channels 1 to 9
        // With manual steps and this clock, TimerProc runs only when the test calls it and time
        // moves only by Now +=, so exactly one step of playback happens.
        Engine->Sequencer().SetManualSteps(true);
        Engine->Sequencer().Clock = [this] { return Now.load(); };
        Player->Play();
        Now += 10 * NsPerMs;
        Engine->Sequencer().TimerProc();
        // 0x90 to 0x97 are note-ons for channels 1 to 8: each must reach Synth A and never Synth
        // B.
        for (uint8_t Status = 0x90; Status < 0x98; ++Status) {
            QVERIFY2(SentNoteOn(SynthA, Status), qPrintable(QString::number(Status, 16)));
            QVERIFY(!SentNoteOn(SynthB, Status));
        }
        QVERIFY(SentNoteOn(SynthB, 0x98));
        QVERIFY(!SentNoteOn(SynthA, 0x98));
    }

    void liveInputReachesThePortOfItsChannel_data()
    {
        QTest::addColumn<int>("Status");
        QTest::addColumn<int>("Device");
        QTest::newRow("channel 1 to Port A") << 0x90 << SynthA;
        QTest::newRow("channel 9 to Port B") << 0x98 << SynthB;
    }

    void liveInputReachesThePortOfItsChannel()
    {
        QFETCH(int, Status);
        QFETCH(int, Device);
        // Packs status, note 60 and velocity 100 into one word, status in the low byte.
        QVERIFY(Loopback().Inject(Keys, static_cast<uint32_t>(Status) | 60u << 8 | 100u << 16));
        // Waited for rather than read at once, and compared whole, so the port must get exactly
        // this one message, unchanged.
        QVERIFY(WaitFor([&] { return Sent(Device) == TMessages{{static_cast<uint8_t>(Status), 60, 100}}; }));
        // The port of the other channel side stays silent.
        QVERIFY(Sent(Device == SynthA ? SynthB : SynthA).empty());
    }

    // Inputs are limited by how many are open, not by where they are listed.
    void aTickedInputListedAfterThe32ndOpens()
    {
        QStringList Inputs;
        // Forty inputs, and only the last listed, "Keys 39", is ticked.
        for (int I = 0; I < 40; ++I)
            Inputs << QString("Keys %1").arg(I);
        std::vector<std::string> Names;
        for (const QString& Name : Inputs)
            Names.push_back(Name.toStdString());
        Loopback().SetDevices({"Synth A", "Synth B"}, Names);
        TSettings Settings = DefaultSettings();
        Settings.PortA = "Synth A";
        Settings.PortB = "Synth B";
        Settings.ActiveInputs = {"Keys 39"};
        Player->ApplySettings(Settings, TDeviceNames::Listed());
        // Read before the restore below, and checked only after it: a failing QVERIFY returns at
        // once, and the loopback must still be back to the single "Keys" input for later tests.
        const bool Opened = Engine->Input().DeviceActive(39);
        Player.reset();
        Loopback().SetDevices({"Synth A", "Synth B"}, {"Keys"});
        QVERIFY(Opened);
    }
};

BIVOXA_APP_TEST(EngineTest)
#include "EngineTest.moc"
