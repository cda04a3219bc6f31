/*
 * Turns the program's arguments into one command: help, version, device list, headless play,
 * render, or the window with files. Command words are collected first, up to any "--"; help and
 * version win over everything, other commands exclude each other, and with none the words go to
 * the window after the toolkit's own options are skipped. Headless options take their value after
 * "=" or as the next word, and every error yields an Invalid command whose message ends by
 * pointing at --help.
 */
#include "cli/CommandLine.h"

#include "support/Version.h"

#include <algorithm>
#include <array>

namespace {

// The words that choose a command, and the options that only the player without a window takes.
struct TOptionName {
    const char* Long;
    const char* Short; // nullptr: none
    TCommandKind Kind;
};

// Long and short forms both name a command; only help and version have a short form.
constexpr std::array<TOptionName, 5> Commands{{
    {"--help", "-h", TCommandKind::Help},
    {"--version", "-V", TCommandKind::Version},
    {"--list-devices", nullptr, TCommandKind::ListDevices},
    {"--headless", nullptr, TCommandKind::Headless},
    {"--render", nullptr, TCommandKind::Render},
}};

// Recognised in every mode, so that using them without --headless gives a specific error instead
// of an unknown-option one.
constexpr std::array<const char*, 4> HeadlessOptions{"--port-a", "--port-b", "--mask", "--input"};

// The window toolkit's own options, which it takes before the window's files are
// read: those that take a value (as the next word or after "="), then the others.
constexpr std::array<const char*, 14> ToolkitOptionsWithValue{"platform", "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon", "qwindowtitle", "style", "stylesheet", "session", "display", "geometry", "name", "title"};
constexpr std::array<const char*, 5> ToolkitSwitches{"reverse", "widgetcount", "nograb", "dograb", "sync"};

// Wraps a word in „ and ” quotation marks for the error messages.
QString Quoted(const QString& Word) { return "„" + Word + "”"; }

TCommandLine Command(TCommandKind Kind)
{
    TCommandLine Line;
    Line.Kind = Kind;
    return Line;
}

// Every error shares one form: the program's prefix, the reason, then a pointer to --help.
TCommandLine Invalid(const QString& Reason)
{
    TCommandLine Line = Command(TCommandKind::Invalid);
    Line.Error = "bivoxa: " + Reason + " (bivoxa --help)";
    return Line;
}

// An option word split at its first "=": "--mask=F5" is "--mask" with "F5".
struct TOptionWord {
    QString Name;
    std::optional<QString> Value;

