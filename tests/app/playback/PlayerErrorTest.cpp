// The controller's failures in the user's words: the built-in synthesizer's,
// by the kind of failure the engine classes it as, and a port's device.
#include "AppTest.h"

#include "playback/PlayerError.h"
#include "TempDir.h"

class PlayerErrorTest : public QObject {
    Q_OBJECT

private slots:
    // One row per TSynthFailure kind: the dialog's first line, how its advice line begins, and the
    // short text for the port status.
    void theSynthesizersFailureSaysWhatFailedAndWhatToDo_data()
    {
        QTest::addColumn<TSynthFailure>("Kind");
        QTest::addColumn<QString>("FirstLine");
        QTest::addColumn<QString>("Advice"); // how the line after it (after the sound font, when it is at fault) begins
        QTest::addColumn<QString>("Short");  // the port status's words
        // Shared first line of the four sound-font kinds; for those, the file's path follows it as
        // the next line.
        const QString SoundFont = "Nie można wczytać banku brzmień syntezatora wbudowanego:";
        QTest::newRow("no audio output") << TSynthFailure::NoAudioOutput
                                         << "Syntezator wbudowany nie może otworzyć wyjścia audio."
                                         << "Uruchom serwer dźwięku (PipeWire lub PulseAudio)" << "brak wyjścia audio";
        QTest::newRow("sound font missing") << TSynthFailure::SoundFontMissing << SoundFont
                                            << "Nie ma takiego pliku: zainstaluj pakiet timgm6mb-soundfont lub fluid-soundfont-gm"
                                            << "brak banku brzmień";
        QTest::newRow("sound font unreadable") << TSynthFailure::SoundFontUnreadable << SoundFont
                                               << "To nie jest zwykły plik albo nie wolno go czytać: wybierz w ustawieniach inny"
                                               << "nie można odczytać banku brzmień";
        QTest::newRow("sound font invalid") << TSynthFailure::SoundFontInvalid << SoundFont
                                            << "Ten plik nie jest bankiem brzmień (.sf2, .sf3), który da się wczytać"
                                            << "niepoprawny bank brzmień";
        QTest::newRow("sound font overstated") << TSynthFailure::SoundFontOverstated << SoundFont
                                               << "Ten plik deklaruje więcej danych, niż zawiera (jest uszkodzony albo podrobiony)"
                                               << "uszkodzony bank brzmień";
        QTest::newRow("FluidSynth") << TSynthFailure::Synthesizer
                                    << "Nie można uruchomić syntezatora wbudowanego (FluidSynth)."
                                    << "Sprawdź, czy jest zainstalowana biblioteka FluidSynth" << "nie można uruchomić FluidSynth";
    }

    void theSynthesizersFailureSaysWhatFailedAndWhatToDo()
    {
        QFETCH(TSynthFailure, Kind);
        QFETCH(QString, FirstLine);
        QFETCH(QString, Advice);
        QFETCH(QString, Short);
        // Kind, sound-font path, and the engine's technical text with its usual prefix; the text
        // matches none of the wordings the engine is expected to use.
        const TSynthOpenFailure Failure{Kind, "/dźwięki/GM.sf2", "Syntezator wbudowany: what the engine says"};
        const TPlayerError Error = SynthFailure(Failure);
        // The caption is the same for every kind.
        QCOMPARE(Error.Caption, QString("Syntezator wbudowany"));
        // A copy is consumed line by line with takeFirst, so Error.Lines stays whole for the
        // failure message and the comparison with the port fault.
        QStringList Lines = Error.Lines;
        QCOMPARE(Lines.takeFirst(), FirstLine);
        // Only the sound-font kinds, as IsSoundFontFailure decides, put the path between the first
        // line and the advice.
        if (IsSoundFontFailure(Kind))
            QCOMPARE(Lines.takeFirst(), QString("/dźwięki/GM.sf2"));
        // Only the start of the advice is fixed; the whole dialog text is printed on failure.
        QVERIFY2(Lines.takeFirst().startsWith(Advice), qPrintable(Error.Lines.join('\n')));
        // After the advice exactly two lines remain: a fixed closing line, then the details.
        QCOMPARE(Lines.size(), 2);
        QCOMPARE(Lines.first(), QString("Syntezator pozostaje wyłączony."));
        // The details line must not carry the engine's raw English text through.
        QVERIFY2(Lines.last().startsWith("Szczegóły: ") && !Lines.last().contains("engine"), qPrintable(Lines.last()));
        // The port status keeps the dialog's lines as its details, with its own short words.
        const TPortFault Fault = SynthFault(Failure);
        QCOMPARE(Fault.Short, Short);
        QCOMPARE(Fault.Details, Error.Lines);
    }

