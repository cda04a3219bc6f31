#include "cli/HeadlessCommand.h"

#include "cli/Console.h"
#include "cli/HeadlessPlayer.h"
#include "desktop/CloseSignals.h"
#include "platform/DeviceLog.h"
#include "platform/MidiDevices.h"
#include "playback/Engine.h"
#include "playlist/PlayListModel.h"
#include "settings/SettingsSession.h"
#include "support/SystemPaths.h"
#include "support/TeskUtils.h"

#include <QCoreApplication>

namespace {

QString Quoted(const QString& Word) { return "„" + Word + "”"; }

// What is wrong with the first file that cannot be played: missing, or neither a song nor a playlist.
QString FileProblem(const QStringList& Files)
{
    for (const QString& File : Files) {
        if (!IsRegularFile(File))
            return "bivoxa: nie ma pliku " + Quoted(File);
        if (!IsSongFile(File) && !IsPlayListFile(File))
            return "bivoxa: " + Quoted(File) + " nie jest utworem MIDI (.mid, .midi, .kar, .rmi) ani listą odtwarzania (.dpp)";
    }
    return {};
}

// The first device named on the command line that the system does not list.
QString UnlistedDevice(const THeadlessOptions& Options, const TDeviceNames& Devices)
{
    const QString Hint = " (listę podaje bivoxa --list-devices)";
    for (const std::optional<QString>& Port : {Options.PortA, Options.PortB})
        if (Port && !Port->isEmpty() && !Devices.Outputs.contains(*Port))
            return "bivoxa: nie ma urządzenia wyjściowego " + Quoted(*Port) + Hint;
    for (const QString& Input : Options.Inputs)
        if (!Devices.Inputs.contains(Input))
            return "bivoxa: nie ma wejścia MIDI " + Quoted(Input) + Hint;
    return {};
}

// config.xml's settings with the command line's devices and mask in their place.
TSettings WithOptions(TSettings Settings, const THeadlessOptions& Options)
{
    if (Options.PortA)
        Settings.PortA = *Options.PortA;
    if (Options.PortB)
        Settings.PortB = *Options.PortB;
    if (Options.Mask)
        Settings.ChannelPorts = ChannelPortsOfMask(*Options.Mask);
    if (!Options.Inputs.isEmpty())
        Settings.ActiveInputs = Options.Inputs;
    return Settings;
}

// Boxes have no one to click them here: their text goes to standard error, and the log has it.
void TellOn(TConsole& Console)
{
    SetMsgBoxPresenter([&Console](const QString& Text, const QString&, int) {
        Console.Message("bivoxa: " + Text);
        return 1;
    });
    SetDeviceLogSink([&Console](const std::string& Line) {
        QMetaObject::invokeMethod(QCoreApplication::instance(),
            [&Console, Text = QString::fromStdString(Line)] {
                AddToLog(Text);
                Console.Message("bivoxa: " + Text);
            },
            Qt::QueuedConnection);
    });
}

// The settings session is made and applied; returns the exit status.
int Play(const THeadlessOptions& Options, TConsole& Console, TCloseSignals& Signals)
{
    TSettingsSession Session(TSettingsUse::ReadOnly);
    if (!Session.ReadError().isEmpty())
        Console.Message("bivoxa: " + Session.ReadError() + " Ustawienia są domyślne.");
    if (const QString Unlisted = UnlistedDevice(Options, Session.Devices()); !Unlisted.isEmpty()) {
        Console.Message(Unlisted);
        return UsageExitStatus;
    }
    Session.SetInEffect(WithOptions(Session.Stored(), Options));
    TEngine Engine;
    THeadlessPlayer Player(Engine, Console);
    if (!Options.Files.isEmpty() && Player.Add(Options.Files) == 0) {
        Console.Message("bivoxa: podane listy odtwarzania nie zawierają żadnego istniejącego utworu");
        return UsageExitStatus;
    }
    Signals.OnFirstSignal = [&Player] { Player.Finish(0); };
    Player.Start(Session); // a signal is read by the event loop, which Finish then ends
    const int Status = QCoreApplication::exec();
    Signals.OnFirstSignal = nullptr;
    return Status;
}

} // namespace

int RunHeadless(const THeadlessOptions& Options, int& Argc, char** Argv)
{
    QCoreApplication Application(Argc, Argv);
    TCloseSignals Signals;
    Application.setApplicationName("Bivoxa");
    TConsole Console;
    if (const QString Problem = FileProblem(Options.Files); !Problem.isEmpty()) {
        Console.Message(Problem);
        return UsageExitStatus;
    }
    InitLogFile();
    InitSettingsFileName();
    TellOn(Console);
    const int Status = Play(Options, Console, Signals);
    ShutdownMidiDevices();
    SetDeviceLogSink({}); // the application it posts to ends here
    SetMsgBoxPresenter({});
    return Status;
}
