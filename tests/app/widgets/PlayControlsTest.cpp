// Tempo, transposition, panic and the channel lights of the real main window,
// with live input from the loopback keyboard and songs on the loopback synths.
#include "AppTest.h"

#include "SmfBytes.h"
#include "cmpMidiInput.h"
#include "cmpMidiOutput.h"
#include "cmpMidiPlayer.h"
#include "settings/Settings.h"
#include "widgets/ChannelLights.h"
#include "playback/Engine.h"
#include "playback/Transport.h"
#include "playback/uMIDIPlayer.h"
#include "windows/uMain.h"
#include "widgets/PlayControls.h"
#include "windows/uSetup.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QListView>
#include <QListWidget>
#include <QPointer>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <thread>

namespace {

constexpr int64_t NsPerMs = 1000000;

// The notes a device still sounds after what it was sent: a Note Off ends one
// Note On of its channel and key, as a synthesizer counts them.
std::map<std::pair<int, int>, int> Sounding(int Device)
{
    std::map<std::pair<int, int>, int> Notes;
    for (const auto& Message : Sent(Device)) {
        const int Kind = Message[0] & 0xF0;
        if (Kind != 0x80 && Kind != 0x90)
            continue;
        const std::pair<int, int> Key{Message[0] & 0x0F, Message[1]};
        if (Kind == 0x90 && Message[2] != 0)
            ++Notes[Key];
        else if (Notes.count(Key) != 0 && --Notes[Key] == 0)
            Notes.erase(Key);
    }
    return Notes;
}

// The keys a device was left sounding when a Note Off ends every Note On of its
// key, as the ports' stop assumes: a key struck after its last Note Off, or
// after the last All Sound Off or All Notes Off of its channel.
std::set<std::pair<int, int>> KeysLeftOn(int Device)
{
    std::set<std::pair<int, int>> Keys;
    for (const auto& Message : Sent(Device)) {
        const int Kind = Message[0] & 0xF0, Channel = Message[0] & 0x0F;
        if (Kind == 0x90 && Message[2] != 0)
            Keys.insert({Channel, Message[1]});
        else if (Kind == 0x80 || Kind == 0x90)
            Keys.erase({Channel, Message[1]});
        else if (Kind == 0xB0 && (Message[1] == ccAllSoundOff || Message[1] == ccAllNotesOff))
            std::erase_if(Keys, [Channel](const auto& Key) { return Key.first == Channel; });
    }
    return Keys;
}

uint32_t Packed(uint8_t Status, uint8_t Key, uint8_t Velocity)
{
    return Status | static_cast<uint32_t>(Key) << 8 | static_cast<uint32_t>(Velocity) << 16;
}


// A song that keeps the split busy: notes at both ends of the keyboard and in
// the middle on channel 1 written with running status, ended by Note Ons of
// velocity 0, with key pressure and the pedal; a drum on channel 10 and a note
// on channel 16 beside them. 96 ticks a quarter at 500 ms: a bar every 48 ticks.
QByteArray BusySplitSong(int Bars)
{
    TBytes Events;
    for (int Bar = 0; Bar < Bars; ++Bar) {
        Events.insert(Events.end(), {0x00, 0x90, 0, 100, 0x00, 127, 100, 0x00, 60, 100, 0x00, 0xB0, 64, 127,
                                        0x00, 0x99, 36, 100, 0x00, 0x9F, 3, 90, 0x10, 0xA0, 60, 40, 0x00, 0xA0, 127, 30});
        Events.insert(Events.end(), {0x20, 0x90, 0, 0, 0x00, 127, 0, 0x00, 60, 0, 0x00, 0xB0, 64, 0,
                                        0x00, 0x99, 36, 0, 0x00, 0x8F, 3, 0});
    }
    const TBytes Song = Concat({Header(0, 1, 96), Track(Concat({Events, {0x00, 0xFF, 0x2F, 0x00}}))});
    return QByteArray(reinterpret_cast<const char*>(Song.data()), static_cast<qsizetype>(Song.size()));
}

} // namespace

class PlayControlsTest : public QObject {
    Q_OBJECT

    // The middle of a spin box's arrow, where its style draws it.
    static QPoint ArrowAt(const QSpinBox& Box, QStyle::SubControl Arrow)
    {
        QStyleOptionSpinBox Option;
        Option.initFrom(&Box);
        Option.subControls = QStyle::SC_All;
        Option.frame = Box.hasFrame();
        Option.buttonSymbols = Box.buttonSymbols();
        Option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        return Box.style()->subControlRect(QStyle::CC_SpinBox, &Option, Arrow, &Box).center();
    }

