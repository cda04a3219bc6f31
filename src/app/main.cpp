// The program: the main window with its message loop. SIGTERM and SIGINT close
// it as the user would, so playback stops, devices are released and the
// settings and the playlist are written. One runs per user: a later start hands
// its files to it and ends.
#include "AppStart.h"
#include "LastPlayList.h"
#include "MprisLink.h"
#include "SingleInstance.h"
#include "TeskUtils.h"
#include "platform/DeviceLog.h"
#include "platform/MidiDevices.h"
#include "uMain.h"
#include "uSetup.h"

#include <QApplication>
#include <QFile>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int SignalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char Byte = 1;
    [[maybe_unused]] const ssize_t Written = ::write(SignalPipe[1], &Byte, 1);
}

// Closing signals become a close of the main window on the event loop.
void CloseOnSignals(TfrmMain& Window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalPipe) != 0)
        return;
    auto* Notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, &Window);
    QObject::connect(Notifier, &QSocketNotifier::activated, &Window, [&Window, Notifier] {
        char Byte;
        [[maybe_unused]] const ssize_t Read = ::read(SignalPipe[0], &Byte, 1);
        Notifier->setEnabled(false);
        Window.close();
    });
    struct sigaction Action {};
    Action.sa_handler = OnSignal;
    ::sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &Action, nullptr);
    ::sigaction(SIGINT, &Action, nullptr);
}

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
    QObject::connect(&Window, &TfrmMain::Closing, &Window, [&Window] { KeepLastPlayList(Window.PlayList()); });
    if (Files.isEmpty())
        Window.OpenKeptPlayList(KeptPlayListToOpen());
}

void ApplyTheme(QApplication& Application)
{
    QFile Theme(":/theme.qss");
    if (Theme.open(QIODevice::ReadOnly))
        Application.setStyleSheet(QString::fromUtf8(Theme.readAll()));
}

} // namespace

int main(int argc, char** argv)
{
    Q_INIT_RESOURCE(resources); // pictures and theme, linked in from a static library
    QApplication Application(argc, argv);
    SetUpApplication(Application);
    const QStringList Files = Application.arguments().mid(1);
    TSingleInstance Instance;
    if (Instance.Start(Files) == TSingleInstance::TRole::HandedOver)
        return 0;
    LoadLogList();
    LogDeviceMessagesOnMainThread();
    InitSettingsFileName();
    ApplyTheme(Application);
    int Result;
    {
        TfrmMain Window;
        CloseOnSignals(Window);
        QObject::connect(&Instance, &TSingleInstance::FilesArrived, &Window, &TfrmMain::TakeHandedOverFiles);
        KeepPlayList(Window, Files);
        TMprisLink::Attach(Window);
        Window.show();
        Result = Application.exec();
    }
    if (SaveLog)
        SaveLogList();
    ShutdownMidiDevices();
    SetDeviceLogSink({}); // the application it posts to ends here
    return Result;
}