    explicit TOptionWord(const QString& Word)
    {
        // Only words beginning with "--" are split, so "-h=x" keeps its whole text as the name and
        // matches no option.
        const qsizetype Equals = Word.startsWith("--") ? Word.indexOf('=') : -1;
        Name = Equals < 0 ? Word : Word.left(Equals);
        if (Equals >= 0)
            Value = Word.mid(Equals + 1);
    }
};

// A lone "-" is not an option, so it passes as a file name.
bool IsOption(const QString& Word) { return Word.size() > 1 && Word.startsWith('-'); }

const TOptionName* CommandOption(const QString& Name)
{
    const auto Found = std::find_if(Commands.begin(), Commands.end(),
        [&Name](const TOptionName& Option) { return Name == Option.Long || (Option.Short != nullptr && Name == Option.Short); });
    return Found == Commands.end() ? nullptr : &*Found;
}

bool IsHeadlessOption(const QString& Name)
{
    return std::find(HeadlessOptions.begin(), HeadlessOptions.end(), Name) != HeadlessOptions.end();
}

// "F5", "0x00F5": one to four hexadecimal digits.
std::optional<uint16_t> ParseMask(QString Text)
{
    // Example: "0x00F5" drops its prefix to "00F5" and gives 0xF5; "", "0x" and "12345" are
    // rejected, the last for having five digits.
    if (Text.startsWith("0x", Qt::CaseInsensitive))
        Text = Text.mid(2);
    const bool Digits = std::all_of(Text.begin(), Text.end(), [](QChar Digit) { return QString("0123456789abcdefABCDEF").contains(Digit); });
    if (Text.isEmpty() || Text.size() > 4 || !Digits)
        return std::nullopt;
    return static_cast<uint16_t>(Text.toUInt(nullptr, 16));
}

// A device option's value: "(Brak)" is no device, as the settings window words it.
QString DeviceName(const QString& Value) { return Value == "(Brak)" ? QString() : Value; }

// The options' values go into Options; returns the error's reason, empty when the value fits.
QString TakeHeadlessOption(const QString& Name, const QString& Value, THeadlessOptions& Options)
{
    // Only the four headless names reach here, so anything else is --mask; --input may repeat and
    // each value is appended.
    if (Name == "--port-a")
        Options.PortA = DeviceName(Value);
    else if (Name == "--port-b")
        Options.PortB = DeviceName(Value);
    else if (Name == "--input")
        Options.Inputs << Value;
    else if (const std::optional<uint16_t> Mask = ParseMask(Value))
        Options.Mask = Mask;
    else
        return "opcja --mask: " + Quoted(Value) + " nie jest maską kanałów (liczba szesnastkowa od 0 do FFFF)";
    return {};
}

// Parses Words as the command Kind takes them; Kind is known to be named in them.
TCommandLine ParseCommand(const QStringList& Words, TCommandKind Kind)
{
    TCommandLine Line = Command(Kind);
    bool Options = true;
    for (qsizetype Index = 0; Index < Words.size(); ++Index) {
        const QString& Word = Words[Index];
        // With --render every word, the --render word itself included, goes to RenderArguments
        // unparsed.
        if (Kind == TCommandKind::Render) {
            Line.RenderArguments << Word; // the render command reads its own words
            continue;
        }
        // After "--" or for a non-option word, headless takes it as a file and every other command
        // rejects it.
        if (!Options || !IsOption(Word)) {
            if (Kind != TCommandKind::Headless)
                return Invalid("nieoczekiwany argument " + Quoted(Word));
            Line.Headless.Files << Word;
            continue;
        }
        // Ends option parsing; the "--" itself is not kept, and any later "--" is treated as a
        // file by headless.
        if (Word == "--") {
            Options = false;
            continue;
        }
        const TOptionWord Option(Word);
        // The command's own word is skipped here, but with a value after "=", as in
        // "--headless=1", it is an error.
        if (CommandOption(Option.Name) != nullptr) {
            if (Option.Value)
                return Invalid("opcja " + Option.Name + " nie przyjmuje wartości");
            continue;
        }
        if (!IsHeadlessOption(Option.Name))
            return Invalid("nieznana opcja " + Quoted(Option.Name));
        if (Kind != TCommandKind::Headless)
            return Invalid("opcja " + Option.Name + " działa tylko z --headless");
        // A value may come as the next word whatever it looks like: "--mask -- F5" takes "--" as
        // the mask and fails there.
        if (!Option.Value && Index + 1 == Words.size())
            return Invalid("opcja " + Option.Name + " wymaga wartości");
        const QString Value = Option.Value ? *Option.Value : Words[++Index];
        if (const QString Reason = TakeHeadlessOption(Option.Name, Value, Line.Headless); !Reason.isEmpty())
            return Invalid(Reason);
    }
    return Line;
}

// How many words a toolkit option takes, itself included: 0 when Word is none.
int ToolkitOptionWords(const QString& Word)
{
    const qsizetype Equals = Word.indexOf('=');
    // The name drops one or two leading dashes and anything from "=": "-style fusion" takes 2
    // words, "--style=fusion" 1, "-sync" 1 and "-sync=1" 0, which then fails as an unknown option.
    const QString Name = (Equals < 0 ? Word : Word.left(Equals)).mid(Word.startsWith("--") ? 2 : 1);
    const auto Named = [&Name](const auto& Names) { return std::find(Names.begin(), Names.end(), Name) != Names.end(); };
    if (Named(ToolkitOptionsWithValue))
        return Equals < 0 ? 2 : 1;
    return Named(ToolkitSwitches) && Equals < 0 ? 1 : 0;
}

// The window's words: the files, past the toolkit's own options.
TCommandLine ParseWindowWords(const QStringList& Words)
{
    // Options here are only the toolkit's own; after "--" every word, even one starting with "-",
    // is a file.
    TCommandLine Line;
    bool Options = true;
    for (qsizetype Index = 0; Index < Words.size(); ++Index) {
        const QString& Word = Words[Index];
        if (Options && Word == "--") {
            Options = false;
        } else if (const int Taken = Options && IsOption(Word) ? ToolkitOptionWords(Word) : 0; Taken > 0) {
            // Skips the option's value word; a value-taking option as the last word moves Index
            // past the end and ends the loop.
            Index += Taken - 1;
        } else if (Options && IsOption(Word)) {
            const TOptionWord Option(Word);
            // Headless options get a hint to add --headless, all others are unknown.
            return Invalid(IsHeadlessOption(Option.Name) ? "opcja " + Option.Name + " działa tylko z --headless"
                                                          : "nieznana opcja " + Quoted(Option.Name));
        } else {
            Line.Files << Word;
        }
    }
    return Line;
}

// The commands named before any "--"; --help and --version go with anything.
QList<TCommandKind> NamedCommands(const QStringList& Words)
{
    QList<TCommandKind> Named;
    for (const QString& Word : Words) {
        if (Word == "--")
            break;
        // TOptionWord strips a value, so "--help=x" still counts as help; repeats of one command
        // count once.
        if (const TOptionName* Command = CommandOption(TOptionWord(Word).Name); Command != nullptr && !Named.contains(Command->Kind))
            Named << Command->Kind;
    }
    return Named;
}

} // namespace