    std::unique_ptr<TfrmMain> Window;
    const TEngine& Engine() const { return Window->Player()->Engine(); }
    std::atomic<int64_t> Now{NsPerMs};

    TPlayer& Player() { return *Window->Player(); }
    TPlayControls& Controls() { return *Window->pnlPlayControls; }
    TChannelLights& Lights() { return *Controls().pnlLights; }

    // Ports A and B on the two synths, the keyboard listened to, channels split by Mask.
    void UseSplit(uint16_t Mask)
    {
        Window->frmSetup()->PortsPage()->lbInputs->item(Keys)->setCheckState(Qt::Checked);
        Window->frmSetup()->ChannelsPage()->SetChannelMask(Mask);
        ChoosePorts(*Window, 1, 2);
        Loopback().ClearRecords();
    }
    void Play(uint8_t Status, uint8_t Key, uint8_t Velocity = 100) { QVERIFY(Loopback().Inject(Keys, Packed(Status, Key, Velocity))); }

    // The sequencer's steps run by hand on the test's clock.
    void DriveByHand()
    {
        Engine().Sequencer().SetManualSteps(true);
        Engine().Sequencer().Clock = [this] { return Now.load(); };
    }
    void Step(int64_t Milliseconds)
    {
        Now += Milliseconds * NsPerMs;
        Engine().Sequencer().TimerProc();
    }

private slots:
    void init()
    {
        Window = NewMainWindow();
        Window->show();
        UseSplit(0xFFFF);
    }
    void cleanup() { Window.reset(); }

    void aHeldLiveNoteEndsOnTheKeyItWentOutWith()
    {
        Controls().edTranspose->setValue(2);
        Play(0x90, 60);
        Controls().edTranspose->setValue(-3);
        Play(0xA0, 60, 40);  // pressure on the key that sounds
        Play(0x90, 60, 0);   // velocity 0: its Note Off
        Play(0x90, 60);      // struck again: under the new shift
        Play(0x80, 60, 0);
        QCOMPARE(Sent(SynthA), (TMessages{{0x90, 62, 100}, {0xA0, 62, 40}, {0x90, 62, 0}, {0x90, 57, 100}, {0x80, 57, 0}}));
        QVERIFY(Sounding(SynthA).empty());
    }

    void aKeyStruckAgainUnderAnotherShiftEndsItsEarlierNoteFirst()
    {
        Player().SetTranspose(2);
        Play(0x91, 60);
        Play(0x91, 60);
        Player().SetTranspose(4);
        Play(0x91, 60);
        for (int Off = 0; Off < 3; ++Off)
            Play(0x81, 60, 0);
        QCOMPARE(Sent(SynthA), (TMessages{{0x91, 62, 100}, {0x91, 62, 100}, {0x81, 62, 0}, {0x81, 62, 0}, {0x91, 64, 100},
                                   {0x81, 64, 0}, {0x81, 64, 0}, {0x81, 64, 0}}));
        QVERIFY(Sounding(SynthA).empty());
        QCOMPARE(Engine().PortA().NoteCount(1, 62), 0);
    }

    void aSongNoteHeldAcrossAChangeLeavesNothingSoundingAfterStop()
    {
        DriveByHand();
        QVERIFY(Player().Open(WriteScratchFile("held.mid", SongBytes(8))));
        Controls().edTranspose->setValue(2);
        Player().Play();
        Step(1);
        QCOMPARE(Sent(SynthA), (TMessages{{0x90, 62, 100}}));
        Controls().edTranspose->setValue(-5);
        Step(100); // mid-note: the quarter lasts 500 ms
        Player().Stop();
        QVERIFY(Sent(SynthA).size() >= 2);
        QCOMPARE(Sent(SynthA)[1], (std::vector<uint8_t>{0x80, 62, 0}));
        QVERIFY(Sounding(SynthA).empty());
        QCOMPARE(Engine().PortA().NoteCount(0, 62), 0);
        QCOMPARE(Engine().PortA().NoteCount(0, 55), 0);
    }

