// The panel above the transport: the song's tempo and transposition with the
// lock that keeps them for the next song, the channel lights and the panic
// button (Ctrl+P).
#pragma once

#include <QWidget>

class QAction;
class QCheckBox;
class QSpinBox;
class QToolButton;
class TChannelLights;
class TPlayer;

class TPlayControls : public QWidget {
public:
    TPlayControls(TPlayer& Player, QWidget* Parent);

    QSpinBox* edTempo;
    QSpinBox* edTranspose;
    QCheckBox* chkLock;
    TChannelLights* pnlLights;
    QToolButton* btnPanic;
    QAction* acPanic;

private:
    void BuildAdjustments();
    void BuildPanic();
    // The spin boxes follow the controller, also when a new song resets it.
    void ShowAdjustments();

    TPlayer& FPlayer;
};
