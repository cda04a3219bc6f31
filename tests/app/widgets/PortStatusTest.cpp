// The line under the transport telling of ports whose chosen device does not
// work, in the real main window: its text and whether it shows, for the ports'
// states, and its flash when a song starts where nothing can be heard.
#include "AppTest.h"

#include "playback/PlayerError.h"
#include "playback/uMIDIPlayer.h"
#include "widgets/PortStatus.h"
#include "windows/uMain.h"

#include <QCheckBox>
#include <QLayout>
#include <QLabel>

namespace {

const TPortState SynthAOpen{"Synth A", true, {}};
const TPortState SynthBOpen{"Synth B", true, {}};
// A default state stands for a port with no device chosen; the rows expect no line for it, because
// leaving a port unset is the user's own choice and not a fault.
const TPortState NoneChosen{};
const TPortState SynthCMissing{"Synth C", false, MissingDeviceFault()};
const TPortState SynthBFailed{"Synth B", false, DeviceFault("Unable to open port")};
// NoAudio and NoSoundFont share a device name but differ in fault, so the rows can show that ports
// share a line only when both device and fault are the same.
const TPortState NoAudio{"Syntezator wbudowany", false, SynthFault({TSynthFailure::NoAudioOutput, "", "no audio output"})};
const TPortState NoSoundFont{"Syntezator wbudowany", false, SynthFault({TSynthFailure::SoundFontMissing, "/x.sf2", "none"})};
// Two server-gone states on different devices still join in one line, which comes before the lines
// of device faults, as the mixed rows expect.
const TPortState SynthAWaitsForServer{"synth-a:in", false, ServerGoneFault()};
const TPortState SynthBWaitsForServer{"synth-b:in", false, ServerGoneFault()};
const TPortState SynthAUnplugged{"Synth A", false, DeviceGoneFault()};

} // namespace

class PortStatusTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TfrmMain> Window;
    // The status widget the main window holds, found by its type.
    TPortStatus* Status = nullptr;