    // Live notes on the input thread and a song on the timer thread, while the
    // main thread keeps moving the shift and muting a song channel: every live
    // note released has been ended on the key it went out with.
    void notesReleasedWhileTheShiftAndMutesChangeLeaveNothingSounding()
    {
        QVERIFY(Player().Open(WriteScratchFile("busy.mid", SongBytes(40, 3))));
        Player().Play();
        std::atomic<bool> Done{false};
        std::atomic<int> Refused{0};
        std::thread Keyboard([&] {
            for (int Note = 0; Note < 3000; ++Note) {
                const auto Key = static_cast<uint8_t>(40 + Note % 24);
                Refused += Loopback().Inject(Keys, Packed(0x94, Key, 100)) ? 0 : 1;
                Refused += Loopback().Inject(Keys, Packed(0x84, Key, 0)) ? 0 : 1;
            }
            Done = true;
        });
        for (int Change = 0; !Done; ++Change) {
            Player().SetTranspose(Change % 25 - 12);
            Player().Split().SetChannelMuted(1, Change % 5 == 0);
        }
        Keyboard.join();
        QCOMPARE(Refused.load(), 0);
        const auto Left = Sounding(SynthA);
        QVERIFY(std::none_of(Left.begin(), Left.end(), [](const auto& Note) { return Note.first.first == 4; }));
        Player().Stop();
        QVERIFY(Sounding(SynthA).empty());
    }

    // The song and the keyboard on both ports while the shift keeps moving,
    // channels are muted and unmuted, panic is pressed and the song is seeked
    // and paused: once the keys are let go and the song has played out nothing
    // sounds, and after Stop no port book holds a note and no pedal stays down.
    void nothingSoundsAfterStopWhateverHappenedWhilePlaying()
    {
        UseSplit(0x00FF); // channel 16 on Port B
        DriveByHand();
        QVERIFY(Player().Open(WriteScratchFile("busy.mid", BusySplitSong(64))));
        Player().Play();
        const uint8_t LiveKeys[] = {0, 1, 64, 126, 127};
        for (int Turn = 0; Turn < 400; ++Turn) {
            Step(7);
            Player().SetTranspose((Turn * 7) % 25 - 12);
            const uint8_t Key = LiveKeys[Turn % 5];
            const auto Channel = static_cast<uint8_t>(Turn % 3 == 0 ? 9 : Turn % 16);
            Play(static_cast<uint8_t>(0x90 | Channel), Key, Turn % 4 == 0 ? 0 : 100);
            if (Turn % 5 == 1)
                Play(static_cast<uint8_t>(0xA0 | Channel), Key, 50);
            if (Turn % 6 == 2)
                Play(static_cast<uint8_t>(0x80 | Channel), LiveKeys[(Turn + 2) % 5], 0);
            if (Turn % 11 == 0)
                Player().Split().SetChannelMuted(static_cast<TChannel>(Turn % 16), Turn % 22 == 0);
            if (Turn % 37 == 0)
                Player().Split().Panic();
            if (Turn % 53 == 0)
                Player().Seek(Turn % 2 == 0 ? 200 : 20);
            if (Turn % 97 == 0) {
                Player().Pause();
                Player().Play();
            }
        }
        // Every key let go and the song played out: each Note Off has found its note.
        for (uint8_t Channel = 0; Channel < 16; ++Channel)
            for (const uint8_t Key : LiveKeys)
                Play(static_cast<uint8_t>(0x80 | Channel), Key, 0);
        for (int Turn = 0; Turn < 1000 && Engine().Sequencer().Position() < Player().SongLength(); ++Turn)
            Step(50);
        QVERIFY(Engine().Sequencer().Position() >= Player().SongLength());
        for (const int Device : {SynthA, SynthB})
            QVERIFY2(KeysLeftOn(Device).empty(), qPrintable(QString("device %1 at the end of the song").arg(Device)));
        Player().Stop();
        for (const int Device : {SynthA, SynthB}) {
            const auto Left = KeysLeftOn(Device);
            QVERIFY2(Left.empty(), qPrintable(QString("device %1: channel %2, key %3").arg(Device)
                                                   .arg(Left.empty() ? 0 : Left.begin()->first + 1)
                                                   .arg(Left.empty() ? 0 : Left.begin()->second)));
            std::map<int, int> Pedals;
            for (const auto& Message : Sent(Device))
                if ((Message[0] & 0xF0) == 0xB0 && Message[1] == 64)
                    Pedals[Message[0] & 0x0F] = Message[2];
            for (const auto& [Channel, Value] : Pedals)
                QVERIFY2(Value < 64, qPrintable(QString("device %1: the pedal of channel %2").arg(Device).arg(Channel + 1)));
        }
        for (TMidiOutputPort* Port : {&Engine().PortA(), &Engine().PortB()})
            for (TChannel Channel = 0; Channel < 16; ++Channel)
                for (uint8_t Key = 0; Key < 128; ++Key)
                    QVERIFY2(Port->NoteCount(Channel, Key) == 0, qPrintable(QString("channel %1, key %2").arg(Channel + 1).arg(Key)));
    }

