/*
 * Turns a failure kind and the engine's English error text into one Polish sentence. An existing
 * empty sound font file is reported first. Otherwise the known causes are tried in table order,
 * and the first entry of the same kind whose pattern matches the text picks the sentence.
 */
#include "playback/SynthReason.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// A known cause: the kind of failure and a pattern of the technical reason; the
// sentence may name the pattern's first capture as %1.
struct TKnownCause {
    TSynthFailure Kind;
    // The pattern is searched for anywhere in the text unless it anchors itself. An empty pattern
    // matches any text, which makes it a catch-all.
    const char* Pattern;
    const char* Sentence;
};

// Tried in order, the first that matches telling the cause; each kind ends with a catch-all.
const TKnownCause KnownCauses[] = {
    {TSynthFailure::NoAudioOutput, R"(the audio file (.+) cannot be written)",
        "Nie można zapisać pliku audio %1: folder nie istnieje albo nie wolno w nim pisać."},
    {TSynthFailure::NoAudioOutput, R"(no audio driver available)",
        "Biblioteka FluidSynth nie ma żadnego sterownika dźwięku, którego można tu użyć."},
    {TSynthFailure::NoAudioOutput, R"(\((?:pipewire|pulseaudio))",
        "Nie działa serwer dźwięku (PipeWire ani PulseAudio) i nie udało się otworzyć karty dźwiękowej."},
    {TSynthFailure::NoAudioOutput, R"(could be opened \((\w+))",
        "Nie udało się otworzyć sterownika dźwięku %1: urządzenie jest zajęte, nie istnieje albo serwer nie działa."},
    {TSynthFailure::NoAudioOutput, "", "Nie udało się otworzyć żadnego wyjścia audio."},
    {TSynthFailure::SoundFontMissing, "", "Plik banku brzmień nie istnieje."},
    {TSynthFailure::SoundFontUnreadable, R"(is not a file$)", "To nie jest zwykły plik, tylko folder albo urządzenie."},
    {TSynthFailure::SoundFontUnreadable, R"(Permission denied)", "Brak uprawnień do odczytu pliku."},
    {TSynthFailure::SoundFontUnreadable, "", "Nie można odczytać pliku banku brzmień."},
    {TSynthFailure::SoundFontInvalid, R"(not a RIFF file)", "To nie jest plik SoundFont (.sf2, .sf3)."},
    {TSynthFailure::SoundFontInvalid, "", "Plik banku brzmień jest uszkodzony: jego części nie dają się odczytać."},
    {TSynthFailure::SoundFontOverstated, "",
        "Plik banku brzmień jest uszkodzony albo niekompletny: deklaruje więcej danych, niż zawiera."},
    {TSynthFailure::Synthesizer, "", "Biblioteka FluidSynth nie dała się uruchomić."},
};

bool IsEmptyFile(const QString& Path)
{
    const QFileInfo File(Path);
    return File.isFile() && File.size() == 0;
}

} // namespace

QString SynthReason(TSynthFailure Kind, const QString& Technical, const QString& SoundFont)
{
    // A missing file is excluded. For the other sound-font kinds, an existing zero-byte file
    // overrides whatever the technical text says.
    if (IsSoundFontFailure(Kind) && Kind != TSynthFailure::SoundFontMissing && IsEmptyFile(SoundFont))
        return "Plik banku brzmień jest pusty.";
    for (const TKnownCause& Cause : KnownCauses) {
        if (Cause.Kind != Kind)
            continue;
        // The pattern is compiled afresh for every candidate entry of the matching kind.
        const QRegularExpressionMatch Match = QRegularExpression(Cause.Pattern).match(Technical);
        if (Match.hasMatch())
            return QString(Cause.Sentence).replace("%1", Match.captured(1));
    }
    // Reached only for a kind with no entry in the table, such as None.
    return "Syntezator wbudowany nie dał się uruchomić.";
}
