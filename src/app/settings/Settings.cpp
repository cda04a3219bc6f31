/*
 * Holds where the settings file lives, and converts between TSettings and the XML document of
 * config.xml. Reading starts from given defaults, and each element found overrides one field.
 * Elements that are missing or fail parsing or range checks are skipped, so a partial or older
 * file still yields whole settings. Writing produces the same elements but leaves several out at
 * their defaults. LoadSettingsFile throws on a file it will not read; ReadSettingsFile catches
 * that, tells the user, moves a regular file aside and returns the defaults, while
 * WriteSettingsFile reports its own failures by box or by log.
 */
#include "settings/Settings.h"

#include "settings/SettingsXml.h"
#include "support/TeskUtils.h"
#include "platform/AtomicFile.h"
#include "platform/MidiDevices.h"
#include "platform/SynthOutput.h"
#include "platform/SysUtils.h"
#include "support/Version.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <optional>

// This is written in place of an empty port name and read back as one, so "no device" survives a
// round trip.
const char* const NoDevice = "(Brak)";
const char* const SettingsReadFailure = "Podczas odczytu ustawień wystąpił błąd: ";

// Port 0 gives "A" and port 2 gives "C", so PortName(2) gives "Port C".
QString PortLetter(int Port) { return QChar(static_cast<char16_t>('A' + Port)); }

QString PortName(int Port) { return "Port " + PortLetter(Port); }