    // The engine's reasons, as it words them, told in Polish; the English stays in the log.
    void theSynthesizersReasonIsToldInPolish_data()
    {
        // Rows give the engine's English wording and the Polish reason expected in the details;
        // one kind, such as NoAudioOutput, takes several reasons, chosen by the technical text
        // rather than by the kind.
        QTest::addColumn<TSynthFailure>("Kind");
        QTest::addColumn<QString>("Technical");
        QTest::addColumn<QString>("Reason");
        const QString Synth = "Syntezator wbudowany: ";
        QTest::newRow("no sound server") << TSynthFailure::NoAudioOutput
            << Synth + "no audio output could be opened (pipewire: connection refused)(pulseaudio: Connection refused)(alsa: no card)"
            << "Nie działa serwer dźwięku (PipeWire ani PulseAudio) i nie udało się otworzyć karty dźwiękowej.";
        // The driver named in the technical text is repeated in the reason.
        QTest::newRow("driver asked for") << TSynthFailure::NoAudioOutput
            << Synth + "no audio output could be opened (jack: cannot connect to server)"
            << "Nie udało się otworzyć sterownika dźwięku jack: urządzenie jest zajęte, nie istnieje albo serwer nie działa.";
        QTest::newRow("no driver built") << TSynthFailure::NoAudioOutput
            << Synth + "no audio output could be opened (no audio driver available)"
            << "Biblioteka FluidSynth nie ma żadnego sterownika dźwięku, którego można tu użyć.";
        // The audio file's path is carried from the technical text into the reason.
        QTest::newRow("file not written") << TSynthFailure::NoAudioOutput
            << Synth + "the audio file /no/such/out.wav cannot be written"
            << "Nie można zapisać pliku audio /no/such/out.wav: folder nie istnieje albo nie wolno w nim pisać.";
        QTest::newRow("sound font missing") << TSynthFailure::SoundFontMissing << Synth + "the sound font /x.sf2 does not exist"
                                            << "Plik banku brzmień nie istnieje.";
        QTest::newRow("a folder") << TSynthFailure::SoundFontUnreadable << Synth + "the sound font /tmp is not a file"
                                  << "To nie jest zwykły plik, tylko folder albo urządzenie.";
        QTest::newRow("not allowed") << TSynthFailure::SoundFontUnreadable
                                     << Synth + "the sound font /x.sf2 cannot be read (Permission denied)"
                                     << "Brak uprawnień do odczytu pliku.";
        QTest::newRow("not a sound font") << TSynthFailure::SoundFontInvalid
            << Synth + "the sound font /x.sf2 cannot be loaded: it is not a RIFF file of the form sfbk"
            << "To nie jest plik SoundFont (.sf2, .sf3).";
        QTest::newRow("broken") << TSynthFailure::SoundFontInvalid
            << Synth + "the sound font /x.sf2 cannot be loaded: its sample headers cannot be read"
            << "Plik banku brzmień jest uszkodzony: jego części nie dają się odczytać.";
        QTest::newRow("overstated") << TSynthFailure::SoundFontOverstated
            << Synth + "the sound font /x.sf2 declares more than it holds: its RIFF form ends past the file"
            << "Plik banku brzmień jest uszkodzony albo niekompletny: deklaruje więcej danych, niż zawiera.";
        QTest::newRow("FluidSynth") << TSynthFailure::Synthesizer << Synth + "new_fluid_synth failed"
                                    << "Biblioteka FluidSynth nie dała się uruchomić.";
    }

    void theSynthesizersReasonIsToldInPolish()
    {
        QFETCH(TSynthFailure, Kind);
        QFETCH(QString, Technical);
        QFETCH(QString, Reason);
        // Only the details line is checked here; the path plays no part in it.
        const TPlayerError Error = SynthFailure({Kind, "/x.sf2", Technical});
        QCOMPARE(Error.Lines.last(), "Szczegóły: " + Reason);
    }

    // An empty file is told as empty, whatever the engine made of it.
    void anEmptySoundFontIsToldAsEmpty()
    {
        // A real empty file on disk: the path handed to SynthFailure points at it, and the empty
        // reason is expected even though the technical text only says the file is not RIFF.
        TTempDir Dir;
        const std::string Empty = Dir.Write("empty.sf2", {});
        const TPlayerError Error = SynthFailure({TSynthFailure::SoundFontInvalid, QString::fromStdString(Empty),
            "Syntezator wbudowany: the sound font cannot be loaded: it is not a RIFF file of the form sfbk"});
        // The file being empty takes precedence over the engine's own reason.
        QCOMPARE(Error.Lines.last(), QString("Szczegóły: Plik banku brzmień jest pusty."));
    }

    // Unlike the synthesizer's reasons, a device's technical reason is kept as given, after the
    // details prefix.
    void aDevicesFaultSaysWhatToDoAndKeepsTheTechnicalReason()
    {
        // A missing device has its own short status and a first detail line telling the user to
        // connect it.
        QCOMPARE(MissingDeviceFault().Short, QString("urządzenie niedostępne"));
        QVERIFY(MissingDeviceFault().Details.first().startsWith("Tego urządzenia nie ma teraz w systemie: podłącz je"));
        // A device that fails to open gets a different short status from a missing one.
        const TPortFault Failed = DeviceFault("Unable to open port");
        QCOMPARE(Failed.Short, QString("nie można otworzyć urządzenia"));
        QCOMPARE(Failed.Details.last(), QString("Szczegóły: Unable to open port"));
    }
};

BIVOXA_APP_TEST(PlayerErrorTest)
#include "PlayerErrorTest.moc"
