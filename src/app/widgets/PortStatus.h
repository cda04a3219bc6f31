// The line under the transport that tells of each port whose chosen device does
// not work, "Port A: Syntezator wbudowany — brak wyjścia audio", with what to do
// in its tooltip; ports failing alike on one device share a line, "Porty A, B i
// E: ...", and the ports waiting for a stopped JACK server share one line,
// "Serwer JACK zatrzymany — porty A i B czekają na jego powrót". It is hidden while
// every chosen device is open; a port left on "(Brak)" is no fault. A song that
// starts where no channel reaches an open device makes it flash, and shows it,
// saying so, when no port is at fault. Each told fault keeps to one line; the
// tooltip has it whole, with what to do.
#pragma once

#include "playback/PlayerError.h"

#include <QFrame>

class QLabel;
class TElidedLabel;
class QTimer;
class TPlayer;

class TPortStatus : public QFrame {
    Q_OBJECT
public:
    // Follows the ports of Player.
    TPortStatus(const TPlayer& Player, QWidget* Parent);

    void ShowPorts(const TPortStates& States);
    // The song plays, and nothing can be heard.
    void FlashSilentSong();

    QString Text() const;
    bool Flashing() const;

    static constexpr int FlashCount = 8; // turns on and off, ending as it began
    static constexpr int FlashMs = 300;

private:
    void Flash();

    QLabel* FIcon;
    TElidedLabel* FText;
    QTimer* FFlashTimer;
    int FFlashesLeft = 0;
};
