// The program: the main window with its message loop. SIGTERM and SIGINT close
// it as the user would, so playback stops, devices are released and the
// settings and the playlist are written. One runs per user: a later start hands
// its files to it and ends. A command on the command line (--help, --version,
// --list-devices, --headless, --render) runs instead, without a window or a display.
#include "cli/CommandLine.h"
#include "cli/DeviceList.h"
#include "cli/HeadlessCommand.h"
#include "cli/RenderCommand.h"
#include "desktop/AppStart.h"
#include "desktop/CloseSignals.h"
#include "playlist/LastPlayList.h"
#include "playlist/PlayListLoader.h"
#include "desktop/MprisLink.h"
#include "desktop/SingleInstance.h"
#include "support/SystemPaths.h"
#include "support/TeskUtils.h"
#include "platform/DeviceLog.h"
#include "platform/MidiDevices.h"
#include "playback/Engine.h"
#include "settings/SettingsSession.h"
#include "windows/uMain.h"

#include <QApplication>
#include <QFile>

#include <cstdio>

namespace {

// The device layer reports from any thread; the log belongs to the main thread.
void LogDeviceMessagesOnMainThread()
{
    SetDeviceLogSink([](const std::string& Line) {
        QMetaObject::invokeMethod(qApp, [Text = QString::fromStdString(Line)] { AddToLog(Text); }, Qt::QueuedConnection);
    });
}

// The playlist is kept when the window closes, and comes back at a start that names no files.
void KeepPlayList(TfrmMain& Window, const QStringList& Files)
{
    QObject::connect(&Window, &TfrmMain::Closing, &Window,
        [&Window] { KeepLastPlayList(Window.PlayList(), Window.Transport().SelectedRow()); });
    if (Files.isEmpty())
        Window.PlayListLoader().OpenKeptPlayList(KeptPlayListToOpen());
}

void ApplyTheme(QApplication& Application)
{
    QFile Theme(":/theme.qss");
    if (Theme.open(QIODevice::ReadOnly))
        Application.setStyleSheet(QString::fromUtf8(Theme.readAll()));
}

void Print(std::FILE* Stream, const QString& Text)
{
    std::fputs(Text.toLocal8Bit().constData(), Stream);
}

// A command line that cannot be run says why in one line.
int Reject(const QString& Error)
{
    Print(stderr, Error + "\n");
    return UsageExitStatus;
}

// The commands that need no window.
int RunCommand(const TCommandLine& Line, int& Argc, char** Argv)
{
    switch (Line.Kind) {
    case TCommandKind::Help: Print(stdout, HelpText()); return 0;
    case TCommandKind::Version: Print(stdout, VersionText()); return 0;
    case TCommandKind::ListDevices: return RunListDevices();
    case TCommandKind::Headless: return RunHeadless(Line.Headless, Argc, Argv);
    case TCommandKind::Render: return RunRenderCommand(Line.RenderArguments);
    case TCommandKind::Invalid: return Reject(Line.Error);
    case TCommandKind::Window: break;
    }
    return 0;
}

int RunWindow(int& Argc, char** Argv)
{
    QApplication Application(Argc, Argv);
    TCloseSignals Signals;
    SetUpApplication(Application);
    // What Qt left of them, as the system's bytes, checked before Qt took its own.
    const QStringList Files = ParseCommandLine(PathsFromSystem(Argc - 1, Argv + 1)).Files;
    TSingleInstance Instance;
    if (Instance.Start(Files) == TSingleInstance::TRole::HandedOver)
        return 0;
    InitLogFile();
    LogDeviceMessagesOnMainThread();
    InitSettingsFileName();
    ApplyTheme(Application);
    int Result = 0;
    {
        TEngine Engine;
        TfrmMain Window(Engine); // may show the read-error box of the settings
        if (Signals.Received()) {
            Window.CloseBySignal();
        } else {
            Signals.OnFirstSignal = [&Window] { Window.CloseBySignal(); };
            QObject::connect(&Instance, &TSingleInstance::FilesArrived, &Window, &TfrmMain::TakeHandedOverFiles);
            Window.CommandLineFiles = Files + Instance.TakeWaitingFiles(); // handed over during the settings' read box
            KeepPlayList(Window, Files);
            TMprisLink::Attach(Window);
            Window.show();
            if (Window.Player() != nullptr) // a signal may close it under a box of its first show
                Result = Application.exec();
        }
        // Settings lost at a close no one watches must not pass unnoticed.
        if (Signals.Received() && !Window.Session().Saved())
            Result = 1;
    }
    ShutdownMidiDevices();
    SetDeviceLogSink({}); // the application it posts to ends here
    return Result;
}

} // namespace

int main(int argc, char** argv)
{
    Q_INIT_RESOURCE(resources); // pictures and theme, linked in from a static library
    const TCommandLine Line = ParseCommandLine(PathsFromSystem(argc - 1, argv + 1));
    return Line.Kind == TCommandKind::Window ? RunWindow(argc, argv) : RunCommand(Line, argc, argv);
}
