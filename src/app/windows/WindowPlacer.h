// Puts a top-level window where the settings stored it and tells where it is to
// be stored. The stored rectangle is the outer one, frame included, used where it
// fits the work area. A window manager frames the window only after it is shown:
// until the frame is known the rectangle is applied as if there were none, and
// once the window moves or resizes with its frame it is applied again without it,
// so that the frame is never added to the stored size. Maximizing waits for the
// frame, or for a moment when no frame comes.
#pragma once

#include "settings/Settings.h"

#include <QMargins>
#include <QObject>
#include <QRect>

class QWidget;

class TWindowPlacer : public QObject {
public:
    // The smallest rectangle taken back from the settings. The window itself may
    // need more height when its panels show, and then it grows.
    static constexpr int MinimumWidth = 350;
    static constexpr int MinimumHeight = 335;
    // How long a shown window waits for the window manager's frame.
    static constexpr int FrameWaitMs = 500;

    // Places Window, which owns the placer.
    explicit TWindowPlacer(QWidget& Window);

    // Before the window is shown: the stored rectangle where it fits the work area.
    void Apply(const TWindowPlacement& Stored);
    // The window's first show.
    void RestoreOnScreen();
    // The window moved or resized (its moveEvent and resizeEvent).
    void GeometryChanged();
    // The normal rectangle with its frame, also while maximized.
    TWindowPlacement Placement() const;

private:
    void ApplyRestored();
    void FrameArrived();
    void MaximizeIfRestored();
    QMargins FrameMargins() const;

    QWidget& FWindow;
    QRect FRestoredOuter; // the stored outer rectangle, applied once the frame is known; null if none
    bool FRestoreMaximized = false;
    bool FAwaitingFrame = false; // shown with FRestoredOuter, the window manager's frame not yet known
};