private slots:
    void init()
    {
        // A new main window for each test, so that a state shown or a flash started in one test
        // does not reach the next.
        Window = NewMainWindow();
        Status = Window->findChild<TPortStatus*>();
        QVERIFY(Status != nullptr);
    }
    void cleanup() { Window.reset(); }

    void itTellsOfEachPortWhoseChosenDeviceIsNotOpen_data()
    {
        QTest::addColumn<TPortState>("A");
        QTest::addColumn<TPortState>("B");
        // An empty Text means the line is expected to be hidden.
        QTest::addColumn<QString>("Text"); // empty: hidden
        QTest::newRow("both open") << SynthAOpen << SynthBOpen << QString();
        QTest::newRow("none chosen: the user's choice") << NoneChosen << NoneChosen << QString();
        QTest::newRow("A missing") << SynthCMissing << NoneChosen << "Port A: Synth C — urządzenie niedostępne";
        QTest::newRow("B failed, A open") << SynthAOpen << SynthBFailed << "Port B: Synth B — nie można otworzyć urządzenia";
        QTest::newRow("both alike on one device") << NoAudio << NoAudio << "Porty A i B: Syntezator wbudowany — brak wyjścia audio";
        QTest::newRow("both failing apart") << SynthCMissing << SynthBFailed
                                            << "Port A: Synth C — urządzenie niedostępne\n"
                                               "Port B: Synth B — nie można otworzyć urządzenia";
        QTest::newRow("one device failing twice apart") << NoAudio << NoSoundFont
                                                        << "Port A: Syntezator wbudowany — brak wyjścia audio\n"
                                                           "Port B: Syntezator wbudowany — brak banku brzmień";
        QTest::newRow("both waiting for the server") << SynthAWaitsForServer << SynthBWaitsForServer
                                                     << "Serwer JACK zatrzymany — porty A i B czekają na jego powrót";
        QTest::newRow("A waiting for the server, B failed") << SynthAWaitsForServer << SynthBFailed
                                                            << "Serwer JACK zatrzymany — port A czeka na jego powrót\n"
                                                               "Port B: Synth B — nie można otworzyć urządzenia";
        QTest::newRow("B waiting for the server, A unplugged") << SynthAUnplugged << SynthBWaitsForServer
                                                               << "Serwer JACK zatrzymany — port B czeka na jego powrót\n"
                                                                  "Port A: Synth A — urządzenie odłączone";
    }

    void itTellsOfEachPortWhoseChosenDeviceIsNotOpen()
    {
        QFETCH(TPortState, A);
        QFETCH(TPortState, B);
        QFETCH(QString, Text);
        // A faulty pair is shown first so that the line is visible; a row whose states need no
        // line then proves that ShowPorts hides it, not merely that it never showed.
        Status->ShowPorts({NoAudio, NoAudio}); // shown before, so that hiding is seen
        Status->ShowPorts({A, B});
        QCOMPARE(Status->isHidden(), Text.isEmpty());
        QCOMPARE(Status->Text(), Text);
        // Each detail of either port's fault must appear in the tooltip; an open or unchosen port
        // has an empty fault and adds no check.
        for (const TPortState& Port : {A, B})
            for (const QString& Detail : Port.Fault.Details)
                QVERIFY2(Status->toolTip().contains(Detail), qPrintable(Detail));
    }

    // Beyond two ports too, the ports failing alike on one device share a line, named by the first of them.
    void portsFailingAlikeOnOneDeviceShareALine()
    {
        // Port letters follow the index in the states: in the first case NoAudio at indexes 0, 1,
        // 2 and 4 gives one line for A, B, C and E, the open D and the unchosen F and G add
        // nothing, and H gets its own line. In the second case A and C share a line, and the lines
        // follow each group's first port: A, B, D.
        const std::pair<TPortStates, QString> Cases[] = {
            {{NoAudio, NoAudio, NoAudio, SynthAOpen, NoAudio, NoneChosen, NoneChosen, SynthCMissing},
                "Porty A, B, C i E: Syntezator wbudowany — brak wyjścia audio\nPort H: Synth C — urządzenie niedostępne"},
            {{NoAudio, SynthBFailed, NoAudio, NoSoundFont},
                "Porty A i C: Syntezator wbudowany — brak wyjścia audio\n"
                "Port B: Synth B — nie można otworzyć urządzenia\n"
                "Port D: Syntezator wbudowany — brak banku brzmień"},
        };
        for (const auto& [States, Text] : Cases) {
            // Each ShowPorts replaces the whole text, so the second case carries no line from the
            // first.
            Status->ShowPorts(States);
            QCOMPARE(Status->Text(), Text);
        }
    }

    // The controller's ports: Port A's device has gone since the listing.
    void itFollowsTheController()
    {
        const TDeviceNames Devices = TDeviceNames::Listed();
        TSettings Settings;
        Settings.PortA = "Synth B";
        Settings.PortB = "Synth A";
        // Only Synth A exists while the settings are applied, so Port A, set to Synth B, fails to
        // open, and Port B gets Synth A.
        Loopback().SetDevices({"Synth A"}, {"Keys"});
        Window->Player()->ApplySettings(Settings, Devices);
        // Synth B comes back, but the line keeps telling of the fault until the settings are
        // applied again.
        Loopback().SetDevices({"Synth A", "Synth B"}, {"Keys"});
        QVERIFY(!Status->isHidden());
        QCOMPARE(Status->Text(), QString("Port A: Synth B — nie można otworzyć urządzenia"));
        // The tooltip ends with the device's own error text.
        QVERIFY(Status->toolTip().endsWith("Szczegóły: Unable to open port"));
        // Applying the same settings again now opens Synth B for Port A, and the line hides.
        Window->Player()->ApplySettings(Settings, Devices);
        QVERIFY(Status->isHidden());
    }

    // It shows, saying why, when no port is at fault; and flashes a while.
    void aSilentSongFlashesIt_data()
    {
        QTest::addColumn<TPortState>("A");
        QTest::addColumn<QString>("Text");
        // With no fault to tell, the flash puts up its own text explaining why nothing sounds;
        // with a fault, the flash keeps the fault's line.
        QTest::newRow("no device chosen") << NoneChosen
                                          << "Utwór gra bez dźwięku: jego kanały nie trafiają do żadnego działającego "
                                             "urządzenia. Wybierz urządzenia portów w ustawieniach.";
        QTest::newRow("a fault told") << SynthCMissing << "Port A: Synth C — urządzenie niedostępne";
    }

    void aSilentSongFlashesIt()
    {
        QFETCH(TPortState, A);
        QFETCH(QString, Text);
        // Port B is left unchosen in both rows, so only A decides whether a fault is told.
        Status->ShowPorts({A, NoneChosen});
        Status->FlashSilentSong();
        QVERIFY(!Status->isHidden());
        QCOMPARE(Status->Text(), Text);
        QVERIFY(Status->Flashing());
        QVERIFY(Status->property("flash").toBool());
        // The "flash" property goes off and on again within three flash periods each; the last
        // wait allows FlashCount plus three periods for the flashing to end. Afterwards the
        // property stays off and the line stays shown with the same text.
        QVERIFY(WaitFor([this] { return !Status->property("flash").toBool(); }, TPortStatus::FlashMs * 3));
        QVERIFY(WaitFor([this] { return Status->property("flash").toBool(); }, TPortStatus::FlashMs * 3));
        QVERIFY(WaitFor([this] { return !Status->Flashing(); }, TPortStatus::FlashMs * (TPortStatus::FlashCount + 3)));
        QVERIFY(!Status->property("flash").toBool());
        QVERIFY(!Status->isHidden());
        QCOMPARE(Status->Text(), Text);
    }

    // At the window's smallest width each told fault keeps to one line, so the
    // playlist below keeps its room; the whole text stays in the tooltip and
    // for a screen reader.
    void aLongLineTakesOneLineAtTheSmallestWidth_data()
    {
        QTest::addColumn<TPortState>("A");
        QTest::addColumn<TPortState>("B");
        QTest::addColumn<int>("Lines");
        QTest::newRow("silent song") << NoneChosen << NoneChosen << 1;
        QTest::newRow("two faults") << SynthCMissing << SynthBFailed << 2;
    }

    void aLongLineTakesOneLineAtTheSmallestWidth()
    {
        QFETCH(TPortState, A);
        QFETCH(TPortState, B);
        QFETCH(int, Lines);
        // At the smallest width, a long text would wrap if the label allowed it.
        Window->resize(Window->minimumSize());
        Window->show();
        Status->ShowPorts({A, B});
        // With no fault on A, only FlashSilentSong puts up a text; in the two-faults row the
        // faults themselves fill the line.
        if (!A.Faulty())
            Status->FlashSilentSong();
        // Pending events run first so that the label's height reflects the new text.
        QCoreApplication::processEvents();
        const QLabel* Label = Status->findChild<QLabel*>("lblPortStatus");
        QVERIFY(Label != nullptr);
        // The height must stay under Lines plus one font line: two faults must be shorter than
        // three lines, so neither of them wraps.
        QVERIFY2(Label->height() < (Lines + 1) * Label->fontMetrics().height(), qPrintable(QString::number(Label->height())));
        for (const QString& Line : Status->Text().split('\n'))
            QVERIFY2(Status->toolTip().contains(Line), qPrintable(Line));
        // The whole text, including any part cut at this width, is the label's accessible name.
        QCOMPARE(Label->accessibleName(), Status->Text());
    }

    // The window grows to make room for the line, at its smallest size, with the
    // lyrics' room kept: no panel above it is squeezed below its own smallest
    // height (the song count vanished so), nor is the line cut off at the bottom.
    void itShowsWithoutSqueezingTheWindow_data()
    {
        QTest::addColumn<TPortState>("A");
        QTest::addColumn<TPortState>("B");
        QTest::newRow("one line") << SynthCMissing << SynthBOpen;
        QTest::newRow("two lines") << SynthCMissing << SynthBFailed;
    }

    void itShowsWithoutSqueezingTheWindow()
    {
        QFETCH(TPortState, A);
        QFETCH(TPortState, B);
        // With the lyrics box ticked the lyrics panel takes its room, which leaves the least space
        // for the line.
        Window->chkLyrics->setChecked(true);
        Window->resize(Window->minimumSize());
        Window->show();
        QVERIFY(QTest::qWaitForWindowExposed(Window.get()));
        Status->ShowPorts({A, B});
        // Fits fails if the line's row was taken from the panels above instead of the window
        // growing; the growth is waited for, up to 2000 ms, rather than checked at once.
        const auto Fits = [this] { return Window->height() >= Window->layout()->totalMinimumSize().height(); };
        QVERIFY2(WaitFor(Fits, 2000),
            qPrintable(QString("%1 < %2").arg(Window->height()).arg(Window->layout()->totalMinimumSize().height())));
        // The line's bottom lies inside the window's height, so it is not cut off.
        QVERIFY(Status->geometry().bottom() < Window->height());
    }

    void aSongStartedWithNothingToSoundOnFlashesIt()
    {
        ChoosePorts(*Window, 0, 0);
        // With these choices of ports the line stays hidden until a song plays.
        QVERIFY(Status->isHidden());
        QVERIFY(Window->Player()->Open(WriteScratchFile("silent.mid", SongBytes(8))));
        // Playing a song that nothing can sound shows the silent-song text and starts the flash.
        Window->Player()->Play();
        QVERIFY(!Status->isHidden());
        QVERIFY(Status->Flashing());
        QVERIFY(Status->Text().startsWith("Utwór gra bez dźwięku"));
        Window->Player()->Stop();
        // Choosing other ports applies the settings again, and the line hides instead of keeping
        // the silent-song text.
        ChoosePorts(*Window, 1, 2); // the next apply tells the ports' states afresh
        QVERIFY(Status->isHidden());
    }
};

BIVOXA_APP_TEST(PortStatusTest)
#include "PortStatusTest.moc"
