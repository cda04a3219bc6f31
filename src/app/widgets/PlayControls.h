// The panel above the transport: the song's tempo and transposition with the
// lock that keeps them for the next song, the channel lights with a small button
// beside them ("Kanały", which the main window ties to its channels window), and
// the panic button (Ctrl+P). The spin boxes hold the keyboard only while a number is
// typed into them (TAdjustmentBox).
#pragma once

#include <QList>
#include <QWidget>

class QAction;
class QCheckBox;
class QSpinBox;
class QToolButton;
class TAdjustmentBox;
class TChannelLights;
class TPlayer;

class TPlayControls : public QWidget {
public:
    TPlayControls(TPlayer& Player, QWidget* Parent);

    QSpinBox* edTempo;
    QSpinBox* edTranspose;
    QCheckBox* chkLock;
    TChannelLights* pnlLights;
    QToolButton* btnChannels; // "…", named "Kanały"
    QToolButton* btnPanic;
    QAction* acPanic;

    // After a step by the spin boxes' arrows or the wheel the keyboard goes to Home (the
    // playlist); the shortcuts Transport's actions have now run from the boxes too, but
    // while the user types a number into one.
    void LeaveKeyboardTo(QWidget& Home, const QList<QAction*>& Transport);

private:
    void BuildAdjustments();
    void BuildPanic();
    // The spin boxes follow the controller, also when a new song resets it.
    void ShowAdjustments();

    TPlayer& FPlayer;
    TAdjustmentBox* FTempo;
    TAdjustmentBox* FTranspose;
};
