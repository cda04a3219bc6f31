// SIGTERM and SIGINT as events of the loop, installed before anything can show a
// box. The first one ends the modal box or window in the way and runs
// OnFirstSignal; a second one, should the close hang, ends the program as the
// system would.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

class TCloseSignals {
public:
    TCloseSignals();
    // The handlers give way to the system's again.
    ~TCloseSignals();
    TCloseSignals(const TCloseSignals&) = delete;
    TCloseSignals& operator=(const TCloseSignals&) = delete;

    std::function<void()> OnFirstSignal;
    bool Received() const { return FReceived; }

private:
    void Receive();

    std::unique_ptr<QSocketNotifier> FNotifier;
    bool FReceived = false;
};