namespace {

QString& SettingsPath()
{
    // A function-local static, empty until InitSettingsFileName fills it; SettingsFileName hands
    // out a reference to it.
    static QString Path;
    return Path;
}

QStringList QtNames(const std::vector<std::string>& Names)
{
    QStringList Result;
    for (const std::string& Name : Names)
        Result << QString::fromStdString(Name);
    return Result;
}

// "0" is false, any other integer true, "True"/"False" in any case; else false.
bool TextToBool(const QString& Text)
{
    // The file writes true as "-1", which this reads as a nonzero number.
    bool IsNumber = false;
    const int Value = Text.toInt(&IsNumber);
    if (IsNumber)
        return Value != 0;
    return Text.compare("true", Qt::CaseInsensitive) == 0;
}

int TextToInt(const TXmlElement* Element, int Default)
{
    if (Element == nullptr)
        return Default;
    bool IsNumber = false;
    // Surrounding whitespace is trimmed first; a missing element, or text that is not a number,
    // gives Default.
    const int Value = Element->Text.trimmed().toInt(&IsNumber);
    return IsNumber ? Value : Default;
}

void ReadWindowSettings(const TXmlElement& Window, TSettings& Settings)
{
    // Each of the four parts falls back to -1 on its own when it is missing or not a number.
    Settings.MainWindow = {TextToInt(Window.Child("MainWindowLeft"), -1), TextToInt(Window.Child("MainWindowTop"), -1),
        TextToInt(Window.Child("MainWindowWidth"), -1), TextToInt(Window.Child("MainWindowHeight"), -1)};
    if (const TXmlElement* Maximized = Window.Child("MainWindowMaximized"))
        Settings.MainWindow.Maximized = TextToBool(Maximized->Text);
    const auto Folder = [&Window](const char* Name, QString& Target) {
        const TXmlElement* Element = Window.Child(Name);
        // A folder is taken only when it is named and still exists, so a removed folder leaves the
        // value the caller passed in.
        if (Element != nullptr && !Element->Text.isEmpty() && QDir(Element->Text).exists())
            Target = Element->Text;
    };
    Folder("LastOpenFolder", Settings.LastOpenFolder);
    Folder("LastSaveFolder", Settings.LastSaveFolder);
    // References into Settings let one loop read all three switches; a missing element leaves its
    // switch alone.
    const struct {
        const char* Name;
        bool& Option;
    } Options[] = {{"Auto", Settings.Auto}, {"Random", Settings.Random}, {"Repeat", Settings.Repeat}};
    for (const auto& Entry : Options)
        if (const TXmlElement* Element = Window.Child(Entry.Name))
            Entry.Option = TextToBool(Element->Text);
    const int Gap = TextToInt(Window.Child("SongGap"), -1); // missing or not a number: -1
    // A value outside 0 to MaxSongGapSeconds is dropped without a log.
    if (Gap >= 0 && Gap <= TSettings::MaxSongGapSeconds)
        Settings.SongGapSeconds = Gap;
}

QString PortElementName(int Port) { return "Port" + PortLetter(Port) + "Index"; }

// Ports C to H, each after the one before it: a port named after a gap is not read.
QStringList ReadMorePorts(const TXmlElement& Outputs)
{
    QStringList Ports;
    // The loop starts at index 2, port C, since A and B have elements of their own. With
    // PortCIndex and PortEIndex present but PortDIndex missing, only C is read.
    for (int Port = 2; Port < MaxOutputPorts; ++Port) {
        const TXmlElement* Element = Outputs.Child(PortElementName(Port));
        if (Element == nullptr)
            break;
        // NoDevice becomes an empty string, which still takes the port's place, so later ports
        // keep their letters.
        Ports << (Element->Text == NoDevice ? QString() : Element->Text);
    }
    return Ports;
}

// Sixteen entries of port letters, each naming ports in use only; anything else is refused.
std::optional<TChannelPorts> ParseChannelPorts(const QString& Text, int PortCount)
{
    const QStringList Entries = Text.trimmed().split(',');
    if (Entries.size() != 16)
        return std::nullopt;
    TChannelPorts Matrix{};
    // With three ports, the entry "AB" sets the bits of ports 0 and 1 for that channel. "D", an
    // empty entry, or a lower-case letter, whose code lies far past 'A', refuses the whole text.
    for (qsizetype Channel = 0; Channel < Entries.size(); ++Channel) {
        const QString Entry = Entries[Channel].trimmed();
        if (Entry.isEmpty())
            return std::nullopt;
        for (const QChar Letter : Entry) {
            const int Port = Letter.unicode() - 'A';
            if (Port < 0 || Port >= PortCount)
                return std::nullopt;
            Matrix[static_cast<size_t>(Channel)] |= PortBit(Port);
        }
    }
    return Matrix;
}

QString ChannelPortsText(const TChannelPorts& Matrix)
{
    QStringList Entries;
    // There is one entry per channel, with letters in port order, joined by commas: the form
    // ParseChannelPorts reads.
    for (const TPortSet Ports : Matrix) {
        QString Entry;
        for (int Port = 0; Port < MaxOutputPorts; ++Port)
            if ((Ports & PortBit(Port)) != 0)
                Entry += PortLetter(Port);
        Entries << Entry;
    }
    return Entries.join(',');
}

// <ChannelPorts> wins over <SMFMask>; one that is refused leaves the matrix at its default.
void ReadChannelPorts(const TXmlElement& Outputs, TSettings& Settings)
{
    if (const TXmlElement* Element = Outputs.Child("ChannelPorts")) {
        // The port count comes from Settings.Ports(), so ReadMidiSettings must read PortA, PortB
        // and MorePorts before calling this. A refused matrix goes back to the default of a fresh
        // TSettings, not to the caller's defaults.
        Settings.ChannelPorts = ParseChannelPorts(Element->Text, static_cast<int>(Settings.Ports().size()))
                                    .value_or(TSettings{}.ChannelPorts);
        return;
    }
    const int Mask = TextToInt(Outputs.Child("SMFMask"), -1); // missing or not a number: -1
    // The older mask is used only when there is no <ChannelPorts>, and only when it fits in
    // sixteen bits.
    if (Mask >= 0 && Mask < 65536)
        Settings.ChannelPorts = ChannelPortsOfMask(static_cast<uint16_t>(Mask));
}

void ReadMidiSettings(const TXmlElement& Midi, TSettings& Settings)
{
    if (const TXmlElement* Inputs = Midi.Child("MIDIInputs"))
        for (const TXmlElement& Input : Inputs->Children)
            if (Input.Name == "MIDIInput" && !Input.Text.isEmpty() && !Settings.ActiveInputs.contains(Input.Text))
                Settings.ActiveInputs << Input.Text;
    const TXmlElement* Outputs = Midi.Child("MIDIOutputs");
    // Without <MIDIOutputs>, the ports, the matrix and SongPorts keep their defaults.
    if (Outputs == nullptr)
        return;
    const struct {
        const char* Name;
        QString& Port;
    } Ports[] = {{"PortAIndex", Settings.PortA}, {"PortBIndex", Settings.PortB}};
    for (const auto& Port : Ports)
        if (const TXmlElement* Element = Outputs->Child(Port.Name))
            Port.Port = Element->Text == NoDevice ? QString() : Element->Text;
    Settings.MorePorts = ReadMorePorts(*Outputs);
    ReadChannelPorts(*Outputs, Settings);
    if (const TXmlElement* SongPorts = Outputs->Child("SongPorts"))
        Settings.SongPorts = TextToBool(SongPorts->Text);
}

// A level in percent; a missing one keeps Level, a malformed one too, and is logged.
void ReadEffectLevel(const TXmlElement* Element, int& Level)
{
    if (Element == nullptr)
        return;
    // A non-number becomes -1, so it fails the range check and is logged along with the level
    // kept.
    const int Value = TextToInt(Element, -1);
    if (Value >= 0 && Value <= TSynthEffects::MaxLevel)
        Level = Value;
    else
        AddToLog("config.xml: <" + Element->Name + "> \"" + Element->Text + "\" nie jest poziomem 0-100; zostaje " + QString::number(Level) + ".");
}

// The reverb and chorus; a file leaves out those at their defaults.
void ReadEffectSettings(const TXmlElement& Midi, TSynthEffects& Effects)
{
    if (const TXmlElement* Reverb = Midi.Child("Reverb"))
        Effects.Reverb = TextToBool(Reverb->Text);
    ReadEffectLevel(Midi.Child("ReverbLevel"), Effects.ReverbLevel);
    if (const TXmlElement* Chorus = Midi.Child("Chorus"))
        Effects.Chorus = TextToBool(Chorus->Text);
    ReadEffectLevel(Midi.Child("ChorusLevel"), Effects.ChorusLevel);
}

void WriteEffectSettings(const TSynthEffects& Effects, TXmlElement& Midi)
{
    const TSynthEffects Defaults;
    // A switch is written as "-1" or "0", like the others in the file.
    if (Effects.Reverb != Defaults.Reverb)
        Midi.Add("Reverb", Effects.Reverb ? "-1" : "0");
    if (Effects.ReverbLevel != Defaults.ReverbLevel)
        Midi.Add("ReverbLevel", QString::number(Effects.ReverbLevel));
    if (Effects.Chorus != Defaults.Chorus)
        Midi.Add("Chorus", Effects.Chorus ? "-1" : "0");
    if (Effects.ChorusLevel != Defaults.ChorusLevel)
        Midi.Add("ChorusLevel", QString::number(Effects.ChorusLevel));
}

// The built-in synthesizer's options; files written before it existed have none.
void ReadSynthSettings(const TXmlElement& Midi, TSettings& Settings)
{
    if (const TXmlElement* SoundFont = Midi.Child("SoundFont"))
        Settings.SoundFont = SoundFont->Text;
    if (const TXmlElement* SendSysex = Midi.Child("SendSysex"))
        Settings.SendSysex = TextToBool(SendSysex->Text);
    // A missing or non-numeric volume becomes -1 and is left out, as is one above FullVolume.
    if (const int Volume = TextToInt(Midi.Child("Volume"), -1); Volume >= 0 && Volume <= TSettings::FullVolume)
        Settings.Volume = Volume;
    if (const TXmlElement* CountIn = Midi.Child("CountIn"))
        Settings.CountIn = TextToBool(CountIn->Text);
    ReadEffectSettings(Midi, Settings.Effects);
}

// The options of the playback itself; a file leaves out those at their defaults.
void ReadPlaybackSettings(const TXmlElement& Midi, TSettings& Settings)
{
    if (const TXmlElement* SongLoops = Midi.Child("SongLoops"))
        Settings.SongLoops = TextToBool(SongLoops->Text);
}

QString OutputName(const QString& Port) { return Port.isEmpty() ? QString(NoDevice) : Port; }

// Renames the settings file to config.xml.bad, replacing an older one.
bool SetAsideUnreadableFile()
{
    // ::rename takes the names in the file system's encoding and returns 0 on success.
    return ::rename(QFile::encodeName(SettingsFileName()).constData(), QFile::encodeName(UnreadableSettingsFileName()).constData()) == 0;
}

} // namespace

