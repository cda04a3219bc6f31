// The built-in synthesizer from the application's side, rendered to WAV files:
// the first start, the sound font field, the song's system-exclusive data, and
// the silence after Stop, Pause and Panic. Runs with BIVOXA_LOOPBACK_SYNTH=1, so the
// port lists are "(Brak)", the synthesizer, Synth A and Synth B.
#include "AppTest.h"

#include "SettingsWindowDriver.h"
#include "SmfBytes.h"
#include "SoundFontBytes.h"
#include "WavLevels.h"
#include "cmpMidiOutput.h"
#include "cmpMidiPlayer.h"
#include "platform/DeviceLog.h"
#include "platform/SynthOutput.h"
#include "playback/Engine.h"
#include "playback/uMIDIPlayer.h"
#include "widgets/PortStatus.h"
#include "windows/uMain.h"
#include "windows/uSetup.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>

#include <chrono>
#include <cstdlib>

#include <sys/stat.h>

namespace {

const char* const SmallSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr int SynthEntry = 1; // the row after "(Brak)"

using TClock = std::chrono::steady_clock;

double MsBetween(TClock::time_point From, TClock::time_point To)
{
    return std::chrono::duration<double, std::milli>(To - From).count();
}


class TLogLines {
public:
    TLogLines()
    {
        SetDeviceLogSink([this](const std::string& Line) { FLines << QString::fromStdString(Line); });
    }
    ~TLogLines() { SetDeviceLogSink({}); }
    TLogLines(const TLogLines&) = delete;
    TLogLines& operator=(const TLogLines&) = delete;
    QStringList Lines() const { return FLines; }

private:
    QStringList FLines;
};

void WriteSettingsFile(const QByteArray& MidiSettings)
{
    QDir().mkpath(QFileInfo(SettingsFileName()).path());
    QFile File(SettingsFileName());
    QVERIFY(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!--Bivoxa OEM-->\r\n<Settings><MIDISettings>" + MidiSettings
        + "</MIDISettings></Settings>\r\n");
}

QByteArray SettingsBytes()
{
    QFile File(SettingsFileName());
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

QString SongFile(const QString& Name, const TBytes& Events)
{
    const TBytes Tempo = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}; // 500 ms a quarter
    const TBytes Song = Concat({Header(0, 1, 96), Track(Concat({Tempo, Events, {0x00, 0xFF, 0x2F, 0x00}}))});
    return WriteScratchFile(Name, QByteArray(reinterpret_cast<const char*>(Song.data()), static_cast<qsizetype>(Song.size())));
}

} // namespace

class SynthSettingsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TfrmMain> Window;
    const TEngine& Engine() const { return Window->Player()->Engine(); }
    QString WavPath;
    TClock::time_point OpenCalled, OpenReturned;

    TPlayer& Player() { return *Window->Player(); }

    // Both ports on the synthesizer with the small sound font, rendering to WavPath.
    void OpenSynthesizer(bool SendSysex = false)
    {
        Window->frmSetup()->PortsPage()->edSoundFont->setText(SmallSoundFont);
        Window->frmSetup()->PortsPage()->chkSendSysex->setChecked(SendSysex);
        OpenCalled = TClock::now();
        ChoosePorts(*Window, SynthEntry, SynthEntry);
        OpenReturned = TClock::now();
        QVERIFY(Engine().PortA().Active());
    }

    Wav::TFileTime Now() const
    {
        const TClock::time_point At = TClock::now();
        return {MsBetween(OpenReturned, At), MsBetween(OpenCalled, At)};
    }

    // Closes the synthesizer, which finishes the file, and reads its loudness.
    std::vector<double> FinishedLevels()
    {
        ChoosePorts(*Window, 0, 0);
        return Wav::MillisecondLevels(Wav::Read(WavPath.toStdString()).Samples);
    }

    void PlayToTheEnd(const QString& Song)
    {
        QVERIFY(Player().Open(Song));
        Player().Play();
        QVERIFY(WaitFor([this] { return Player().State() == pbIdle; }, 10000));
    }

