// Drives the settings window the way a user opens it: from the main window, as
// a modal window whose own event loop runs what the test does meanwhile.
#pragma once

#include "windows/uMain.h"
#include "windows/uSetup.h"

#include <QTimer>

#include <functional>

// Opens the settings window, runs Inside while it shows, and leaves it with Anuluj.
inline void WhileSettingsOpen(TfrmMain& Window, const std::function<void()>& Inside)
{
    QTimer::singleShot(0, &Window, [&Window, Inside] {
        Inside();
        if (Window.frmSetup()->isVisible())
            Window.frmSetup()->reject();
    });
    Window.acSetupExecute();
}
