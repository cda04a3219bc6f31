// The controller's failures in the user's words: the built-in synthesizer's,
// by the kind of failure the engine classes it as, and a port's device.
#include "AppTest.h"

#include "playback/PlayerError.h"

class PlayerErrorTest : public QObject {
    Q_OBJECT

private slots:
    void theSynthesizersFailureSaysWhatFailedAndWhatToDo_data()
    {
        QTest::addColumn<TSynthFailure>("Kind");
        QTest::addColumn<QString>("FirstLine");
        QTest::addColumn<QString>("Advice"); // how the line after it (after the sound font, when it is at fault) begins
        QTest::addColumn<QString>("Short");  // the port status's words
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
        const TSynthOpenFailure Failure{Kind, "/dźwięki/GM.sf2", "Syntezator wbudowany: what the engine says"};
        const TPlayerError Error = SynthFailure(Failure);
        QCOMPARE(Error.Caption, QString("Syntezator wbudowany"));
        QStringList Lines = Error.Lines;
        QCOMPARE(Lines.takeFirst(), FirstLine);
        if (IsSoundFontFailure(Kind))
            QCOMPARE(Lines.takeFirst(), QString("/dźwięki/GM.sf2"));
        QVERIFY2(Lines.takeFirst().startsWith(Advice), qPrintable(Error.Lines.join('\n')));
        QCOMPARE(Lines, (QStringList{"Syntezator pozostaje wyłączony.", "Szczegóły: Syntezator wbudowany: what the engine says"}));
        const TPortFault Fault = SynthFault(Failure);
        QCOMPARE(Fault.Short, Short);
        QCOMPARE(Fault.Details, Error.Lines);
    }

    void aDevicesFaultSaysWhatToDoAndKeepsTheTechnicalReason()
    {
        QCOMPARE(MissingDeviceFault().Short, QString("urządzenie niedostępne"));
        QVERIFY(MissingDeviceFault().Details.first().startsWith("Tego urządzenia nie ma teraz w systemie: podłącz je"));
        const TPortFault Failed = DeviceFault("Unable to open port");
        QCOMPARE(Failed.Short, QString("nie można otworzyć urządzenia"));
        QCOMPARE(Failed.Details.last(), QString("Szczegóły: Unable to open port"));
    }
};

BIVOXA_APP_TEST(PlayerErrorTest)
#include "PlayerErrorTest.moc"