private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(SmallSoundFont))
            QSKIP("the small sound font is missing: scripts/setup installs it");
        QVERIFY(QDir(Scratch().path()).mkpath("folder.sf2"));
        QCOMPARE(::mkfifo(QFile::encodeName(Scratch().filePath("fifo.sf2")).constData(), 0600), 0);
    }

    void init()
    {
        WavPath = Scratch().filePath("synth.wav");
        QFile::remove(WavPath);
        ::setenv("BIVOXA_SYNTH_AUDIO", ("file:" + WavPath).toUtf8().constData(), 1);
        WriteSettingsFile("<MIDIOutputs><PortAIndex>(Brak)</PortAIndex><PortBIndex>(Brak)</PortBIndex></MIDIOutputs>");
        TakeBoxes();
    }

    void cleanup()
    {
        Window.reset();
        TakeBoxes();
    }

    void firstStartPlaysOnTheSynthesizer()
    {
        if (!QFileInfo::exists(DefaultSoundFontPath))
            QSKIP("no default General MIDI sound font");
        QFile::remove(SettingsFileName());
        Window = NewMainWindow();
        Window->ApplySettings(); // as the first show does
        WaitForSoundFont(*Window);
        QCOMPARE(Window->frmSetup()->PortsPage()->SelectedPortA(), SynthEntry);
        QCOMPARE(Window->frmSetup()->PortsPage()->SelectedPortB(), SynthEntry);
        QVERIFY(Engine().PortA().Active());
        QCOMPARE(Engine().PortA().Handle(), Engine().PortB().Handle());
        QVERIFY(TakeBoxes().empty());
        Window.reset();
        const QByteArray Bytes = SettingsBytes();
        QVERIFY(Bytes.contains("<PortAIndex>Syntezator wbudowany</PortAIndex>"));
        QVERIFY(Bytes.contains("<PortBIndex>Syntezator wbudowany</PortBIndex>"));
    }

    // The status under the transport and the settings window's lists tell what the
    // log tells; the synthesizer stays chosen, and config.xml keeps it for the next start.
    void firstStartWithoutAWorkingSynthesizerKeepsItChosenWithoutABox()
    {
        QFile::remove(SettingsFileName());
        ::setenv("BIVOXA_SYNTH_AUDIO", "file:/no/such/folder/out.wav", 1);
        TLogLines Log;
        Window = NewMainWindow();
        Window->ApplySettings();
        WaitForSoundFont(*Window);
        QVERIFY(TakeBoxes().empty());
        QVERIFY(!Engine().PortA().Active());
        QVERIFY(!Engine().PortB().Active());
        QCOMPARE(Window->frmSetup()->PortsPage()->SelectedPortA(), SynthEntry);
        QCOMPARE(Window->frmSetup()->PortsPage()->SelectedPortB(), SynthEntry);
        QCOMPARE(Window->frmSetup()->PortsPage()->lbOutputsA->item(SynthEntry)->text(), QString("Syntezator wbudowany (niedostępny)"));
        QCOMPARE(Window->frmSetup()->PortsPage()->lbOutputsB->item(SynthEntry)->text(), QString("Syntezator wbudowany (niedostępny)"));
        const auto* Status = Window->findChild<TPortStatus*>();
        QVERIFY(Status != nullptr && !Status->isHidden());
        QCOMPARE(Status->Text(), QString("Porty A i B: Syntezator wbudowany — brak wyjścia audio"));
        QVERIFY(Status->toolTip().contains("Uruchom serwer dźwięku (PipeWire lub PulseAudio)"));
        QVERIFY(Status->toolTip().contains("/no/such/folder/out.wav"));
        QCOMPARE(Log.Lines().size(), 1);
        QVERIFY(Log.Lines()[0].contains("/no/such/folder/out.wav"));
        Window.reset();
        QVERIFY(SettingsBytes().contains("<PortAIndex>Syntezator wbudowany</PortAIndex>"));
        QVERIFY(SettingsBytes().contains("<PortBIndex>Syntezator wbudowany</PortBIndex>"));
    }

    // Tried again as the settings window opens: a sound server started meanwhile is used.
    void aFirstStartsSynthesizerOpensWhenTheSettingsOpenOnceItCan()
    {
        if (!QFileInfo::exists(DefaultSoundFontPath))
            QSKIP("no default General MIDI sound font");
        QFile::remove(SettingsFileName());
        ::setenv("BIVOXA_SYNTH_AUDIO", "file:/no/such/folder/out.wav", 1);
        Window = NewMainWindow();
        Window->ApplySettings();
        WaitForSoundFont(*Window);
        QVERIFY(!Engine().PortA().Active());
        ::setenv("BIVOXA_SYNTH_AUDIO", ("file:" + WavPath).toUtf8().constData(), 1);
        QString Shown;
        WhileSettingsOpen(*Window, [this, &Shown] { Shown = Window->frmSetup()->PortsPage()->lbOutputsA->item(SynthEntry)->text(); });
        QCOMPARE(Shown, QString(BuiltInSynthName));
        QVERIFY(Engine().PortA().Active());
        QVERIFY(Window->findChild<TPortStatus*>()->isHidden());
        QVERIFY(TakeBoxes().empty());
    }

    void aStoredChoiceIsKept()
    {
        Window = NewMainWindow();
        Window->ApplySettings();
        QCOMPARE(Window->frmSetup()->PortsPage()->SelectedPortA(), 0);
        QCOMPARE(Window->frmSetup()->PortsPage()->SelectedPortB(), 0);
        QVERIFY(!Engine().PortA().Active());
    }

    void aSoundFontThatCannotBeLoadedIsReportedByName_data()
    {
        QTest::addColumn<QString>("SoundFont");
        QTest::addColumn<QString>("Advice"); // how the box's line after the sound font begins
        const QString NotAFile = "To nie jest zwykły plik", NotASoundFont = "Ten plik nie jest bankiem brzmień",
                      Overstated = "Ten plik deklaruje więcej danych, niż zawiera";
        QTest::newRow("missing") << Scratch().filePath("missing.sf2") << "Nie ma takiego pliku";
        QTest::newRow("broken") << WriteScratchFile("broken.sf2", QByteArray("RIFF\0\0\0\0none", 12)) << NotASoundFont;
        QTest::newRow("large, not a sound font") << WriteScratchFile("large.sf2", QByteArray(16 << 20, '\x5a')) << NotASoundFont;
        QTest::newRow("a folder") << Scratch().filePath("folder.sf2") << NotAFile;
        QTest::newRow("a FIFO") << Scratch().filePath("fifo.sf2") << NotAFile;
        QTest::newRow("a device") << QString("/dev/zero") << NotAFile;
        QTest::newRow("declaring gigabytes of samples")
            << WriteScratchFile("overstated.sf2", SoundFontBytes::Declaring(SoundFontBytes::SoundFont(), "smpl", 0xE0000000))
            << Overstated;
        QTest::newRow("samples read one by one, overlapping")
            << WriteScratchFile("overlapping.sf3", SoundFontBytes::SoundFont({3, 0, 200})) << Overstated;
    }

    void aSoundFontThatCannotBeLoadedIsReportedByName()
    {
        QFETCH(QString, SoundFont);
        QFETCH(QString, Advice);
        Window = NewMainWindow();
        Window->frmSetup()->PortsPage()->edSoundFont->setText(SoundFont);
        ChoosePorts(*Window, SynthEntry, SynthEntry);
        const auto Boxes = TakeBoxes();
        QCOMPARE(Boxes.size(), size_t(1));
        QCOMPARE(Boxes[0].Caption, QString("Syntezator wbudowany"));
        const QString Headline = "Nie można wczytać banku brzmień syntezatora wbudowanego:";
        QVERIFY2(Boxes[0].Text.startsWith(Headline + "\r\n" + SoundFont + "\r\n" + Advice), qPrintable(Boxes[0].Text));
        QCOMPARE(Boxes[0].Flags, 16);
        QVERIFY(!Engine().PortA().Active());
        QVERIFY(!Engine().PortB().Active());
        // A sound font that loads opens it again.
        OpenSynthesizer();
        QVERIFY(TakeBoxes().empty());
    }

    // The settings are applied, and the window's events run on while the sound font
    // loads: one posted before the apply runs before the synthesizer opens, and
    // finds the ports telling that the sound font is loading.
    void theWindowsEventsRunWhileTheSoundFontLoads()
    {
        Window = NewMainWindow();
        Window->frmSetup()->PortsPage()->edSoundFont->setText(SmallSoundFont);
        bool OpenWhenTheEventRan = true;
        QString StatusWhenTheEventRan;
        QMetaObject::invokeMethod(Window.get(), [&] {
            OpenWhenTheEventRan = Engine().PortA().Active();
            StatusWhenTheEventRan = Window->findChild<TPortStatus*>()->Text();
        }, Qt::QueuedConnection);
        ChoosePorts(*Window, SynthEntry, SynthEntry);
        QVERIFY(WaitFor([this] { return Engine().PortA().Active(); }));
        QVERIFY(!OpenWhenTheEventRan);
        QCOMPARE(StatusWhenTheEventRan, QString("Porty A i B: Syntezator wbudowany — wczytywanie banku brzmień..."));
        QVERIFY(Window->findChild<TPortStatus*>()->isHidden());
        QVERIFY(TakeBoxes().empty());
    }

    // SIGTERM while the sound font loads: the window closes, the load is abandoned,
    // and the synthesizer never opens.
    void aCloseDuringTheLoadAbandonsIt()
    {
        Window = NewMainWindow();
        Window->frmSetup()->PortsPage()->edSoundFont->setText(SmallSoundFont);
        QMetaObject::invokeMethod(Window.get(), [this] { Window->CloseBySignal(); }, Qt::QueuedConnection);
        ChoosePorts(*Window, SynthEntry, SynthEntry);
        QVERIFY(WaitFor([this] { return Window->Player() == nullptr; }));
        QVERIFY(!QFileInfo::exists(WavPath));
        QVERIFY(TakeBoxes().empty());
    }

    // Another sound font chosen while one loads: the first one's load is abandoned,
    // its failure is never told, and the synthesizer opens with the second.
    void anotherSoundFontChosenDuringTheLoadAbandonsTheFirst()
    {
        Window = NewMainWindow();
        Window->frmSetup()->PortsPage()->edSoundFont->setText(Scratch().filePath("missing.sf2"));
        QMetaObject::invokeMethod(Window.get(), [this] {
            Window->frmSetup()->PortsPage()->edSoundFont->setText(SmallSoundFont);
            Window->ApplySettings();
        }, Qt::QueuedConnection);
        ChoosePorts(*Window, SynthEntry, SynthEntry);
        QVERIFY(WaitFor([this] { return Engine().PortA().Active(); }));
        QCOMPARE(QString::fromStdString(SoundFontPath()), QString(SmallSoundFont));
        QVERIFY(TakeBoxes().empty());
    }

    // A synthesizer already open keeps its sound font unless the ports let it go.
    void anotherSoundFontOpensTheSynthesizerAgain()
    {
        Window = NewMainWindow();
        OpenSynthesizer();
        Window->frmSetup()->PortsPage()->edSoundFont->setText(Scratch().filePath("missing.sf2"));
        Window->ApplySettings();
        WaitForSoundFont(*Window);
        QCOMPARE(TakeBoxes().size(), size_t(1));
        QVERIFY(!Engine().PortA().Active());
    }

    // OK with nothing changed keeps the synthesizer open; another sound font
    // opens it anew for both ports, which share it.
    void onlyAnotherSoundFontOpensTheSynthesizerAgain()
    {
        Window = NewMainWindow();
        OpenSynthesizer();
        QVERIFY(QFile::remove(WavPath)); // every opening writes the file afresh
        Window->ApplySettings();
        QVERIFY(!QFileInfo::exists(WavPath));
        const QString Another = Scratch().filePath("another.sf2");
        QFile::remove(Another);
        QVERIFY(QFile::link(SmallSoundFont, Another));
        Window->frmSetup()->PortsPage()->edSoundFont->setText(Another);
        Window->ApplySettings();
        WaitForSoundFont(*Window);
        QVERIFY(QFileInfo::exists(WavPath));
        QVERIFY(Engine().PortA().Active());
        QCOMPARE(Engine().PortA().Handle(), Engine().PortB().Handle());
        QCOMPARE(QString::fromStdString(SoundFontPath()), Another);
        QVERIFY(TakeBoxes().empty());
    }

    void aFailedAudioOutputSaysWhatToDo()
    {
        Window = NewMainWindow();
        ::setenv("BIVOXA_SYNTH_AUDIO", "file:/no/such/folder/out.wav", 1);
        Window->frmSetup()->PortsPage()->edSoundFont->setText(SmallSoundFont);
        ChoosePorts(*Window, SynthEntry, SynthEntry);
        const auto Boxes = TakeBoxes();
        QCOMPARE(Boxes.size(), size_t(1));
        QCOMPARE(Boxes[0].Caption, QString(BuiltInSynthName));
        const QStringList Lines = Boxes[0].Text.split("\r\n");
        QCOMPARE(Lines.first(), QString("Syntezator wbudowany nie może otworzyć wyjścia audio."));
        QVERIFY(Lines[1].startsWith("Uruchom serwer dźwięku (PipeWire lub PulseAudio)"));
        QCOMPARE(Lines.last(), "Szczegóły: Nie można zapisać pliku audio /no/such/folder/out.wav: folder nie istnieje albo nie "
                               "wolno w nim pisać.");
    }

    // SIGTERM while the box of a port that failed again as the settings window
    // opens: the program closes, and the settings window does not open after it.
    void aCloseUnderTheBoxOfTheSettingsWindowsOpeningOpensNoWindow()
    {
        Window = NewMainWindow();
        ::setenv("BIVOXA_SYNTH_AUDIO", "file:/no/such/folder/out.wav", 1);
        Window->frmSetup()->PortsPage()->edSoundFont->setText(SmallSoundFont);
        ChoosePorts(*Window, SynthEntry, SynthEntry);
        QCOMPARE(TakeBoxes().size(), size_t(1));
        WhenABoxShows([this] { Window->CloseBySignal(); });
        bool Opened = false;
        WhileSettingsOpen(*Window, [&Opened] { Opened = true; });
        QCOMPARE(TakeBoxes().size(), size_t(1));
        QVERIFY(Window->Player() == nullptr); // closed
        QVERIFY(!Opened);
    }

    void songSysexReachesTheSynthesizerOnlyWithTheOption_data()
    {
        QTest::addColumn<bool>("SendSysex");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }

    // Channel 1 is silenced by its volume, and a GS reset in the song brings the
    // volume back before its note; channel 2's later note shows that the song played.
    // Xylophones, 100 ms a note: two clear onsets when both are heard.
    void songSysexReachesTheSynthesizerOnlyWithTheOption()
    {
        QFETCH(bool, SendSysex);
        Window = NewMainWindow();
        OpenSynthesizer(SendSysex);
        QCOMPARE(Engine().Sequencer().SendSysex(), SendSysex);
        const TBytes Silent = {0x00, 0xC1, 13, 0x00, 0xB0, 0x07, 0x00};
        const TBytes GsReset = {0x14, 0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
        const TBytes FirstNote = {0x14, 0xC0, 13, 0x00, 0x90, 60, 110, 0x14, 0x80, 60, 0x00};
        const TBytes SecondNote = {0x50, 0x91, 67, 110, 0x14, 0x81, 67, 0x00, 0x40, 0xB1, 0x07, 100};
        const QString Song = SongFile("gs-reset.mid", Concat({Silent, GsReset, FirstNote, SecondNote}));
        PlayToTheEnd(Song);
        const std::vector<double> Levels = FinishedLevels();
        QCOMPARE(Wav::Onsets(Levels).size(), SendSysex ? size_t(2) : size_t(1));
    }

    void stopPauseAndPanicAreSilentWithin50ms_data()
    {
        QTest::addColumn<QString>("Silencer");
        QTest::newRow("Stop") << "Stop";
        QTest::newRow("Pause") << "Pause";
        QTest::newRow("Panic") << "Panic";
    }

    // Held organ notes with the sustain pedal down and full reverb: whatever still
    // sounds afterwards is a stuck note or an effect ringing on.
    void stopPauseAndPanicAreSilentWithin50ms()
    {
        QFETCH(QString, Silencer);
        Window = NewMainWindow();
        OpenSynthesizer();
        TBytes Events = {0x00, 0xC0, 19, 0x00, 0xB0, 91, 127, 0x00, 0xB0, 64, 127};
        for (uint8_t Note : {48, 55, 60, 64})
            Events.insert(Events.end(), {0x00, 0x90, Note, 110});
        Events.insert(Events.end(), {0x83, 0x00, 0x80, 48, 0x00}); // two seconds on
        QVERIFY(Player().Open(SongFile("organ.mid", Events)));
        Player().Play();
        QTest::qWait(400);
        const Wav::TFileTime Silenced = Now();
        if (Silencer == "Stop")
            Player().Stop();
        else if (Silencer == "Pause")
            Player().Pause();
        else
            Window->findChild<QAction*>("acPanic")->trigger();
        QTest::qWait(300);
        const std::vector<double> Levels = FinishedLevels();
        QVERIFY2(Wav::Loudest(Levels, Silenced.From() - 50, Silenced.From()) > 10 * Wav::SilenceLevel, "nothing sounded before");
        QVERIFY(Wav::Loudest(Levels, Silenced.To() + 50 + Wav::LevelWindowMs, Levels.size()) < Wav::SilenceLevel);
    }
};

BIVOXA_APP_TEST(SynthSettingsTest)
#include "SynthSettingsTest.moc"
