// The words for a room that sings: the line being sung large and centred, the
// sung part in colour, the next line below it, and a countdown of dots before
// a line that comes after a long pause. The text grows with the view.
#pragma once

#include "unitLyrics.h"

#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

class QLabel;
class TLyricsPanel;

class TKaraokeView : public QWidget {
public:
    explicit TKaraokeView(QWidget* Parent = nullptr);

    TLyricsPanel* pnlWords;
    QLabel* lblCountdown;

    // A pause longer than this before a line's first syllable is counted down,
    // one dot going out a second.
    static constexpr int64_t CountedPauseMs = 4000;
    static constexpr int CountdownDots = 3;

    // The song's words; SongMs gives the song time of a tick as written (at 100 %).
    void SetLyrics(TLyrics Lyrics, const std::function<int64_t(int64_t Tick)>& SongMs);
    // The song at Tick, SongMs into it as written, played at TempoPercent.
    void ShowPosition(int32_t Tick, int64_t SongMs, int32_t TempoPercent);
    // The first line again, nothing sung, no countdown.
    void ShowStart();
    // The dots shown now: 0 to CountdownDots.
    int Countdown() const { return std::max(FDots, 0); }

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void ShowCountdown(int Dots);
    // The fonts' sizes follow the view's height, and its width for long lines.
    void ScaleText();

    std::vector<int64_t> FCuesMs; // song times of the lines counted down to, in order
    int FDots = -1; // none shown yet
    int FTextPixels = 0;
};
