// The words of the song as it plays: the line being sung, the syllables sung so
// far in colour and the one being sung in bold, and the next line below it. A
// screen reader finds the panel as "Tekst piosenki", the line being sung its description.
#pragma once

#include "unitLyrics.h"

#include <QWidget>

#include <cstdint>

class QLabel;

class TLyricsPanel : public QWidget {
public:
    explicit TLyricsPanel(QWidget* Parent = nullptr);

    QLabel* lblLine;
    QLabel* lblNextLine;

    // The song's words; a song without any leaves the panel empty.
    void SetLyrics(TLyrics Lyrics);
    const TLyrics& Lyrics() const { return FLyrics; }
    // For every position the player reports and after a seek: the labels change
    // only when the moment does.
    void ShowTick(int32_t Tick);

private:
    void ShowMoment(const TLyricMoment& Moment);

    TLyrics FLyrics;
    TLyricMoment FShown;
};
