// The strip above the transport buttons: the position bar and, beside it, the
// time played and the song's total ("01:23 / 04:05"), both in the playing time
// the listener hears, so that they follow the tempo map and TempoPercent.
#pragma once

#include "playback/SongClock.h"

#include <QWidget>

#include <cstdint>

class QLabel;
class TMidiData;
class TMidiPlayer;
class TPositionBar;

class TSongProgress : public QWidget {
public:
    // Song is the loaded song's data; Sequencer tells the TempoPercent.
    TSongProgress(TMidiData& Song, TMidiPlayer& Sequencer, QWidget* Parent);

    TPositionBar* progBar;
    QLabel* lblTime;

    // A song of SongLength ticks is loaded at its start.
    void SongLoaded(int32_t SongLength);
    // Nothing is loaded: the bar at zero, the labels at zero, both greyed.
    void SongStopped();
    // The song reached Tick; a drag in progress keeps showing the dragged time.
    void ShowPosition(int32_t Tick);
    // Shows the time again, for a TempoPercent that may have changed.
    void Refresh();

private:
    void ShowTime(int32_t Tick);
    // The label keeps the width of its widest text, so that a new time does not lay the window out again.
    void FitTimeLabel();
    // The time at Tick alone, as the tooltip shows it.
    QString TimeText(int32_t Tick) const;
    int64_t PlayingTime(int32_t Tick) const;
    int64_t TotalTime() const;

    TMidiData& FSong;
    TMidiPlayer& FSequencer;
    mutable TPlayingTimes FTimes; // moved along as the song plays
    int64_t FLengthMs = 0;        // the song's length as written, at 100 %
    bool FLoaded = false;
};
