#include "desktop/CloseSignals.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <utility>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler only writes a byte; the loop reads it.
int SignalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char Byte = 1;
    [[maybe_unused]] const ssize_t Written = ::write(SignalPipe[1], &Byte, 1);
}

} // namespace

TCloseSignals::TCloseSignals()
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

// Signals from here on end the program as the system would.
TCloseSignals::~TCloseSignals()
{
    if (FNotifier == nullptr)
        return;
    for (const int Signal : {SIGTERM, SIGINT}) {
        struct sigaction Current {};
        if (::sigaction(Signal, nullptr, &Current) == 0 && Current.sa_handler == OnSignal)
            ::signal(Signal, SIG_DFL);
    }
    FNotifier.reset();
    for (int& End : SignalPipe)
        ::close(std::exchange(End, -1));
}

void TCloseSignals::Receive()
{
    char Byte;
    [[maybe_unused]] const ssize_t Read = ::read(SignalPipe[0], &Byte, 1);
    FNotifier->setEnabled(false);
    FReceived = true;
    // Without widgets (the player without a window) no modal window can be in the way.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
        if (QWidget* Modal = QApplication::activeModalWidget())
            Modal->close();
    if (OnFirstSignal)
        OnFirstSignal();
}
