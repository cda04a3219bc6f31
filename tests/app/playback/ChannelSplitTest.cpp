// The split as the real main window sets it up: the settings window's mask and
// ports reach it, and songs and live input go through it. What the split does
// with each message is tested with the engine (tests/midi/ChannelSplitTest.cpp).
#include "AppTest.h"

#include "cmpMidiInput.h"
#include "cmpMidiOutput.h"
#include "playback/Engine.h"
#include "playback/uMIDIPlayer.h"
#include "windows/uMain.h"
#include "windows/uSetup.h"

#include <QListWidget>

class ChannelSplitTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TfrmMain> Window;
    const TEngine& Engine() const { return Window->Player()->Engine(); }

    TChannelSplit& Split() { return Window->Player()->Split(); }

    void UseMask(uint16_t Mask)
    {
        Window->frmSetup()->SetChannelMask(Mask);
        ChoosePorts(*Window, 1, 2);
        Loopback().ClearRecords();
    }

private slots:
    void init() { Window = NewMainWindow(); }
    void cleanup() { Window.reset(); }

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
        Window->frmSetup()->SetChannelMask(0x00FF);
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
        Window->frmSetup()->lbInputs->item(Keys)->setCheckState(Qt::Checked);
        UseMask(0x0001);
        QVERIFY(Engine().Input().DeviceActive(Keys));
        QVERIFY(Loopback().Inject(Keys, 0x403C90));
        QVERIFY(Loopback().Inject(Keys, 0x403C93));
        QVERIFY(Loopback().Inject(Keys, 0xF8)); // clock is not forwarded
        QCOMPARE(Sent(SynthA), (TMessages{{0x90, 0x3C, 0x40}}));
        QCOMPARE(Sent(SynthB), (TMessages{{0x93, 0x3C, 0x40}}));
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
