// The command line read as GNU programs read theirs: each command and option,
// values after "=" or as the next word, "--" ending the options, the window's
// files past its toolkit's own options, and every mistake told in one line.
#include "AppTest.h"

#include "cli/CommandLine.h"

// Registering the enum lets it serve as a QTest data column and be read with QFETCH.
Q_DECLARE_METATYPE(TCommandKind)

namespace {

QString OrNone(const std::optional<QString>& Value) { return Value ? *Value : "<none>"; }

// The mask is written in lowercase hex without leading zeros, so "00F5" reads back as "f5" and
// "0xFFFF" as "ffff".
QString MaskText(const std::optional<uint16_t>& Mask) { return Mask ? QString::number(*Mask, 16) : "<none>"; }

} // namespace

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void eachCommandIsNamedByItsOption_data()
    {
        QTest::addColumn<QStringList>("Words");
        QTest::addColumn<TCommandKind>("Kind");
        // With no words at all, the command is the window.
        QTest::newRow("no words") << QStringList{} << TCommandKind::Window;
        QTest::newRow("files") << QStringList{"a.mid", "b.dpp"} << TCommandKind::Window;
        QTest::newRow("--help") << QStringList{"--help"} << TCommandKind::Help;
        QTest::newRow("-h") << QStringList{"-h"} << TCommandKind::Help;
        QTest::newRow("--version") << QStringList{"--version"} << TCommandKind::Version;
        QTest::newRow("-V") << QStringList{"-V"} << TCommandKind::Version;
        QTest::newRow("--list-devices") << QStringList{"--list-devices"} << TCommandKind::ListDevices;
        QTest::newRow("--headless") << QStringList{"--headless"} << TCommandKind::Headless;
        QTest::newRow("--render") << QStringList{"--render", "a.mid", "-o", "a.wav"} << TCommandKind::Render;
        // Help wins over anything else, as the user asks what the rest means.
        QTest::newRow("help among others") << QStringList{"--headless", "--bogus", "-h"} << TCommandKind::Help;
        QTest::newRow("version among others") << QStringList{"--list-devices", "--version"} << TCommandKind::Version;
        // After "--" nothing is an option: a file may be called "--help".
        QTest::newRow("a file named as an option") << QStringList{"--", "--help"} << TCommandKind::Window;
    }

    // Every row must parse with no error before its kind is compared.
    void eachCommandIsNamedByItsOption()
    {
        QFETCH(QStringList, Words);
        QFETCH(TCommandKind, Kind);
        const TCommandLine Line = ParseCommandLine(Words);
        QCOMPARE(Line.Error, QString());
        QCOMPARE(Line.Kind, Kind);
    }

    void theHeadlessOptionsTakeTheirValues_data()
    {
        QTest::addColumn<QStringList>("Words");
        QTest::addColumn<QString>("PortA");
        QTest::addColumn<QString>("PortB");
        QTest::addColumn<QString>("Mask");
        QTest::addColumn<QStringList>("Inputs");
        QTest::addColumn<QStringList>("Files");
        QTest::newRow("nothing given") << QStringList{"--headless", "song.mid"} << "<none>" << "<none>" << "<none>" << QStringList{}
                                       << QStringList{"song.mid"};
        QTest::newRow("values as the next word")
            << QStringList{"--headless", "--port-a", "Synth:in", "--port-b", "Other", "--mask", "00F5", "a.mid"} << "Synth:in"
            << "Other" << "f5" << QStringList{} << QStringList{"a.mid"};
        // The value may follow "=", and a mask may carry a 0x prefix.
        QTest::newRow("values after =") << QStringList{"--headless", "--port-a=Synth:in", "--mask=0xFFFF", "--input=Keys"}
                                        << "Synth:in" << "<none>" << "ffff" << QStringList{"Keys"} << QStringList{};
        // Only the first "=" splits the option from its value, so the value "a=b" is kept whole.
        QTest::newRow("a value holding =") << QStringList{"--headless", "--port-a=a=b"} << "a=b" << "<none>" << "<none>"
                                           << QStringList{} << QStringList{};
        // "--port-a=" gives an empty name rather than none; the word "(Brak)" given to port B also
        // reads back as an empty name.
        QTest::newRow("no device") << QStringList{"--headless", "--port-b", "(Brak)", "--port-a="} << "" << "" << "<none>"
                                   << QStringList{} << QStringList{};
        // Options given before --headless still count. Each --input adds an entry, while a
        // repeated --port-a keeps only its last value.
        QTest::newRow("inputs repeated, the last port kept")
            << QStringList{"--input", "Keys 1", "--port-a", "X", "--headless", "--input", "Keys 2", "--port-a", "Y"} << "Y"
            << "<none>" << "<none>" << QStringList{"Keys 1", "Keys 2"} << QStringList{};
        // "1" is taken as the mask's value, so it is not counted as a file; the other words keep
        // their order.
        QTest::newRow("files among the options, in their order")
            << QStringList{"b.mid", "--headless", "a.dpp", "--mask", "1", "c.kar"} << "<none>" << "<none>" << "1" << QStringList{}
            << QStringList{"b.mid", "a.dpp", "c.kar"};
        // After "--", words starting with a dash are files, including an option's name.
        QTest::newRow("-- ends the options") << QStringList{"--headless", "--", "--port-a", "-x.mid"} << "<none>" << "<none>"
                                             << "<none>" << QStringList{} << QStringList{"--port-a", "-x.mid"};
        QTest::newRow("a lone dash is a file") << QStringList{"--headless", "-"} << "<none>" << "<none>" << "<none>"
                                               << QStringList{} << QStringList{"-"};
    }

    // Every row in this table must come out as the Headless command.
    void theHeadlessOptionsTakeTheirValues()
    {
        QFETCH(QStringList, Words);
        const TCommandLine Line = ParseCommandLine(Words);
        QCOMPARE(Line.Error, QString());
        QCOMPARE(Line.Kind, TCommandKind::Headless);
        // QTEST compares with the column of that name in the current data row.
        QTEST(OrNone(Line.Headless.PortA), "PortA");
        QTEST(OrNone(Line.Headless.PortB), "PortB");
        QTEST(MaskText(Line.Headless.Mask), "Mask");
        QTEST(Line.Headless.Inputs, "Inputs");
        QTEST(Line.Headless.Files, "Files");
    }

    void theWindowsFilesArePastItsToolkitsOptions_data()
    {
        QTest::addColumn<QStringList>("Words");
        QTest::addColumn<QStringList>("Files");
        QTest::newRow("files") << QStringList{"a.mid", "b.dpp"} << QStringList{"a.mid", "b.dpp"};
        // The toolkit's options are skipped together with their values, whether given as the next
        // word (-platform offscreen, -qwindowtitle X) or after "=", so only a.mid remains.
        QTest::newRow("options with a value") << QStringList{"-platform", "offscreen", "a.mid", "--style=fusion", "-qwindowtitle", "X"}
                                              << QStringList{"a.mid"};
        // -reverse is a switch, so the word after it is a file.
        QTest::newRow("switches") << QStringList{"-reverse", "a.mid"} << QStringList{"a.mid"};
        QTest::newRow("-- ends the options") << QStringList{"--", "-reverse", "--bogus"} << QStringList{"-reverse", "--bogus"};
    }

    void theWindowsFilesArePastItsToolkitsOptions()
    {
        QFETCH(QStringList, Words);
        const TCommandLine Line = ParseCommandLine(Words);
        QCOMPARE(Line.Error, QString());
        QCOMPARE(Line.Kind, TCommandKind::Window);
        QTEST(Line.Files, "Files");
    }

    // The render command reads its own words: all are passed on, in order.
    void theRenderCommandGetsEveryOtherWord()
    {
        // Every word is passed on unchanged and in order, including --render itself and the file
        // placed before it.
        const TCommandLine Line = ParseCommandLine({"song.mid", "--render", "-o", "out.wav", "--tempo=90"});
        QCOMPARE(Line.Kind, TCommandKind::Render);
        QCOMPARE(Line.RenderArguments, (QStringList{"song.mid", "--render", "-o", "out.wav", "--tempo=90"}));
    }

    void aMistakeIsToldInOneLine_data()
    {
        QTest::addColumn<QStringList>("Words");
        QTest::addColumn<QString>("Error");
        // Every error line ends with this hint and begins with the program's name.
        const QString Help = " (bivoxa --help)";
        QTest::newRow("unknown long option") << QStringList{"--headless", "--bogus"} << "bivoxa: nieznana opcja „--bogus”" + Help;
        QTest::newRow("unknown short option") << QStringList{"-x", "a.mid"} << "bivoxa: nieznana opcja „-x”" + Help;
        // The error names the unknown option without its "=value".
        QTest::newRow("unknown option with a value") << QStringList{"--list-devices", "--colour=red"}
                                                     << "bivoxa: nieznana opcja „--colour”" + Help;
        // The option is the last word, so it has no value to take.
        QTest::newRow("a value missing") << QStringList{"--headless", "a.mid", "--port-a"}
                                         << "bivoxa: opcja --port-a wymaga wartości" + Help;
        QTest::newRow("a value to a switch") << QStringList{"--headless=yes"} << "bivoxa: opcja --headless nie przyjmuje wartości" + Help;
        QTest::newRow("a player's option without the player") << QStringList{"--mask", "F", "a.mid"}
                                                               << "bivoxa: opcja --mask działa tylko z --headless" + Help;
        QTest::newRow("a player's option with another command") << QStringList{"--list-devices", "--input", "Keys"}
                                                                << "bivoxa: opcja --input działa tylko z --headless" + Help;
        QTest::newRow("a word the command takes none of") << QStringList{"--list-devices", "a.mid"}
                                                          << "bivoxa: nieoczekiwany argument „a.mid”" + Help;
        // The message names the same three commands whichever two clash.
        QTest::newRow("two commands") << QStringList{"--headless", "--list-devices"}
                                      << "bivoxa: polecenia --list-devices, --headless i --render wykluczają się" + Help;
        // Each of these masks is refused: a non-hex letter, five digits (0x12345 is above FFFF),
        // an empty value, a sign, a bare 0x, a space, and a digit outside ASCII. Each row is named
        // after its mask.
        for (const char* const Mask : {"G", "12345", "", "-1", "+1", "0x", " F5", "F 5", "٣"})
            QTest::addRow("mask %s", Mask) << QStringList{"--headless", "--mask", Mask}
                                           << "bivoxa: opcja --mask: „" + QString(Mask)
                                                  + "” nie jest maską kanałów (liczba szesnastkowa od 0 do FFFF)" + Help;
    }

    void aMistakeIsToldInOneLine()
    {
        QFETCH(QStringList, Words);
        const TCommandLine Line = ParseCommandLine(Words);
        // A mistake sets the kind to Invalid along with the error text.
        QCOMPARE(Line.Kind, TCommandKind::Invalid);
        QTEST(Line.Error, "Error");
    }

    void theHelpNamesEveryOption()
    {
        // Each option is checked as a substring of the help text, and QVERIFY2 names the option
        // that is not found.
        for (const char* const Option : {"--help", "-h", "--version", "-V", "--list-devices", "--headless", "--port-a", "--port-b",
                 "--mask", "--input", "--render", "-o", "--sound-font", "--tempo", "--transpose"})
            QVERIFY2(HelpText().contains(Option), Option);
    }
};

BIVOXA_APP_TEST(CommandLineTest)
#include "CommandLineTest.moc"