    // The song's clock time until the sequencer stops at the end, 500 ms a quarter at 100 %.
    void tempoStretchesTheSongsPlayingTime_data()
    {
        QTest::addColumn<int>("Tempo");
        QTest::addColumn<int>("Milliseconds");
        QTest::newRow("100 %") << 100 << 4000;
        QTest::newRow("50 % doubles it") << 50 << 8000;
        QTest::newRow("200 % halves it") << 200 << 2000;
        QTest::newRow("25 %") << 25 << 16000;
    }

    void tempoStretchesTheSongsPlayingTime()
    {
        QFETCH(int, Tempo);
        QFETCH(int, Milliseconds);
        DriveByHand();
        QVERIFY(Player().Open(WriteScratchFile("eight.mid", SongBytes(8))));
        Controls().edTempo->setValue(Tempo);
        QCOMPARE(Engine().Sequencer().TempoPercent(), Tempo);
        Player().Play();
        int Elapsed = 0;
        while (Engine().Sequencer().State() != psStopped && Elapsed < 20000) {
            Step(10);
            Elapsed += 10;
        }
        QVERIFY2(qAbs(Elapsed - Milliseconds) <= 10, qPrintable(QString("%1 ms").arg(Elapsed)));
    }

    void outOfRangeValuesAreHeldAtTheLimits()
    {
        Player().SetTempoPercent(10);
        QCOMPARE(Controls().edTempo->text(), QString("Tempo: 25 %"));
        Player().SetTempoPercent(500);
        QCOMPARE(Engine().Sequencer().TempoPercent(), 200);
        Player().SetTranspose(-20);
        QCOMPARE(Controls().edTranspose->text(), QString("Transpozycja: -12"));
        Player().SetTranspose(20);
        QCOMPARE(Player().Transpose(), 12);
    }

    void tempoAndTranspositionResetWithANewSongUnlessLocked_data()
    {
        QTest::addColumn<bool>("Locked");
        QTest::addColumn<int>("Tempo");
        QTest::addColumn<QString>("TempoText");
        QTest::addColumn<QString>("TransposeText");
        QTest::newRow("reset") << false << 100 << QString("Tempo: 100 %") << QString("Transpozycja: 0");
        QTest::newRow("locked") << true << 150 << QString("Tempo: 150 %") << QString("Transpozycja: +3");
    }

    void tempoAndTranspositionResetWithANewSongUnlessLocked()
    {
        QFETCH(bool, Locked);
        QFETCH(int, Tempo);
        QFETCH(QString, TempoText);
        QFETCH(QString, TransposeText);
        QVERIFY(Player().Open(WriteScratchFile("first.mid", SongBytes(4))));
        Controls().edTempo->setValue(150);
        Controls().edTranspose->setValue(3);
        Controls().chkLock->setChecked(Locked);
        QVERIFY(Player().Open(WriteScratchFile("second.mid", SongBytes(2))));
        QCOMPARE(Engine().Sequencer().TempoPercent(), Tempo);
        QCOMPARE(Controls().edTempo->text(), TempoText);
        QCOMPARE(Controls().edTranspose->text(), TransposeText);
        Play(0x90, 60);
        QCOMPARE(Sent(SynthA), (TMessages{{0x90, static_cast<uint8_t>(Locked ? 63 : 60), 100}}));
    }

