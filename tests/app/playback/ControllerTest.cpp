// The playback controller's states and events, driven through the real main window.
#include "AppTest.h"

#include "cmpMidiOutput.h"
#include "cmpMidiPlayer.h"
#include "playback/PlayerError.h"
#include "playback/Engine.h"
#include "playback/uMIDIPlayer.h"
#include "settings/Settings.h"
#include "windows/uMain.h"
#include "windows/uSetup.h"

#include <QCheckBox>
#include <QSignalSpy>

#include <atomic>

class ControllerTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TfrmMain> Window;
    const TEngine& Engine() const { return Window->Player()->Engine(); }
    QStringList Events;

    TPlayer& Player() { return *Window->Player(); }

    // The sequencer's steps run by hand on the test's clock.
    std::atomic<int64_t> Now{1000000};
    void DriveByHand()
    {
        Engine().Sequencer().SetManualSteps(true);
        Engine().Sequencer().Clock = [this] { return Now.load(); };
    }
    void Step(int64_t Milliseconds)
    {
        Now += Milliseconds * 1000000;
        Engine().Sequencer().TimerProc();
    }

private slots:
    void init()
    {
        Window = NewMainWindow();
        ChoosePorts(*Window, 1, 2);
        Player().OnPlay = [this](void*) { Events << "play"; };
        Player().OnPause = [this](void*) { Events << "pause"; };
        Player().OnStop = [this](void*) { Events << "stop"; };
        Player().OnPosition = [this](void*, int32_t Position) { Events << QString("position %1").arg(Position); };
        Events.clear();
        TakeBoxes();
    }
    void cleanup() { Window.reset(); }

    void openingAMissingFileFailsSilently()
    {
        const TOpenResult Opened = Player().Open(Scratch().filePath("missing.mid"));
        QVERIFY(!Opened);
        QVERIFY(!Opened.Error);
        QCOMPARE(Player().State(), pbIdle);
        QVERIFY(TakeBoxes().empty());
        QVERIFY(Events.isEmpty());
    }

    // The controller shows no box itself: the error it returns is what a window shows.
    void openingABrokenFileReturnsTheLoadersMessage()
    {
        const TOpenResult Opened = Player().Open(WriteScratchFile("broken.mid", QByteArray("MThd\0\0\0\5", 8)));
        QVERIFY(!Opened);
        QVERIFY(Opened.Error);
        QVERIFY(TakeBoxes().empty());
        ShowPlayerError(*Opened.Error);
        const auto Boxes = TakeBoxes();
        QCOMPARE(Boxes.size(), size_t(1));
        QCOMPARE(Boxes[0].Text, QString("Podczas odtwarzania wystąpił błąd:\r\nInvalid MIDI header size"));
        QCOMPARE(Boxes[0].Caption, QString("Odtwarzanie MIDI..."));
        QCOMPARE(Boxes[0].Flags, 16);
        QCOMPARE(Player().State(), pbIdle);
    }

    void openPlayPauseResumeStop()
    {
        QVERIFY(Player().Open(WriteScratchFile("song.mid", SongBytes(8))));
        QCOMPARE(Player().State(), pbReady);
        QCOMPARE(Player().SongLength(), 8 * 96);
        QCOMPARE(Events, QStringList{"position 0"});
        Player().Play();
        QCOMPARE(Player().State(), pbPlaying);
        QVERIFY(Player().PositionTimer()->isActive());
        QVERIFY(WaitFor([this] { return Engine().Sequencer().Position() > 0; }));
        Player().Pause();
        QCOMPARE(Player().State(), pbReady);
        QVERIFY(!Player().PositionTimer()->isActive());
        const int32_t Paused = Engine().Sequencer().Position();
        Player().Pause(); // not playing: nothing
        Player().Play();  // resumes where it was paused
        QVERIFY(Engine().Sequencer().Position() >= Paused);
        Player().Stop();
        QCOMPARE(Player().State(), pbIdle);
        QVERIFY(!Engine().Data().Active());
        QCOMPARE(Engine().TrackOutputs().Count(), 0);
        QCOMPARE(Events, (QStringList{"position 0", "play", "pause", "play", "stop"}));
        // Every note that sounded was released on Port A.
        int Sounding = 0;
        for (const auto& Message : Sent(SynthA))
            Sounding += (Message[0] & 0xF0) == 0x90 && Message[2] > 0 ? 1 : (Message[0] & 0xE0) == 0x80 ? -1 : 0;
        QCOMPARE(Sounding, 0);
    }

    void aSequencerThatCannotStartLeavesTheStateAndReturnsTheError()
    {
        QVERIFY(Player().Open(WriteScratchFile("song.mid", SongBytes(8))));
        Events.clear();
        Engine().TrackOutputs().SetActive(false); // the sequencer refuses to start without its routing
        const std::optional<TPlayerError> Error = Player().Play();
        QCOMPARE(Player().State(), pbReady);
        QVERIFY(!Player().PositionTimer()->isActive());
        QVERIFY(Events.isEmpty());
        QVERIFY(Error);
        QVERIFY(TakeBoxes().empty());
        ShowPlayerError(*Error);
        const auto Boxes = TakeBoxes();
        QCOMPARE(Boxes.size(), size_t(1));
        QCOMPARE(Boxes[0].Text, QString("Podczas odtwarzania wystąpił błąd:\r\nUnable to start playback"));
        QCOMPARE(Boxes[0].Caption, QString("Odtwarzanie MIDI..."));
        QCOMPARE(Boxes[0].Flags, 16);
    }

    void idleOperationsDoNothing()
    {
        Player().Pause();
        Player().Stop();
        Player().Seek(100);
        Player().TimerTick();
        QVERIFY(Events.isEmpty());
    }

    void aSongWithoutLengthDoesNotStart()
    {
        const QByteArray Empty("MThd\0\0\0\6\0\1\0\1\0\x60MTrk\0\0\0\4\0\xFF\x2F\0", 30);
        QVERIFY(Player().Open(WriteScratchFile("empty.mid", Empty)));
        QCOMPARE(Player().SongLength(), 0);
        Player().Play();
        QCOMPARE(Player().State(), pbReady);
    }

    void seekBeyondTheEndStopsAtTheNextTick()
    {
        QVERIFY(Player().Open(WriteScratchFile("song.mid", SongBytes(8))));
        Player().Play();
        Player().Seek(8 * 96);
        QCOMPARE(Events.last(), QString("position %1").arg(8 * 96));
        Player().TimerTick();
        QCOMPARE(Player().State(), pbIdle);
        QCOMPARE(Events.last(), QString("stop"));
    }

    void theSongsEndIsNoticedByThePositionTimer()
    {
        QVERIFY(Player().Open(WriteScratchFile("short.mid", SongBytes(1))));
        Player().Play();
        QVERIFY(WaitFor([this] { return Player().State() == pbIdle; }, 3000));
        QCOMPARE(Events.last(), QString("stop"));
        QVERIFY(!Engine().Data().Active());
    }

    void openingWhileASongIsLoadedLoadsTheNewFile()
    {
        QVERIFY(Player().Open(WriteScratchFile("first.mid", SongBytes(8))));
        Player().Play();
        QVERIFY(Player().Open(WriteScratchFile("second.mid", SongBytes(3))));
        QCOMPARE(Player().SongLength(), 3 * 96);
        QCOMPARE(Player().State(), pbReady);
        QVERIFY(!Events.contains("stop"));
    }

    // Port A on a device that has gone since the listing: its failure, and no box.
    void applyingSettingsReturnsWhatFailedWithoutABox()
    {
        const TDeviceNames Devices = TDeviceNames::Listed();
        TSettings Settings = Window->frmSetup()->Settings();
        Settings.PortA = "Synth B";
        Settings.PortB = "Synth A";
        Loopback().SetDevices({"Synth A"}, {"Keys"});
        const TPlayerErrors Errors = Player().ApplySettings(Settings, Devices);
        Loopback().SetDevices({"Synth A", "Synth B"}, {"Keys"});
        QCOMPARE(Errors.size(), qsizetype(1));
        QCOMPARE(Errors[0].Lines, (QStringList{"Podczas ustawiania portów MIDI wystąpił błąd:", "Unable to open port"}));
        QCOMPARE(Errors[0].Caption, QString("Porty MIDI"));
        QVERIFY(TakeBoxes().empty());
        QVERIFY(!Engine().PortA().Active());
        QCOMPARE(Engine().PortB().PortId(), SynthA);
        QVERIFY(Player().ApplySettings(Window->frmSetup()->Settings(), Devices).isEmpty());
        QVERIFY(Engine().PortA().Active());
    }

    void aPortThatCannotBeOpenedIsReportedOnce()
    {
        ChoosePorts(*Window, 1, 1); // both ports on Synth A
        Loopback().SetDevices({"Synth A"}, {"Keys"}); // Synth B has gone, unknown to the window's list
        ChoosePorts(*Window, 2, 1);
        Loopback().SetDevices({"Synth A", "Synth B"}, {"Keys"});
        const auto Boxes = TakeBoxes();
        QCOMPARE(Boxes.size(), size_t(1));
        QCOMPARE(Boxes[0].Text, QString("Podczas ustawiania portów MIDI wystąpił błąd:\r\nUnable to open port"));
        QCOMPARE(Boxes[0].Caption, QString("Porty MIDI"));
        QVERIFY(!Engine().PortA().Active());
        QVERIFY(Engine().PortB().Active()); // reopened after A's failure, on its own device
        QCOMPARE(Engine().PortB().PortId(), SynthA);
        // Both failing give one box.
        Loopback().SetDevices({}, {"Keys"});
        ChoosePorts(*Window, 1, 2);
        Loopback().SetDevices({"Synth A", "Synth B"}, {"Keys"});
        QCOMPARE(TakeBoxes().size(), size_t(1));
        QVERIFY(!Engine().PortA().Active());
        QVERIFY(!Engine().PortB().Active());
    }

    // Each port's chosen device, whether it is open, and why not: Synth C is not
    // listed, Synth B goes after the listing (so that its open fails).
    void thePortsStatesSayWhichChosenDeviceIsNotOpenAndWhy_data()
    {
        QTest::addColumn<QString>("PortA");
        QTest::addColumn<QString>("PortB");
        QTest::addColumn<QStringList>("Faults"); // Port A's and Port B's, empty where it works or none is chosen
        QTest::newRow("both open") << "Synth A" << "Synth A" << QStringList{"", ""};
        QTest::newRow("none chosen") << "" << "" << QStringList{"", ""};
        QTest::newRow("missing") << "Synth C" << "Synth A" << QStringList{"urządzenie niedostępne", ""};
        QTest::newRow("failed, for both") << "Synth B" << "Synth B"
                                          << QStringList{"nie można otworzyć urządzenia", "nie można otworzyć urządzenia"};
    }

    void thePortsStatesSayWhichChosenDeviceIsNotOpenAndWhy()
    {
        QFETCH(QString, PortA);
        QFETCH(QString, PortB);
        QFETCH(QStringList, Faults);
        ChoosePorts(*Window, 0, 0); // nothing open to keep
        const TDeviceNames Devices = TDeviceNames::Listed();
        TSettings Settings;
        Settings.PortA = PortA;
        Settings.PortB = PortB;
        QSignalSpy Reported(&Player(), &TPlayer::PortsChanged);
        Loopback().SetDevices({"Synth A"}, {"Keys"});
        Player().ApplySettings(Settings, Devices);
        Loopback().SetDevices({"Synth A", "Synth B"}, {"Keys"});
        QCOMPARE(Reported.size(), 1);
        const TPortStates States = Player().PortStates();
        for (int Port = 0; Port < 2; ++Port) {
            const TPortState& State = States[static_cast<size_t>(Port)];
            QCOMPARE(State.Device, Port == 0 ? PortA : PortB);
            QCOMPARE(State.Open, !State.Device.isEmpty() && Faults[Port].isEmpty());
            QCOMPARE(State.Faulty(), !Faults[Port].isEmpty());
            QCOMPARE(State.Fault.Short, Faults[Port]);
        }
    }

    // A port's device lost (its JACK server stopped, or unplugged) is told in the ports'
    // states; back, it is sent again what the port had given it, once for a device both
    // ports share.
    void aLostDeviceIsToldAndSentItsStateWhenBack_data()
    {
        QTest::addColumn<QString>("PortB");
        QTest::addColumn<int>("Lost");
        QTest::addColumn<QString>("Fault");
        QTest::newRow("server gone") << "Synth A" << int(TDeviceLink::ServerGone) << "serwer JACK zatrzymany";
        QTest::newRow("unplugged, shared") << "Synth B" << int(TDeviceLink::DeviceGone) << "urządzenie odłączone";
    }

    void aLostDeviceIsToldAndSentItsStateWhenBack()
    {
        QFETCH(QString, PortB);
        QFETCH(int, Lost);
        QFETCH(QString, Fault);
        TSettings Settings;
        Settings.PortA = "Synth B";
        Settings.PortB = PortB;
        Player().ApplySettings(Settings, TDeviceNames::Listed());
        Engine().PortA().SendEvent(MakeShortEvent(0xC0, 5));
        Engine().PortA().SendEvent(MakeShortEvent(0xB0, 7, 100));
        QSignalSpy Reported(&Player(), &TPlayer::PortsChanged);

        Loopback().SetOutputLink(SynthB, static_cast<TDeviceLink::TState>(Lost));
        Player().FollowLinks();
        QCOMPARE(Reported.size(), 1);
        QCOMPARE(Player().PortStates()[0].Fault.Short, Fault);
        QVERIFY(Player().PortStates()[0].Faulty());
        QCOMPARE(Player().PortStates()[1].Faulty(), PortB == "Synth B");
        Player().FollowLinks();
        QCOMPARE(Reported.size(), 1); // nothing new

        Loopback().ClearRecords();
        Loopback().SetOutputLink(SynthB, TDeviceLink::Working);
        Player().FollowLinks();
        QCOMPARE(Reported.size(), 2);
        QCOMPARE(Sent(SynthB), (TMessages{{0xB0, 7, 100}, {0xC0, 5}}));
        QVERIFY(Player().PortStates()[0].Open);
        QVERIFY(!Player().PortStates()[0].Faulty());
    }

    // A device back after it was lost has its own volume again: below full, the
    // master volume is sent after its state, once for a device both ports share.
    void aDeviceBackIsSentTheMasterVolume()
    {
        TSettings Settings;
        Settings.PortA = Settings.PortB = "Synth B";
        Player().ApplySettings(Settings, TDeviceNames::Listed());
        Player().SetVolume(50);
        Engine().PortA().SendEvent(MakeShortEvent(0xC0, 5));
        Loopback().SetOutputLink(SynthB, TDeviceLink::DeviceGone);
        Player().FollowLinks();

        Loopback().ClearRecords();
        Loopback().SetOutputLink(SynthB, TDeviceLink::Working);
        Player().FollowLinks();
        QCOMPARE(Sent(SynthB), (TMessages{{0xC0, 5}, {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x40, 0xF7}}));
        Player().SetVolume(100); // the settings kept at the close start the next test at full volume
    }

    // The master volume goes to each device as the universal Master Volume message
    // at a change, once for ports sharing a device, and to a port as it opens.
    void theMasterVolumeGoesToEachDevice()
    {
        const TMessages Half{{0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x40, 0xF7}};
        const TMessages Full{{0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x7F, 0x7F, 0xF7}};
        TSettings Settings;
        Settings.PortA = Settings.PortB = "Synth A";
        Player().ApplySettings(Settings, TDeviceNames::Listed());
        QCOMPARE(Sent(SynthA), TMessages{}); // at full volume an open sends nothing
        QSignalSpy Changed(&Player(), &TPlayer::VolumeChanged);
        Player().SetVolume(50);
        QCOMPARE(Sent(SynthA), Half);
        Player().SetVolume(50);
        QCOMPARE(Changed.size(), 1);

        Loopback().ClearRecords();
        Settings.PortB = "Synth B";
        Player().ApplySettings(Settings, TDeviceNames::Listed());
        QCOMPARE(Sent(SynthB), Half);

        Loopback().ClearRecords();
        Player().SetVolume(100);
        QCOMPARE(Sent(SynthA), Full);
        QCOMPARE(Sent(SynthB), Full);
        QCOMPARE(Player().Volume(), 100);
    }

    // Port A takes the channels of the mask, Port B the others.
    // "Odliczanie": a song started from its beginning is counted in on the port channel 10
    // goes to, muted drums or not; a song resumed or started further on is not.
    void aSongStartedFromItsBeginningIsCountedIn_data()
    {
        QTest::addColumn<bool>("CountIn");
        QTest::addColumn<QString>("How");
        QTest::addColumn<bool>("Counted");
        QTest::newRow("from the beginning") << true << "start" << true;
        QTest::newRow("drums muted") << true << "muted" << true;
        QTest::newRow("from further on") << true << "seek" << false;
        QTest::newRow("resumed after a pause") << true << "resume" << false;
        QTest::newRow("option off") << false << "start" << false;
    }

    void aSongStartedFromItsBeginningIsCountedIn()
    {
        QFETCH(bool, CountIn);
        QFETCH(QString, How);
        QFETCH(bool, Counted);
        Window->frmSetup()->ChannelsPage()->SetChannelMask(static_cast<uint16_t>(~(1u << 9))); // channel 10 to Port B
        Window->frmSetup()->chkCountIn->setChecked(CountIn);
        Window->ApplySettings();
        DriveByHand();
        QVERIFY(Player().Open(WriteScratchFile("counted.mid", SongBytes(8))));
        if (How == "muted")
            Player().SetChannelMuted(9, true);
        if (How == "seek")
            Player().Seek(96);
        if (How == "resume") {
            Player().Play();
            Step(0);
            Step(2500); // past the bar and into the song
            Player().Pause();
        }
        Loopback().ClearRecords();
        Player().Play();
        Step(0);
        const TMessages FirstClick = Counted ? TMessages{{0x99, 37, 127}} : TMessages{};
        QCOMPARE(Sent(SynthB), FirstClick);
        const TMessages A = Sent(SynthA);
        QCOMPARE(std::any_of(A.begin(), A.end(), [](const auto& Message) { return Message[0] == 0x90; }), !Counted);
        Step(2100); // the bar is over, the song has started
        QCOMPARE(Engine().PortB().NoteCount(9, 37), 0);
        QVERIFY(Engine().Sequencer().Position() > 0);
    }

    void aSongStartedWithNothingToSoundOnIsToldOnce_data()
    {
        QTest::addColumn<int>("EntryA");
        QTest::addColumn<int>("EntryB");
        QTest::addColumn<int>("Mask");
        QTest::addColumn<bool>("Silent");
        QTest::newRow("both ports open") << 1 << 2 << 0xFFFF << false;
        QTest::newRow("no device") << 0 << 0 << 0xFFFF << true;
        QTest::newRow("only Port B, with no channel") << 0 << 2 << 0xFFFF << true;
        QTest::newRow("only Port B, with a channel") << 0 << 2 << 0xFFFE << false;
        QTest::newRow("only Port A, with no channel") << 1 << 0 << 0x0000 << true;
    }

    void aSongStartedWithNothingToSoundOnIsToldOnce()
    {
        QFETCH(int, EntryA);
        QFETCH(int, EntryB);
        QFETCH(int, Mask);
        QFETCH(bool, Silent);
        Window->frmSetup()->ChannelsPage()->SetChannelMask(static_cast<uint16_t>(Mask));
        ChoosePorts(*Window, EntryA, EntryB);
        QCOMPARE(Player().CanSound(), !Silent);
        QSignalSpy Told(&Player(), &TPlayer::PlayingSilently);
        const QString Song = WriteScratchFile("song.mid", SongBytes(8));
        QVERIFY(Player().Open(Song));
        Player().Play();
        Player().Pause();
        Player().Play(); // the same song: told already
        QCOMPARE(Told.size(), Silent ? 1 : 0);
        QVERIFY(Player().Open(Song));
        Player().Play();
        QCOMPARE(Told.size(), Silent ? 2 : 0);
        Player().Stop();
    }
};

BIVOXA_APP_TEST(ControllerTest)
#include "ControllerTest.moc"
