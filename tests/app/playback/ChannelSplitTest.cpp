// The split as the real main window sets it up: the settings window's mask and
// ports reach it, and songs and live input go through it. What the split does
// with each message is tested with the engine (tests/midi/ChannelSplitTest.cpp).
#include "AppTest.h"

#include "SmfBytes.h"

#include "cmpMidiInput.h"
#include "cmpMidiOutput.h"
#include "cmpMidiPlayer.h"
#include "playback/Engine.h"
#include "settings/Settings.h"
#include "playback/uMIDIPlayer.h"
#include "windows/uMain.h"
#include "windows/uSetup.h"

#include <QListWidget>

namespace {

constexpr int SynthC = 2, SynthD = 3, Devices = 4;

// The notes a device received that no Note Off, All Notes Off or All Sound Off has ended.
int SoundingNotes(const TMessages& Messages)
{
    int Notes[16][128] = {};
    for (const auto& Message : Messages) {
        const int Kind = Message[0] & 0xF0, Channel = Message[0] & 0x0F;
        if (Kind == 0x90 && Message[2] != 0)
            ++Notes[Channel][Message[1]];
        else if ((Kind == 0x80 || Kind == 0x90) && Notes[Channel][Message[1]] > 0)
            --Notes[Channel][Message[1]];
        else if (Kind == 0xB0 && (Message[1] == ccAllSoundOff || Message[1] == ccAllNotesOff))
            std::fill(std::begin(Notes[Channel]), std::end(Notes[Channel]), 0);
    }
    int Count = 0;
    for (const auto& Channel : Notes)
        for (const int Key : Channel)
            Count += Key;
    return Count;
}

// Two seconds of held notes: channel 1 on ports 0 to 3, each track naming its port at its start.
QByteArray FourPortSong()
{
    TBytes File = Concat({Header(1, 5, 96), Track({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20})});
    for (uint8_t Port = 0; Port < 4; ++Port) {
        const auto Key = static_cast<uint8_t>(60 + Port);
        const TBytes Chunk = Track({0x00, 0xFF, 0x21, 0x01, Port, 0x00, 0x90, Key, 100, 0x83, 0x00, 0x80, Key, 0});
        File.insert(File.end(), Chunk.begin(), Chunk.end());
    }
    return QByteArray(reinterpret_cast<const char*>(File.data()), static_cast<qsizetype>(File.size()));
}

} // namespace

class ChannelSplitTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TfrmMain> Window;
    const TEngine& Engine() const { return Window->Player()->Engine(); }

    TChannelSplit& Split() { return Window->Player()->Split(); }

    void UseMask(uint16_t Mask)
    {
        Window->frmSetup()->ChannelsPage()->SetChannelMask(Mask);
        ChoosePorts(*Window, 1, 2);
        Loopback().ClearRecords();
    }