    void panicSilencesEveryChannelOfBothPorts()
    {
        UseSplit(0x00FF); // channels 1 to 8 on Port A, 9 to 16 on Port B
        Play(0x90, 60);
        Play(0x9B, 70);
        Play(0xB1, 64, 127); // a held pedal
        Window->activateWindow();
        Window->lbFiles->setFocus();
        QVERIFY(WaitFor([this] { return Window->lbFiles->hasFocus(); }, 1000));
        QTest::keyClick(Window->lbFiles, Qt::Key_P, Qt::ControlModifier);
        for (const int Device : {SynthA, SynthB}) {
            const TMessages Messages = Sent(Device);
            for (uint8_t Channel = 0; Channel < 16; ++Channel)
                for (const uint8_t Controller : {ccAllSoundOff, ccAllNotesOff, ccResetAllControllers})
                    QVERIFY2(std::count(Messages.begin(), Messages.end(), std::vector<uint8_t>{static_cast<uint8_t>(0xB0 | Channel), Controller, 0}) == 1,
                        qPrintable(QString("device %1, channel %2, controller %3").arg(Device).arg(Channel + 1).arg(Controller)));
            QVERIFY(Sounding(Device).empty());
        }
        QCOMPARE(Engine().PortA().NoteCount(0, 60), 0);
        QCOMPARE(Engine().PortB().NoteCount(11, 70), 0);
        Loopback().ClearRecords();
        Player().Split().Panic();
        QCOMPARE(Sent(SynthA).size(), size_t(48)); // the books owe no more Note Offs
        Controls().btnPanic->click();
        QCOMPARE(Sent(SynthB).size(), size_t(96));
    }

    void everyShortcutOfTheWindowIsItsOwn()
    {
        QMap<QKeySequence, QString> Owners;
        for (const QAction* Action : Window->findChildren<QAction*>()) {
            for (const QKeySequence& Shortcut : Action->shortcuts()) {
                QVERIFY2(!Owners.contains(Shortcut), qPrintable(Shortcut.toString() + ": " + Owners.value(Shortcut) + ", " + Action->objectName()));
                Owners.insert(Shortcut, Action->objectName());
            }
        }
        QCOMPARE(Owners.value(QKeySequence("Ctrl+P")), QString("acPanic"));
    }

    void aClickMutesAChannelAndASecondUnmutesIt()
    {
        Play(0x92, 60);
        Play(0x92, 67);
        Loopback().ClearRecords();
        QCOMPARE(Lights().LightToolTip(2), QString("Kanał 3: Port A"));
        QTest::mouseClick(&Lights(), Qt::LeftButton, {}, Lights().LightRect(2).center());
        QCOMPARE(Player().Split().MutedChannels(), uint16_t(1u << 2));
        QCOMPARE(Lights().LightToolTip(2), QString("Kanał 3: Port A (wyciszony)"));
        Play(0x92, 64);       // dropped
        Play(0xB2, 7, 80);    // passes: the channel's controllers stay right
        Play(0x82, 60, 0);    // passes: a Note Off owes nothing
        Play(0x93, 64);       // another channel plays on
        QCOMPARE(Sent(SynthA), (TMessages{{0x82, 60, 0}, {0x82, 67, 0}, {0xB2, 120, 0}, {0xB2, 7, 80}, {0x82, 60, 0}, {0x93, 64, 100}}));
        QCOMPARE(Engine().PortA().NoteCount(2, 67), 0);
        QTest::mouseClick(&Lights(), Qt::LeftButton, {}, Lights().LightRect(2).center());
        QCOMPARE(Player().Split().MutedChannels(), uint16_t(0));
        QCOMPARE(Lights().LightToolTip(2), QString("Kanał 3: Port A"));
        Loopback().ClearRecords();
        Play(0x92, 64);
        QCOMPARE(Sent(SynthA), (TMessages{{0x92, 64, 100}}));
    }

    // A channel muted by its light is its song's: another song plays it, and the
    // first comes back with it muted.
    void aChannelMutedByItsLightComesBackWithItsSong()
    {
        Window->AddFiles({WriteScratchFile("first.mid", SongBytes(40)), WriteScratchFile("second.mid", SongBytes(40))}, true);
        Window->Transport().ProcessMessages();
        QCOMPARE(Window->CurrentIndex(), 0);
        QTest::mouseClick(&Lights(), Qt::LeftButton, {}, Lights().LightRect(2).center());
        Window->Transport().PlayRow(1);
        Window->Transport().ProcessMessages();
        QCOMPARE(Window->CurrentIndex(), 1);
        QCOMPARE(Player().Split().MutedChannels(), uint16_t(0));
        QCOMPARE(Lights().LightToolTip(2), QString("Kanał 3: Port A"));
        Window->Transport().PlayRow(0);
        Window->Transport().ProcessMessages();
        QCOMPARE(Player().Split().MutedChannels(), uint16_t(1u << 2));
        QCOMPARE(Lights().LightToolTip(2), QString("Kanał 3: Port A (wyciszony)"));
    }

