/*
 * The progress strip holds the position bar and the time label, both working in ticks. FTimes
 * turns a tick into heard milliseconds at the sequencer's TempoPercent, and TotalTime scales the
 * length stored at 100 % the same way. SongLoaded sets the range and enables the strip, and
 * SongStopped zeroes and greys it. ShowPosition moves the bar, but during a drag the label keeps
 * the dragged time fed by OnDrag, and Refresh redraws after a tempo change.
 */
#include "widgets/SongProgress.h"

#include "playback/SongClock.h"
#include "cmpMidiPlayer.h"
#include "widgets/PositionBar.h"

#include <QHBoxLayout>
#include <QLabel>

TSongProgress::TSongProgress(TMidiData& Song, TMidiPlayer& Sequencer, QWidget* Parent)
    : QWidget(Parent), FSong(Song), FSequencer(Sequencer), FTimes(Song)
{
    setObjectName("pnlSongProgress");
    progBar = new TPositionBar(this);
    progBar->setObjectName("progBar");
    progBar->setToolTip("Pozycja utworu - kliknij lub przeciągnij, aby zmienić");
    progBar->setAccessibleName("Pozycja utworu");
    progBar->setCursor(Qt::PointingHandCursor);
    progBar->setFixedHeight(12);
    progBar->setRange(0, 100);
    progBar->setValue(0);
    progBar->OnDrag = [this](int32_t Tick) { ShowTime(Tick); };
    progBar->ValueText = [this](int32_t Tick) { return TimeText(Tick); };
    progBar->ValueMs = [this](int32_t Tick) { return PlayingTime(Tick); };
    lblTime = new QLabel(this);
    lblTime->setObjectName("lblTime");
    lblTime->setToolTip("Czas odtwarzania / długość utworu");
    auto* Layout = new QHBoxLayout(this);
    Layout->setContentsMargins(0, 0, 4, 0);
    Layout->setSpacing(6);
    Layout->addWidget(progBar, 1);
    Layout->addWidget(lblTime);
    // The strip starts in the stopped state: greyed, at zero.
    SongStopped();
}

void TSongProgress::SongLoaded(int32_t SongLength)
{
    FLoaded = true;
    // A maximum of at least 1 keeps a song of 0 ticks on a usable range of 0..1.
    progBar->setMaximum(std::max(1, SongLength));
    // FTimes is moved along as the song plays, so a new song has to restart it from the beginning.
    FTimes.Reset();
    // The length is taken once at 100 %. TotalTime rescales it to the current TempoPercent on
    // every call.
    FLengthMs = PlayingTimeMs(FSong, progBar->maximum(), 100);
    // The label's width depends on the total, so it is refitted for each song.
    FitTimeLabel();
    setEnabled(true);
    ShowPosition(0);
}

void TSongProgress::SongStopped()
{
    FLoaded = false;
    FLengthMs = 0;
    setEnabled(false);
    progBar->setValue(0);
    lblTime->setText(ElapsedAndTotalText(0, 0));
    FitTimeLabel();
}

void TSongProgress::ShowPosition(int32_t Tick)
{
    progBar->setValue(Tick);
    // During a drag the label keeps showing the dragged time, so the playing position does not
    // overwrite it.
    if (!progBar->Dragging())
        ShowTime(Tick);
}

void TSongProgress::Refresh()
{
    if (!FLoaded)
        return;
    FitTimeLabel();
    // HandleValue keeps a drag's time on show across a refresh.
    ShowTime(progBar->HandleValue());
}

void TSongProgress::ShowTime(int32_t Tick)
{
    const QString Text = ElapsedAndTotalText(PlayingTime(Tick), TotalTime());
    // The text is set only when it changes, so an unchanged time costs no repaint.
    if (lblTime->text() != Text)
        lblTime->setText(Text);
}

// Digits are as wide as each other in the fonts of a desktop: the total shown twice is as wide as any time.
void TSongProgress::FitTimeLabel()
{
    const QString Widest = ElapsedAndTotalText(TotalTime(), TotalTime());
    lblTime->ensurePolished(); // the style sheet's font, also before the window is first shown
    // The width is the widest text's advance plus the label's margins and two spare pixels, and
    // the height is its size hint.
    lblTime->setFixedSize(lblTime->fontMetrics().horizontalAdvance(Widest) + lblTime->contentsMargins().left()
            + lblTime->contentsMargins().right() + 2,
        lblTime->sizeHint().height());
}

// Hours are chosen from the total, so the tooltip uses the label's format.
QString TSongProgress::TimeText(int32_t Tick) const { return ClockText(PlayingTime(Tick), ShowsHours(TotalTime())); }

int64_t TSongProgress::PlayingTime(int32_t Tick) const { return FTimes.Ms(Tick, FSequencer.TempoPercent()); }

int64_t TSongProgress::TotalTime() const { return HeardAtTempo(FLengthMs, FSequencer.TempoPercent()); }