private slots:
    void init() { Window = NewMainWindow(); }
    void cleanup()
    {
        Window.reset();
        Loopback().SetDevices({"Synth A", "Synth B"}, {"Keys"});
    }

    // Ports C and D on devices of their own, as config.xml names them.
    void UseFourPorts(const QString& Matrix, bool SongPorts = true)
    {
        Loopback().SetDevices({"Synth A", "Synth B", "Synth C", "Synth D"}, {"Keys"});
        TSettings Settings = DefaultSettings();
        Settings.PortA = "Synth A";
        Settings.PortB = "Synth B";
        Settings.MorePorts = {"Synth C", "Synth D"};
        const QStringList Entries = Matrix.split(',');
        for (size_t Channel = 0; Channel < 16; ++Channel) {
            Settings.ChannelPorts[Channel] = 0;
            for (const QChar Letter : Entries[static_cast<qsizetype>(Channel)])
                Settings.ChannelPorts[Channel] |= PortBit(Letter.unicode() - 'A');
        }
        Settings.SongPorts = SongPorts;
        Settings.ActiveInputs = {"Keys"};
        QVERIFY(Window->Player()->ApplySettings(Settings, TDeviceNames::Listed()).isEmpty());
        Loopback().ClearRecords();
    }

    void theSettingsWindowsMaskRoutesTheChannels()
    {
        UseMask(0x0201); // channels 1 and 10 on Port A
        QCOMPARE(Split().ChannelMask(), uint16_t(0x0201));
        for (const uint8_t Status : {0x90, 0x91, 0x99, 0xBF})
            Split().RouteShortMessage(MakeShortEvent(Status, 0x3C, 0x55));
        QCOMPARE(Sent(SynthA), (TMessages{{0x90, 0x3C, 0x55}, {0x99, 0x3C, 0x55}}));
        QCOMPARE(Sent(SynthB), (TMessages{{0x91, 0x3C, 0x55}, {0xBF, 0x3C, 0x55}}));
    }

    // The song's system-exclusive data comes through the virtual port, live input's from the input.
    void sysexOfTheSongAndOfTheInputGoesToPortAWhateverTheMask()
    {
        UseMask(0x0000);
        const uint8_t Sysex[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
        Engine().Input().OnSysexData(Sysex, sizeof Sysex);
        VirtualMIDIPort.OnSysex(-1, Sysex, sizeof Sysex);
        const TMessages Expected = {{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}};
        QCOMPARE(Sent(SynthA), Expected);
        QCOMPARE(Sent(SynthB), TMessages{});
    }

    void portWithoutDeviceIsSilent()
    {
        Window->frmSetup()->ChannelsPage()->SetChannelMask(0x00FF);
        ChoosePorts(*Window, 0, 2); // Port A: "(Brak)"
        Loopback().ClearRecords();
        VirtualMIDIPort.OnShortMessage(-1, MakeShortEvent(0x90, 60, 100));
        VirtualMIDIPort.OnShortMessage(-1, MakeShortEvent(0x98, 60, 100));
        const uint8_t Sysex[] = {0xF0, 0x01, 0xF7};
        Engine().Input().OnSysexData(Sysex, sizeof Sysex);
        QCOMPARE(Sent(SynthA), TMessages{});
        QCOMPARE(Sent(SynthB), (TMessages{{0x98, 60, 100}}));
        QVERIFY(!Engine().PortA().Active());
    }

    void liveInputTakesTheSameSplitWithoutASong()
    {
        Window->frmSetup()->PortsPage()->lbInputs->item(Keys)->setCheckState(Qt::Checked);
        UseMask(0x0001);
        QVERIFY(Engine().Input().DeviceActive(Keys));
        QVERIFY(Loopback().Inject(Keys, 0x403C90));
        QVERIFY(Loopback().Inject(Keys, 0x403C93));
        QVERIFY(Loopback().Inject(Keys, 0xF8)); // clock is not forwarded
        QCOMPARE(Sent(SynthA), (TMessages{{0x90, 0x3C, 0x40}}));
        QCOMPARE(Sent(SynthB), (TMessages{{0x93, 0x3C, 0x40}}));
    }

    // The song's messages and live input's alike; the ports beyond B open under their roles' names.
    void aMatrixOfFourPortsRoutesTheSongAndLiveInput()
    {
        UseFourPorts("A,B,C,D,AD,A,A,A,A,A,A,A,A,A,A,A");
        QCOMPARE(Window->Player()->PortStates().size(), size_t(4));
        QCOMPARE(Engine().Port(2).Role(), std::string("Port C"));
        QVERIFY(Engine().Port(3).Active());
        for (const uint8_t Status : {0x90, 0x91, 0x92, 0x93, 0x94})
            VirtualMIDIPort.OnShortMessage(-1, MakeShortEvent(Status, 60, 100));
        QVERIFY(Loopback().Inject(Keys, 0x403C92));
        QCOMPARE(Sent(SynthA), (TMessages{{0x90, 60, 100}, {0x94, 60, 100}}));
        QCOMPARE(Sent(SynthB), (TMessages{{0x91, 60, 100}}));
        QCOMPARE(Sent(SynthC), (TMessages{{0x92, 60, 100}, {0x92, 0x3C, 0x40}}));
        QCOMPARE(Sent(SynthD), (TMessages{{0x93, 60, 100}, {0x94, 60, 100}}));
    }

    // A song naming ports 0 to 3 sounds on all four; pause, a seek into its held
    // notes, panic and stop each leave every one of them silent.
    void aSongOnItsOwnPortsLeavesNothingSoundingOnAny()
    {
        UseFourPorts("A,A,A,A,A,A,A,A,A,A,A,A,A,A,A,A");
        TPlayer& Player = *Window->Player();
        QVERIFY(Player.Open(WriteScratchFile("ports.mid", FourPortSong())));
        QVERIFY(Player.SongPortsInUse());
        const auto AllSound = [this] {
            if (Engine().Sequencer().Position() == 0)
                return false; // a seek to where the song stands would change nothing
            for (int Device = 0; Device < Devices; ++Device)
                if (SoundingNotes(Sent(Device)) != 1)
                    return false;
            return true;
        };
        const std::pair<const char*, std::function<void()>> Cuts[] = {{"pause", [&] { Player.Pause(); }},
            {"seek", [&] { Player.Seek(200); }}, {"panic", [&] { Player.Panic(); }}, {"stop", [&] { Player.Stop(); }}};
        for (const auto& [Name, Cut] : Cuts) {
            if (Player.State() == pbIdle)
                QVERIFY(Player.Open(WriteScratchFile("ports.mid", FourPortSong())));
            Player.Seek(0);
            Loopback().ClearRecords();
            Player.Play();
            QVERIFY2(WaitFor(AllSound), Name);
            Cut(); // the song strikes no note after its start
            for (int Device = 0; Device < Devices; ++Device)
                QVERIFY2(SoundingNotes(Sent(Device)) == 0, qPrintable(QString("%1 on device %2").arg(Name).arg(Device)));
        }
    }

    void withTheOptionOffASongNamingPortsTakesTheMatrix()
    {
        UseFourPorts("C,A,A,A,A,A,A,A,A,A,A,A,A,A,A,A", false);
        QVERIFY(Window->Player()->Open(WriteScratchFile("ports.mid", FourPortSong())));
        QVERIFY(!Window->Player()->SongPortsInUse());
        Window->Player()->Play();
        QVERIFY(WaitFor([] { return SoundingNotes(Sent(SynthC)) == 4; }));
        QCOMPARE(Sent(SynthA), TMessages{});
        QCOMPARE(Sent(SynthD), TMessages{});
    }

    // The controller hands the devices back unhooked: nothing reaches the split after it.
    void nothingIsHookedToTheSplitAfterTheWindowCloses()
    {
        UseMask(0xFFFF);
        TMidiInput* Input = &Engine().Input();
        QVERIFY(Window->close());
        QVERIFY(!VirtualMIDIPort.OnShortMessage);
        QVERIFY(!VirtualMIDIPort.OnSysex);
        QVERIFY(!Input->OnStepData);
        QVERIFY(!Input->OnSysexData);
    }
};

BIVOXA_APP_TEST(ChannelSplitTest)
#include "ChannelSplitTest.moc"