    void lightsTellThePortsApart()
    {
        UseSplit(0x00FF);
        QCOMPARE(Lights().LightToolTip(0), QString("Kanał 1: Port A"));
        QCOMPARE(Lights().LightToolTip(8), QString("Kanał 9: Port B"));
        QCOMPARE(Lights().LightToolTip(15), QString("Kanał 16: Port B"));
    }

    // A screen reader finds each light as a toggle button named by its channel,
    // pressed while muted, described by its ports and whether it sounds; pressing it mutes.
    void aScreenReaderReadsAndPressesTheLights()
    {
        UseSplit(0x00FF);
        QAccessibleInterface* Group = QAccessible::queryAccessibleInterface(&Lights());
        QCOMPARE(Group->text(QAccessible::Name), QString("Kanały"));
        QCOMPARE(Group->childCount(), 16);
        QAccessibleInterface* Third = Group->child(2);
        QAccessibleInterface* Ninth = Group->child(8);
        QCOMPARE(Third->text(QAccessible::Name), QString("Kanał 3"));
        QCOMPARE(Ninth->text(QAccessible::Name), QString("Kanał 9"));
        QCOMPARE(Group->indexOfChild(Ninth), 8);
        QCOMPARE(Ninth->text(QAccessible::Description), QString("Port B, cisza"));
        Play(0x92, 60);
        QVERIFY(WaitFor([Third] { return Third->text(QAccessible::Description) == "Port A, gra"; }));
        QVERIFY(Third->state().checkable);
        QVERIFY(!Third->state().checked);
        Third->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(Player().Split().MutedChannels(), uint16_t(1u << 2));
        QVERIFY(Third->state().checked);
        QCOMPARE(Third->text(QAccessible::Description), QString("Port A, wyciszony"));
        QCOMPARE(Group->childAt(Third->rect().center().x(), Third->rect().center().y()), Third);
        Play(0x82, 60, 0);
    }

    // Channel 3 layered on Port A and Port C shows both colours, a half each, both
    // lit by its Note On; a click mutes it on both ports.
    void aLayeredChannelShowsEachPortsColour()
    {
        Loopback().SetDevices({"Synth A", "Synth B", "Synth C"}, {"Keys"});
        TSettings Settings = DefaultSettings();
        Settings.PortA = "Synth A";
        Settings.PortB = "Synth B";
        Settings.MorePorts = {"Synth C"};
        Settings.ChannelPorts[2] = PortBit(0) | PortBit(2);
        Settings.ChannelPorts[3] = PortBit(2);
        Settings.ActiveInputs = {"Keys"};
        QVERIFY(Player().ApplySettings(Settings, TDeviceNames::Listed()).isEmpty());
        const auto Colour = &TChannelLights::PortColour;
        QCOMPARE(Lights().LightColours(2), (std::vector<QColor>{Colour(0, false), Colour(2, false)}));
        QCOMPARE(Lights().LightColours(3), (std::vector<QColor>{Colour(2, false)}));
        QCOMPARE(Lights().LightToolTip(2), QString("Kanał 3: Porty A, C"));
        const QImage Painted = Lights().grab().toImage();
        const QPoint Centre = Lights().LightRect(2).center();
        QCOMPARE(QColor(Painted.pixel(Centre + QPoint(-3, 0))), Colour(0, false)); // the left half
        QCOMPARE(QColor(Painted.pixel(Centre + QPoint(3, 0))), Colour(2, false));  // the right half
        QCOMPARE(QColor(Painted.pixel(Lights().LightRect(3).center() + QPoint(-3, 0))), Colour(2, false));

        Play(0x92, 60);
        QVERIFY(WaitFor([this, Colour] { return Lights().LightColours(2) == std::vector<QColor>{Colour(0, true), Colour(2, true)}; }));
        QTest::mouseClick(&Lights(), Qt::LeftButton, {}, Centre);
        QCOMPARE(Player().Split().MutedChannels(0), uint16_t(1u << 2));
        QCOMPARE(Player().Split().MutedChannels(2), uint16_t(1u << 2));
        QCOMPARE(Lights().LightToolTip(2), QString("Kanał 3: Porty A, C (wyciszony)"));
    }

