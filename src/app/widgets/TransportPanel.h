// The panel at the foot of the main window: the song's progress along its top
// and the transport buttons under it, the play button in the middle whatever
// the panel's width, the settings on the left and About on the right. The play
// button carries Play or Pause, as the song plays or not. Its context menu holds
// "Zatrzymaj po utworze".
#pragma once

#include <QWidget>

class QAction;
class QToolButton;
class TEngine;
class TSongProgress;

// The actions the panel's buttons and context menu trigger.
struct TTransportActions {
    QAction* Setup;
    QAction* Stop;
    QAction* Previous;
    QAction* Play;
    QAction* Pause;
    QAction* Next;
    QAction* About;
    QAction* StopAfterSong; // the context menu's check
};

class TTransportPanel : public QWidget {
public:
    // The progress shows the song Engine holds.
    TTransportPanel(const TEngine& Engine, const TTransportActions& Actions, QWidget* Parent);

    TSongProgress* Progress;
    QToolButton* btnSetup;
    QToolButton* btnStop;
    QToolButton* btnFirst;
    QToolButton* btnPlay;
    QToolButton* btnNext;
    QToolButton* btnAbout;

    // The play button pauses while a song plays, else it plays.
    void ShowPlaying(bool Playing);

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    TTransportActions FActions;
};