QString& SettingsFileName() { return SettingsPath(); }

QString UnreadableSettingsFileName() { return SettingsFileName() + ".bad"; }

void InitSettingsFileName()
{
    // The path is built from the application data folder and ProductName, and the .bad name
    // derives from it.
    SettingsPath() = GetAppDataFolder() + "/Marvessa/" + ProductName + "/config.xml";
}

TDeviceNames TDeviceNames::Listed()
{
    return {QtNames(MidiDevices().InputNames()), QtNames(MidiDevices().OutputNames())};
}

TSettings DefaultSettings()
{
    TSettings Settings;
    // Both folders start at the documents folder, and ReadWindowSettings keeps these when the
    // file's folders no longer exist.
    Settings.LastOpenFolder = Settings.LastSaveFolder = GetMyDocumentsFolder();
    return Settings;
}

TSettings FirstStartSettings(const TDeviceNames& Devices)
{
    TSettings Settings = DefaultSettings();
    // Both ports are set only when the built-in synth is among the listed outputs; otherwise they
    // keep the defaults' values.
    if (Devices.Outputs.contains(BuiltInSynthName))
        Settings.PortA = Settings.PortB = BuiltInSynthName;
    return Settings;
}

// This checks only whether the path exists, so a file that cannot be read still means no first
// start.
bool IsFirstStart() { return !QFileInfo::exists(SettingsFileName()); }

