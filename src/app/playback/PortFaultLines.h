// The ports whose chosen device does not work, told in lines: "Port A:
// Syntezator wbudowany — brak wyjścia audio", with what to do in the line's tip.
// The window's port status shows them, the player without a window prints them.
#pragma once

#include "playback/PlayerError.h"

#include <QList>
#include <QString>

struct TPortFaultLine {
    QString Text;
    QString Tip; // the line, then what to do and the technical reason
};

// The ports waiting for the JACK server first, in one line; then a line for each
// failure of its own, naming every port that fails alike on one device, in the
// order of their first ports. None while every chosen device is open.
QList<TPortFaultLine> PortFaultLines(const TPortStates& States);
