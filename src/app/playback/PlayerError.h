// The controller's failures as values: the controller says what went wrong,
// and the window or the transport that asked decides whether the user sees a
// box or only the log gets a line.
#pragma once

#include "platform/SynthOutput.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One failure as the user is told of it: the first line says what failed, the
// lines after it why; Caption is the title of its box.
struct TPlayerError {
    QStringList Lines;
    QString Caption;
};

// The failures of one operation, in the order they are told.
using TPlayerErrors = QList<TPlayerError>;

// What opening a song did: loaded it, or not; a file that exists but cannot be
// loaded says why (a file that is not there fails without a word).
struct TOpenResult {
    bool Loaded = false;
    std::optional<TPlayerError> Error;

    explicit operator bool() const { return Loaded; }
};

// Why a port has no device open though one is chosen, as the user is told: in a
// few words for the port status, and in full (what to do, then the technical
// reason) for its tooltip.
struct TPortFault {
    QString Short;
    QStringList Details;
    bool WaitsForServer = false; // the JACK server has stopped; the port waits for it
};

// A port as the controller reports it: the device chosen for it, whether that
// device is open, and why not.
struct TPortState {
    QString Device; // empty: none chosen ("(Brak)")
    bool Open = false;
    TPortFault Fault; // empty while the device is open or none is chosen

    // A device is chosen, and it is not open.
    bool Faulty() const { return !Device.isEmpty() && !Open; }
};

// Each port in use: Port A, Port B, then Port C and on.
using TPortStates = std::vector<TPortState>;

// An open of the built-in synthesizer that failed, as the engine tells it: the
// kind of failure, the sound font tried and the technical reason.
struct TSynthOpenFailure {
    TSynthFailure Kind;
    QString SoundFont;
    QString Technical;

    // The engine's last open.
    static TSynthOpenFailure Last();
};

// The box says in Polish what failed and what to do, the technical reason last.
TPlayerError SynthFailure(const TSynthOpenFailure& Failure);
// The port's fault: a few words, and the box's lines as its details.
TPortFault SynthFault(const TSynthOpenFailure& Failure);
// The built-in synthesizer waits for its sound font to load.
TPortFault SoundFontLoading(const QString& SoundFont);
// A chosen device that the system does not list now.
TPortFault MissingDeviceFault();
// A listed device that did not open.
TPortFault DeviceFault(const QString& Technical);
// An open device that has gone away; the port waits for it to come back.
TPortFault DeviceGoneFault();
// The JACK server of an open device has stopped; the port waits for it to come back.
TPortFault ServerGoneFault();

// The error box, one for each failure in turn.
void ShowPlayerError(const TPlayerError& Error);
void ShowPlayerErrors(const TPlayerErrors& Errors);
// The failure's lines in the log only.
void LogPlayerError(const TPlayerError& Error);