TSettings SettingsFromDocument(const TXmlDocument& Document, const TSettings& Defaults)
{
    TSettings Settings = Defaults;
    // SettingsDocument puts ProductName among the comments, so that comment marks a file written
    // here.
    if (!Document.Comments.contains(ProductName) || Document.Root.Name != "Settings")
        return Settings; // not our file: ignored as a whole
    if (const TXmlElement* Window = Document.Root.Child("WindowSettings"))
        ReadWindowSettings(*Window, Settings);
    // Three readers share one element, each taking its own children.
    if (const TXmlElement* Midi = Document.Root.Child("MIDISettings")) {
        ReadMidiSettings(*Midi, Settings);
        ReadSynthSettings(*Midi, Settings);
        ReadPlaybackSettings(*Midi, Settings);
    }
    return Settings;
}

TXmlDocument SettingsDocument(const TSettings& Settings)
{
    TXmlDocument Document;
    Document.Comments = {"Do not remove comment lines! Nie usuwaj komentarzy", ProductName,
        QString("Version: ") + ProductVersion, QString("E-mail: ") + ContactAddress};
    Document.Root.Name = "Settings";
    TXmlElement& Window = Document.Root.Add("WindowSettings");
    Window.Add("MainWindowLeft", QString::number(Settings.MainWindow.Left));
    Window.Add("MainWindowTop", QString::number(Settings.MainWindow.Top));
    Window.Add("MainWindowWidth", QString::number(Settings.MainWindow.Width));
    Window.Add("MainWindowHeight", QString::number(Settings.MainWindow.Height));
    Window.Add("MainWindowMaximized", Settings.MainWindow.Maximized ? "-1" : "0");
    Window.Add("LastOpenFolder", Settings.LastOpenFolder);
    Window.Add("LastSaveFolder", Settings.LastSaveFolder);
    Window.Add("Auto", Settings.Auto ? "-1" : "0");
    Window.Add("Random", Settings.Random ? "-1" : "0");
    Window.Add("Repeat", Settings.Repeat ? "-1" : "0");
    if (Settings.SongGapSeconds != 0) // left out at its default, as files before it have it
        Window.Add("SongGap", QString::number(Settings.SongGapSeconds));
    TXmlElement& Midi = Document.Root.Add("MIDISettings");
    TXmlElement& Inputs = Midi.Add("MIDIInputs");
    for (const QString& Input : Settings.ActiveInputs)
        Inputs.Add("MIDIInput", Input);
    TXmlElement& Outputs = Midi.Add("MIDIOutputs");
    Outputs.Add("PortAIndex", OutputName(Settings.PortA));
    Outputs.Add("PortBIndex", OutputName(Settings.PortB));
    // At most MaxOutputPorts ports are written, and the matrix is cut to the ports actually
    // written, so no channel names a port the file lacks.
    const QStringList Ports = Settings.Ports().mid(0, MaxOutputPorts);
    const TChannelPorts Matrix = LimitedToPorts(Settings.ChannelPorts, static_cast<int>(Ports.size()));
    // SMFMask is always written, for readers that know only port A's channels. Ports from C on
    // follow one after another with no gap, as ReadMorePorts needs.
    Outputs.Add("SMFMask", QString::number(PortAChannels(Matrix)));
    for (qsizetype Port = 2; Port < Ports.size(); ++Port)
        Outputs.Add(PortElementName(static_cast<int>(Port)), OutputName(Ports[Port]));
    // The matrix is spelled out only when a mask cannot express it: with more than two ports, or
    // with a matrix that IsChannelMask rejects.
    if (Ports.size() > 2 || !IsChannelMask(Matrix))
        Outputs.Add("ChannelPorts", ChannelPortsText(Matrix));
    if (!Settings.SongPorts)
        Outputs.Add("SongPorts", "0");
    Midi.Add("SoundFont", Settings.SoundFont);
    Midi.Add("SendSysex", Settings.SendSysex ? "-1" : "0");
    if (Settings.Volume != TSettings::FullVolume) // left out at full volume, as files before it have it
        Midi.Add("Volume", QString::number(Settings.Volume));
    if (!Settings.SongLoops)
        Midi.Add("SongLoops", "0");
    if (Settings.CountIn)
        Midi.Add("CountIn", "-1");
    WriteEffectSettings(Settings.Effects, Midi);
    return Document;
}

