/*
 * Restores and reports a window's outer rectangle, working around frame margins that stay unknown
 * until the window manager frames the window. Apply runs before the window is shown,
 * RestoreOnScreen at its first show and GeometryChanged on every move or resize. The three share
 * FRestoredOuter, FAwaitingFrame and FRestoreMaximized. Once the frame is known, at once or on a
 * later geometry change, the outer rectangle is applied again minus the margins and maximizing is
 * queued. A timer maximizes anyway if no frame comes.
 */
#include "windows/WindowPlacer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdint>

TWindowPlacer::TWindowPlacer(QWidget& Window) : QObject(&Window), FWindow(Window) {}

// The outer rectangle is known only once the window is shown, so the inner size follows then.
void TWindowPlacer::Apply(const TWindowPlacement& Stored)
{
    const auto [L, T, W, H, Maximized] = Stored;
    const QRect WorkArea = QGuiApplication::primaryScreen()->availableGeometry();
    QRect Outer = FWindow.frameGeometry();
    // In 64 bits: a stored size near the integer limit must not wrap round into range.
    const bool UseHorizontal = W >= MinimumWidth && L >= WorkArea.left() && int64_t{L} + W <= WorkArea.width();
    const bool UseVertical = H > MinimumHeight && T >= WorkArea.top() && int64_t{T} + H <= WorkArea.height();
    if (UseHorizontal)
        Outer.setRect(L, Outer.top(), W, Outer.height());
    if (UseVertical)
        Outer.setRect(Outer.left(), T, Outer.width(), H);
    FWindow.move(Outer.topLeft());
    FWindow.resize(Outer.size());
    // Null when neither direction fit, so ApplyRestored later leaves the window's own geometry
    // alone.
    FRestoredOuter = UseHorizontal || UseVertical ? Outer : QRect();
    FRestoreMaximized = Maximized;
}

void TWindowPlacer::RestoreOnScreen()
{
    // Measured before ApplyRestored; all-zero margins mean the window manager has not framed the
    // window yet.
    const bool FrameKnown = !FrameMargins().isNull();
    ApplyRestored();
    if (FrameKnown) {
        // Cleared so that a later GeometryChanged cannot apply the stored rectangle a second time.
        FRestoredOuter = QRect();
        MaximizeIfRestored();
        return;
    }
    FAwaitingFrame = true;
    // FAwaitingFrame stays set after the timer fires, so a frame arriving later still applies the
    // rectangle; ApplyRestored skips that while the window is maximized.
    QTimer::singleShot(FrameWaitMs, this, &TWindowPlacer::MaximizeIfRestored);
}

void TWindowPlacer::GeometryChanged()
{
    if (FAwaitingFrame && !FrameMargins().isNull())
        FrameArrived();
}

void TWindowPlacer::ApplyRestored()
{
    if (!FRestoredOuter.isNull() && !FWindow.isMaximized())
        FWindow.setGeometry(FRestoredOuter.marginsRemoved(FrameMargins()));
}

void TWindowPlacer::FrameArrived()
{
    FAwaitingFrame = false;
    ApplyRestored();
    FRestoredOuter = QRect();
    MaximizeIfRestored();
}

void TWindowPlacer::MaximizeIfRestored()
{
    if (FRestoreMaximized) // after the normal rectangle, so that it is the one kept
        QMetaObject::invokeMethod(this, [this] { FWindow.setWindowState(FWindow.windowState() | Qt::WindowMaximized); }, Qt::QueuedConnection);
    // Cleared at once, so the timer and a later frame cannot queue a second maximize.
    FRestoreMaximized = false;
}

QMargins TWindowPlacer::FrameMargins() const
{
    const QRect Outer = FWindow.frameGeometry();
    const QRect Inner = FWindow.geometry();
    // The distance from each inner edge to the matching outer edge; all zero until the window is
    // framed.
    return {Inner.left() - Outer.left(), Inner.top() - Outer.top(), Outer.right() - Inner.right(), Outer.bottom() - Inner.bottom()};
}

TWindowPlacement TWindowPlacer::Placement() const
{
    const bool Maximized = FWindow.isMaximized();
    // While maximized, normalGeometry gives the size to restore to; the frame is added back so the
    // value matches the outer rectangle Apply expects.
    const QRect Outer = (Maximized ? FWindow.normalGeometry() : FWindow.geometry()).marginsAdded(FrameMargins());
    return {Outer.left(), Outer.top(), Outer.width(), Outer.height(), Maximized};
}
