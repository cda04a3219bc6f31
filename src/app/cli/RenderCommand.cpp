/*
 * Turns the render command's words into a render request and runs it. ParseOptions collects each
 * option's text, and RequestOf checks it, fills in config.xml's sound font and effects and
 * converts tempo and transpose. RenderSong then writes the file. Every usage problem is thrown as
 * TUsageError and caught once in RunRenderCommand, which prints it with status 2; a render that
 * does not write gives status 1.
 */
#include "cli/RenderCommand.h"

#include "midi/Transposer.h"
#include "playback/uMIDIPlayer.h"
#include "render/RenderJob.h"
#include "settings/Settings.h"
#include "support/SystemPaths.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cstdio>
#include <optional>

namespace {

// 0 for a written file, 1 for a failed render, 2 for a bad option or missing file.
constexpr int ExitWritten = 0, ExitFailed = 1, ExitUsage = 2;
// The sample rate is fixed; no option changes it.
constexpr int CommandLineSampleRate = 44100;

// A bad option or a missing file, worded for the user.
struct TUsageError {
    QString Message;
};

// Prints the message after the program's name on one line of standard error and passes the status
// through, so a caller can return the call's result directly.
int Complain(const QString& Message, int Status)
{
    std::fprintf(stderr, "bivoxa: %s\n", Message.toLocal8Bit().constData());
    return Status;
}

// The options as given, before they are checked.
struct TRenderOptions {
    // Empty means not given; when an option is repeated, the later value overwrites the earlier
    // one.
    QString Song, Output, SoundFont, Tempo, Transpose;
};

// The option's value: after "=" in "--name=value", else the next argument.
QString TakeValue(const QStringList& Args, qsizetype& Index, const QString& Name, const std::optional<QString>& Attached)
{
    // An attached value is used even when empty, so "--tempo=" leaves Tempo empty, which counts as
    // not given.
    if (Attached)
        return *Attached;
    // An option that takes a value, given as the last word, has nothing after it: ["--render",
    // "a.mid", "-o"] fails here on "-o".
    if (Index + 1 >= Args.size())
        throw TUsageError{QString("opcja %1 wymaga wartości").arg(Name)};
    // Index moves past the value, so the loop's ++ lands on the next option; a value starting with
    // "-" is still taken as the value.
    return Args[++Index];
}

// Maps an option name to the field it fills; null for any other word, a bare value included.
QString* OptionField(TRenderOptions& Options, const QString& Name)
{
    if (Name == "--render")
        return &Options.Song;
    if (Name == "-o" || Name == "--output")
        return &Options.Output;
    if (Name == "--sound-font")
        return &Options.SoundFont;
    if (Name == "--tempo")
        return &Options.Tempo;
    if (Name == "--transpose")
        return &Options.Transpose;
    return nullptr;
}

TRenderOptions ParseOptions(const QStringList& Args)
{
    TRenderOptions Options;
    for (qsizetype Index = 0; Index < Args.size(); ++Index) {
        QString Name = Args[Index];
        std::optional<QString> Attached;
        // Only words starting with "--" are split, at the first "=": "--tempo=80" gives name
        // "--tempo" and value "80", while "-o=x.wav" stays whole and is an unknown option.
        if (const qsizetype Equals = Name.indexOf('='); Name.startsWith("--") && Equals > 0) {
            Attached = Name.mid(Equals + 1);
            Name = Name.left(Equals);
        }
        QString* Field = OptionField(Options, Name);
        // A word that is no option counts as an unknown option when it starts with "-", else as an
        // unexpected argument, such as "song.mid" with no --render before it.
        if (Field == nullptr)
            throw TUsageError{Name.startsWith('-') ? QString("nieznana opcja %1").arg(Name)
                                                   : QString("nieoczekiwany argument %1").arg(Name)};
        *Field = TakeValue(Args, Index, Name, Attached);
    }
    return Options;
}

int IntegerIn(const QString& Text, int Min, int Max, const QString& Name)
{
    bool Ok = false;
    const int Value = Text.toInt(&Ok);
    // Text that is not a whole number and a number outside Min..Max both give the same message,
    // naming the range.
    if (!Ok || Value < Min || Value > Max)
        throw TUsageError{QString("%1 musi być liczbą całkowitą od %2 do %3, a nie „%4”").arg(Name).arg(Min).arg(Max).arg(Text)};
    return Value;
}

void RequireFile(const QString& Path, const QString& What)
{
    if (!IsRegularFile(Path))
        throw TUsageError{QString("nie ma pliku %1 %2").arg(What, Path)};
}

// config.xml, read and never written: a render takes the synthesizer's effects from
// it, and its sound font when none is given. A file that cannot be read gives the defaults.
TSettings ConfiguredSettings()
{
    // The settings file's name is set up before LoadSettingsFile reads it.
    InitSettingsFileName();
    try {
        return LoadSettingsFile(DefaultSettings());
    } catch (const std::exception&) {
        // The failure is not reported; the render goes on with the defaults' effects and sound
        // font.
        return DefaultSettings();
    }
}

TRenderRequest RequestOf(const TRenderOptions& Options)
{
    // Checks run in a fixed order, so the first problem is the one reported: song and output
    // given, files present, output format, output folder, then tempo and transpose.
    if (Options.Song.isEmpty())
        throw TUsageError{"brak utworu do zapisania (--render UTWÓR)"};
    if (Options.Output.isEmpty())
        throw TUsageError{"brak pliku wyjściowego (-o PLIK.wav|.flac|.ogg)"};
    RequireFile(Options.Song, "utworu");
    if (!Options.SoundFont.isEmpty())
        RequireFile(Options.SoundFont, "banku brzmień");
    // The format comes from the output's extension alone, as in "mix.ogg"; any other extension, or
    // none, stops here.
    const std::optional<TAudioFormat> Format = AudioFormatOfFileName(SystemPath(Options.Output).toStdString());
    if (!Format)
        throw TUsageError{QString("plik wyjściowy %1 musi mieć rozszerzenie .wav, .flac lub .ogg").arg(Options.Output)};
    // Only the output's folder must exist here; the output file itself is not checked.
    if (!QFileInfo(Options.Output).absoluteDir().exists())
        throw TUsageError{QString("nie ma folderu pliku wyjściowego %1").arg(Options.Output)};
    TRenderRequest Request;
    Request.Song = SystemPath(Options.Song).toStdString();
    Request.Target = SystemPath(Options.Output).toStdString();
    // config.xml is read only after every file check has passed, so those usage errors never read
    // it.
    const TSettings Configured = ConfiguredSettings();
    // A given sound font wins; otherwise config.xml's is used, and its existence is not checked
    // here.
    Request.SoundFont = SystemPath(Options.SoundFont.isEmpty() ? Configured.SoundFont : Options.SoundFont).toStdString();
    Request.Effects = Configured.Effects;
    Request.Format = *Format;
    Request.SampleRate = CommandLineSampleRate;
    // Tempo and Transpose keep the request's starting values when not given.
    if (!Options.Tempo.isEmpty())
        Request.TempoPercent = IntegerIn(Options.Tempo, TPlayer::MinTempoPercent, TPlayer::MaxTempoPercent, "--tempo");
    if (!Options.Transpose.isEmpty())
        Request.Transpose = IntegerIn(Options.Transpose, TTransposer::MinSemitones, TTransposer::MaxSemitones, "--transpose");
    return Request;
}

} // namespace

int RunRenderCommand(const QStringList& Args)
{
    TRenderRequest Request;
    try {
        // Parsing and checking both throw TUsageError, so one catch covers them; other exceptions
        // are not caught here.
        Request = RequestOf(ParseOptions(Args));
    } catch (const TUsageError& Error) {
        return Complain(Error.Message, ExitUsage);
    }
    // The command line has no way to cancel, so the flag stays false for the whole render.
    const std::atomic<bool> NeverCancelled{false};
    const TRenderResult Result = RenderSong(Request, {}, NeverCancelled);
    // Any outcome other than Written gives status 1 with the result's error text.
    if (Result.Outcome != TRenderOutcome::Written)
        return Complain(QString::fromStdString(Result.Error), ExitFailed);
    return ExitWritten;
}