TSettings LoadSettingsFile(const TSettings& Defaults)
{
    // A missing file is no error, and the defaults come back as they are.
    if (!QFileInfo::exists(SettingsFileName()))
        return Defaults;
    // Opening a FIFO would hold the start until something wrote to it.
    if (!QFileInfo(SettingsFileName()).isFile())
        throw Exception("To nie jest zwykły plik.");
    QFile File(SettingsFileName());
    if (!File.open(QIODevice::ReadOnly))
        throw Exception(File.errorString().toStdString());
    // The size is checked before readAll, so an oversized file is never read into memory.
    if (File.size() > MaxSettingsFileBytes)
        throw Exception(QString("Plik ma %1 bajtów, więcej niż mieści plik ustawień.").arg(File.size()).toStdString());
    // Anything thrown while parsing the document reaches ReadSettingsFile just like the errors
    // above.
    return SettingsFromDocument(ReadXmlDocument(File.readAll()), Defaults);
}

TSettingsRead ReadSettingsFile(const TSettings& Defaults)
{
    try {
        return {LoadSettingsFile(Defaults)};
    } catch (const std::exception& Error) {
        QStringList Lines = {SettingsReadFailure, QString::fromUtf8(Error.what())};
        // An unreadable file is kept, so that the close, which writes the settings
        // in effect, does not destroy what the user may still mend. Only a regular
        // file is moved: anything else stays where the user put it.
        const bool IsFile = QFileInfo(SettingsFileName()).isFile();
        const QString Aside = QFileInfo(UnreadableSettingsFileName()).fileName();
        // A rename is tried only for a regular file.
        const bool SetAside = IsFile && SetAsideUnreadableFile();
        if (SetAside)
            Lines << QString("Plik zachowano jako %1.").arg(Aside);
        else if (IsFile)
            Lines << QString("Nie udało się zachować pliku jako %1: zostaje bez zmian, a ustawienia nie zostaną zapisane.").arg(Aside);
        MsgBox(Lines, "odczyt ustawień", mbIconError);
        // The defaults come back after every failure; the second value is false only when a
        // regular file could not be moved and still stands at the path.
        return {Defaults, SetAside || !IsFile};
    }
}

bool WriteSettingsFile(const TSettings& Settings, TErrorReport Report)
{
    try {
        // The whole document is serialized before the folder or file is touched, so an error here
        // leaves the old file as it was.
        const QByteArray Bytes = WriteXmlDocument(SettingsDocument(Settings));
        const QString Folder = QFileInfo(SettingsFileName()).path();
        if (!QDir().mkpath(Folder))
            throw Exception(("Nie można utworzyć pliku w folderze:\r\n" + Folder).toStdString());
        SaveFileAtomically(QFile::encodeName(SettingsFileName()).toStdString(), Bytes.toStdString());
        return true;
    } catch (const std::exception& Error) {
        const QStringList Lines = {"Podczas zapisu ustawień wystąpił błąd:", QString::fromUtf8(Error.what())};
        // With Box the user sees a message box; otherwise the same lines go to the log and to
        // stderr.
        if (Report == TErrorReport::Box) {
            MsgBox(Lines, "Zapis ustawień", mbIconError);
        } else {
            AddToLog(Lines.join("\r\n"));
            std::fprintf(stderr, "%s\n", Lines.join(' ').toLocal8Bit().constData());
        }
        return false;
    }
}
