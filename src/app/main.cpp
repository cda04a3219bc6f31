// The program: the main window with its message loop. SIGTERM and SIGINT close
// it as the user would, so playback stops, devices are released and the
// settings and the playlist are written. One runs per user: a later start hands
// its files to it and ends.
#include "desktop/AppStart.h"
#include "playlist/LastPlayList.h"
#include "playlist/PlayListLoader.h"
#include "desktop/MprisLink.h"
#include "desktop/SingleInstance.h"
#include "support/SystemPaths.h"
#include "support/TeskUtils.h"
#include "platform/DeviceLog.h"
#include "platform/MidiDevices.h"
#include "windows/uMain.h"
#include "windows/uSetup.h"

#include <QApplication>
#include <QFile>
#include <QSocketNotifier>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int SignalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char Byte = 1;
    [[maybe_unused]] const ssize_t Written = ::write(SignalPipe[1], &Byte, 1);
}

// SIGTERM and SIGINT as events of the loop, installed before anything can show
// a box. The first ends the modal box or window in the way and runs
// OnFirstSignal; a second one, should the close hang, ends the program as the
// system would.
class TCloseSignals {
public:
    std::function<void()> OnFirstSignal;
    bool Received() const { return FReceived; }

    TCloseSignals()
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalPipe) != 0)
            return;
        FNotifier = std::make_unique<QSocketNotifier>(SignalPipe[0], QSocketNotifier::Read);
        QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { Receive(); });
        struct sigaction Action {};
        Action.sa_handler = OnSignal;
        ::sigemptyset(&Action.sa_mask);
        Action.sa_flags = SA_RESTART | SA_RESETHAND;
        ::sigaction(SIGTERM, &Action, nullptr);
        ::sigaction(SIGINT, &Action, nullptr);
    }

private:
    void Receive()
    {
        char Byte;
        [[maybe_unused]] const ssize_t Read = ::read(SignalPipe[0], &Byte, 1);
        FNotifier->setEnabled(false);
        FReceived = true;
        if (QWidget* Modal = QApplication::activeModalWidget())
            Modal->close();
        if (OnFirstSignal)
            OnFirstSignal();
    }

    std::unique_ptr<QSocketNotifier> FNotifier;
    bool FReceived = false;
};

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
        Window.PlayListLoader().OpenKeptPlayList(KeptPlayListToOpen());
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
    TCloseSignals Signals;
    SetUpApplication(Application);
    const QStringList Files = PathsFromSystem(argc - 1, argv + 1); // what Qt left of them, as the system's bytes
    TSingleInstance Instance;
    if (Instance.Start(Files) == TSingleInstance::TRole::HandedOver)
        return 0;
    LoadLogList();
    LogDeviceMessagesOnMainThread();
    InitSettingsFileName();
    ApplyTheme(Application);
    int Result = 0;
    {
        TfrmMain Window; // may show the read-error box of the settings
        if (Signals.Received()) {
            Window.CloseBySignal();
        } else {
            Signals.OnFirstSignal = [&Window] { Window.CloseBySignal(); };
            QObject::connect(&Instance, &TSingleInstance::FilesArrived, &Window, &TfrmMain::TakeHandedOverFiles);
            Window.CommandLineFiles = Files + Instance.TakeWaitingFiles(); // handed over during the settings' read box
            KeepPlayList(Window, Files);
            TMprisLink::Attach(Window);
            Window.show();
            Result = Application.exec();
        }
        // Settings lost at a close no one watches must not pass unnoticed.
        if (Signals.Received() && !Window.SettingsSaved())
            Result = 1;
    }
    if (SaveLog)
        SaveLogList();
    ShutdownMidiDevices();
    SetDeviceLogSink({}); // the application it posts to ends here
    return Result;
}
