/*
 * Builds the Polish texts for player failures. Each synthesizer failure kind maps to a short
 * status, a headline and advice. SynthFailure assembles these into a box's lines, with the sound
 * font path and a translated technical reason, and SynthFault reuses those lines for a port's
 * status and tooltip. The device and server faults are fixed texts. The Show and Log functions
 * send finished errors to a message box or to the log.
 */
#include "playback/PlayerError.h"

#include "playback/SynthReason.h"
#include "support/TeskUtils.h"

namespace {

// What the user is told of a failure of the built-in synthesizer: a few words,
// the first line of its box, and what to do.
struct TSynthWords {
    const char* Short;
    const char* Headline;
    const char* Advice;
};

// The four sound-font kinds share this headline, and SynthFailure puts the font's path on the line
// after it.
const char* const SoundFontHeadline = "Nie można wczytać banku brzmień syntezatora wbudowanego:";

TSynthWords SynthWords(TSynthFailure Failure)
{
    switch (Failure) {
    case TSynthFailure::NoAudioOutput:
        return {"brak wyjścia audio", "Syntezator wbudowany nie może otworzyć wyjścia audio.",
            "Uruchom serwer dźwięku (PipeWire lub PulseAudio) albo podłącz kartę dźwiękową, a potem otwórz "
            "ustawienia: syntezator spróbuje ponownie."};
    case TSynthFailure::SoundFontMissing:
        return {"brak banku brzmień", SoundFontHeadline,
            "Nie ma takiego pliku: zainstaluj pakiet timgm6mb-soundfont lub fluid-soundfont-gm albo wybierz "
            "w ustawieniach inny bank brzmień."};
    case TSynthFailure::SoundFontUnreadable:
        return {"nie można odczytać banku brzmień", SoundFontHeadline,
            "To nie jest zwykły plik albo nie wolno go czytać: wybierz w ustawieniach inny bank brzmień."};
    case TSynthFailure::SoundFontInvalid:
        return {"niepoprawny bank brzmień", SoundFontHeadline,
            "Ten plik nie jest bankiem brzmień (.sf2, .sf3), który da się wczytać: wybierz w ustawieniach inny "
            "albo zainstaluj pakiet timgm6mb-soundfont lub fluid-soundfont-gm."};
    case TSynthFailure::SoundFontOverstated:
        return {"uszkodzony bank brzmień", SoundFontHeadline,
            "Ten plik deklaruje więcej danych, niż zawiera (jest uszkodzony albo podrobiony), więc nie zostanie "
            "wczytany: wybierz w ustawieniach inny bank brzmień."};
    // Synthesizer and None fall through to the fallback after the switch.
    case TSynthFailure::Synthesizer:
    case TSynthFailure::None: break;
    }
    return {"nie można uruchomić FluidSynth", "Nie można uruchomić syntezatora wbudowanego (FluidSynth).",
        "Sprawdź, czy jest zainstalowana biblioteka FluidSynth (pakiet libfluidsynth3), albo wybierz w ustawieniach "
        "inne urządzenie."};
}

QString TechnicalLine(const QString& Technical) { return "Szczegóły: " + Technical; }

} // namespace

TSynthOpenFailure TSynthOpenFailure::Last()
{
    // The path is the one SoundFontPath gives at this call, paired with the engine's record of its
    // last open.
    return {LastSynthOpenFailure(), QString::fromStdString(SoundFontPath()), QString::fromStdString(LastSynthOpenError())};
}

TPlayerError SynthFailure(const TSynthOpenFailure& Failure)
{
    const TSynthWords Words = SynthWords(Failure.Kind);
    // For a missing sound font the lines are: the shared headline, the file's path, the advice,
    // the note that the synthesizer stays off, then "Szczegóły: " followed by the Polish reason.
    QStringList Lines = {Words.Headline};
    if (IsSoundFontFailure(Failure.Kind))
        Lines << Failure.SoundFont;
    // The engine's English reason is in the device log; the user reads it in Polish.
    Lines << Words.Advice << "Syntezator pozostaje wyłączony."
          << TechnicalLine(SynthReason(Failure.Kind, Failure.Technical, Failure.SoundFont));
    return {Lines, BuiltInSynthName};
}

// The tooltip gets exactly the box's lines, so the two cannot drift apart.
TPortFault SynthFault(const TSynthOpenFailure& Failure) { return {SynthWords(Failure.Kind).Short, SynthFailure(Failure).Lines}; }

TPortFault SoundFontLoading(const QString& SoundFont)
{
    return {"wczytywanie banku brzmień...",
        {"Wczytywanie banku brzmień syntezatora wbudowanego:", SoundFont, "Syntezator zagra, gdy bank zostanie wczytany."}};
}

TPortFault MissingDeviceFault()
{
    return {"urządzenie niedostępne",
        {"Tego urządzenia nie ma teraz w systemie: podłącz je lub uruchom, a potem otwórz ustawienia, albo wybierz "
         "w ustawieniach inne urządzenie."}};
}

TPortFault DeviceFault(const QString& Technical)
{
    return {"nie można otworzyć urządzenia",
        {"Nie można otworzyć urządzenia: może używa go inny program. Zwolnij je albo wybierz w ustawieniach inne "
         "urządzenie.",
            TechnicalLine(Technical)}};
}

TPortFault DeviceGoneFault()
{
    return {"urządzenie odłączone",
        {"Urządzenie zniknęło z systemu: zostało odłączone albo jego program się zakończył. Port czeka na nie: gdy "
         "wróci pod tą samą nazwą, program sam połączy się z nim i wyśle mu jego ustawienia (programy, kontrolery)."}};
}

TPortFault ServerGoneFault()
{
    // The trailing true sets WaitsForServer. It is the only fault built here that sets it, and it
    // makes PortFaultLines gather such ports into one line.
    return {"serwer JACK zatrzymany",
        {"Serwer JACK, przez który port wysyła do urządzenia, przestał działać. Gdy zostanie uruchomiony ponownie, "
         "program sam połączy się z nim, odtworzy swoje porty i ich połączenia i wyśle urządzeniom ich ustawienia "
         "(programy, kontrolery)."},
        true};
}

void ShowPlayerError(const TPlayerError& Error) { MsgBox(Error.Lines, Error.Caption, mbIconError); }

void ShowPlayerErrors(const TPlayerErrors& Errors)
{
    for (const TPlayerError& Error : Errors)
        ShowPlayerError(Error);
}

// All lines go into a single log entry, joined with CR LF.
void LogPlayerError(const TPlayerError& Error) { AddToLog(Error.Lines.join("\r\n")); }