TCommandLine ParseCommandLine(const QStringList& Words)
{
    const QList<TCommandKind> Named = NamedCommands(Words);
    // Help and version are checked before the conflict test, so "--headless --render -h" still
    // shows help.
    if (Named.contains(TCommandKind::Help))
        return Command(TCommandKind::Help);
    if (Named.contains(TCommandKind::Version))
        return Command(TCommandKind::Version);
    // Example: "--headless --render" names two commands and is rejected, whatever their order.
    if (Named.size() > 1)
        return Invalid("polecenia --list-devices, --headless i --render wykluczają się");
    return Named.isEmpty() ? ParseWindowWords(Words) : ParseCommand(Words, Named.front());
}

QString HelpText()
{
    return "Użycie:\n"
           "  bivoxa [PLIK...]                    okno odtwarzacza z utworami i listami (.dpp)\n"
           "  bivoxa --headless [OPCJE] [PLIK...]   odtwarzanie bez okna\n"
           "  bivoxa --render UTWÓR -o PLIK.wav|.flac|.ogg [--sound-font BANK] [--tempo PROCENT] [--transpose PÓŁTONY]\n"
           "                                      utwór zapisany jako plik audio\n"
           "  bivoxa --list-devices               urządzenia MIDI, jak je nazywają ustawienia\n"
           "  bivoxa -h, --help                   ta pomoc\n"
           "  bivoxa -V, --version                wersja programu\n"
           "\n"
           "Opcje odtwarzania bez okna (czego nie podano, bierze się z config.xml, którego ten tryb nie zapisuje):\n"
           "  --port-a URZĄDZENIE                 urządzenie Portu A; \"(Brak)\": żadne\n"
           "  --port-b URZĄDZENIE                 urządzenie Portu B\n"
           "  --mask HEX                          kanały Portu A (bit 0: kanał 1), reszta do Portu B, np. 00F5\n"
           "  --input URZĄDZENIE                  wejście MIDI In (można powtórzyć)\n"
           "\n"
           "Utwory i listy grają kolejno; program kończy się po ostatnim (bez plików gra tylko MIDI In).\n"
           "SIGTERM lub SIGINT zatrzymuje odtwarzanie, wyciszając wszystkie porty.\n"
           "Wartość opcji można też podać po \"=\" (--port-a=URZĄDZENIE); \"--\" kończy opcje.\n"
           "Kod wyjścia: 0, gdy wszystko zagrało; 1, gdy któryś utwór nie dał się odtworzyć;\n"
           "2 przy błędnych opcjach lub brakujących plikach.\n";
}

QString VersionText() { return QString("%1 %2\n").arg(ProductName, ProductVersion); }
