// The controller's failures as values: the controller says what went wrong,
// and the window or the transport that asked decides whether the user sees a
// box or only the log gets a line.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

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

// The error box, one for each failure in turn.
void ShowPlayerError(const TPlayerError& Error);
void ShowPlayerErrors(const TPlayerErrors& Errors);
// The failure's lines in the log only.
void LogPlayerError(const TPlayerError& Error);