    // A song on its own ports: channel 1 plays on port 0 in one track and on port 1
    // in another, so its light shows both ports once it has played on them.
    void aSongOnItsOwnPortsShowsWhereEachChannelPlayed()
    {
        UseSplit(0xFFFF);
        TBytes File = Header(1, 2, 96);
        for (const uint8_t Port : {0, 1}) {
            const auto Key = static_cast<uint8_t>(60 + Port);
            const TBytes Chunk = Track({0x00, 0xFF, 0x21, 0x01, Port, 0x00, 0x90, Key, 100, 0x83, 0x00, 0x80, Key, 0});
            File.insert(File.end(), Chunk.begin(), Chunk.end());
        }
        QVERIFY(Player().Open(WriteScratchFile("ports.mid", QByteArray(reinterpret_cast<const char*>(File.data()), static_cast<qsizetype>(File.size())))));
        QVERIFY(Player().SongPortsInUse());
        QCOMPARE(Lights().ShownPorts(0), PortBit(0)); // Port A before it has played
        Player().Play();
        QVERIFY(WaitFor([this] { return Lights().ShownPorts(0) == (PortBit(0) | PortBit(1)); }));
        QCOMPARE(Lights().ShownPorts(1), PortBit(0));
        QCOMPARE(Lights().LightToolTip(0), QString("Kanał 1: Porty A, B"));
        Player().Stop();
    }

    void aLightFlashesForASongNoteOnAndForALiveOne()
    {
        QVERIFY(Player().Open(WriteScratchFile("two.mid", SongBytes(8, 2))));
        Player().Play();
        QVERIFY(WaitFor([this] { return Lights().IsLit(0) && Lights().IsLit(1); }));
        QVERIFY(!Lights().IsLit(4));
        Player().Stop();
        QVERIFY(WaitFor([this] { return !Lights().IsLit(0); })); // dark again without Note Ons
        Play(0x94, 60);
        QVERIFY(WaitFor([this] { return Lights().IsLit(4); }));
        QVERIFY(!Lights().IsLit(0));
    }

    // A step by a spin box's arrows or the wheel leaves the keyboard with the
    // playlist, where Space pauses the song instead of typing into the box.
    void aStepByTheMouseHandsTheKeyboardBackToThePlaylist_data()
    {
        QTest::addColumn<QString>("Box");
        QTest::addColumn<int>("How"); // the arrow clicked, QStyle::SC_None for the wheel turned up
        QTest::addColumn<int>("Value");
        QTest::newRow("tempo, up arrow") << "edTempo" << int(QStyle::SC_SpinBoxUp) << 105;
        QTest::newRow("transposition, down arrow") << "edTranspose" << int(QStyle::SC_SpinBoxDown) << -1;
        QTest::newRow("tempo, wheel") << "edTempo" << int(QStyle::SC_None) << 105;
    }

    void aStepByTheMouseHandsTheKeyboardBackToThePlaylist()
    {
        QFETCH(QString, Box);
        QFETCH(int, How);
        QFETCH(int, Value);
        auto* Spin = Controls().findChild<QSpinBox*>(Box);
        Window->AddFiles({WriteScratchFile("steps.mid", SongBytes(40))}, true);
        Window->Transport().ProcessMessages();
        QCOMPARE(Player().State(), pbPlaying);
        Window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Window.get()));
        if (How != QStyle::SC_None) {
            QTest::mouseClick(Spin, Qt::LeftButton, {}, ArrowAt(*Spin, QStyle::SubControl(How)));
        } else {
            Spin->setFocus(Qt::MouseFocusReason); // as the wheel gives it, arriving from the window system
            QVERIFY(WaitFor([Spin] { return Spin->hasFocus(); }, 1000));
            const QPoint Middle = Spin->rect().center();
            QWheelEvent Wheel(Middle, Spin->mapToGlobal(Middle), {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
            QApplication::sendEvent(Spin, &Wheel);
        }
        QCOMPARE(Spin->value(), Value);
        QVERIFY(Window->lbFiles->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(Player().State(), pbReady);
    }

    void theControlsGoWithTheControllerWhenTheWindowCloses()
    {
        QPointer<TChannelLights> Lights = &this->Lights();
        QVERIFY(Window->close());
        QVERIFY(Lights.isNull());
        QTest::qWait(2 * TChannelLights::PollMs);
    }
};

BIVOXA_APP_TEST(PlayControlsTest)
#include "PlayControlsTest.moc"
