#include "widgets/KaraokeView.h"

#include "playback/SongClock.h"
#include "widgets/LyricsPanel.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The line being sung takes a ninth of the view's height, the next line and the
// dots three quarters of that; never smaller than the main window's panel.
constexpr int LineHeightShare = 9;
constexpr int SmallestLinePixels = 17;

QString DotsText(int Count)
{
    QStringList Shown;
    for (int I = 0; I < Count; ++I)
        Shown << QString::fromUtf8("●");
    return Shown.join(' ');
}

} // namespace

TKaraokeView::TKaraokeView(QWidget* Parent) : QWidget(Parent)
{
    setObjectName("pnlKaraoke");
    setAttribute(Qt::WA_StyledBackground);
    lblCountdown = new QLabel(this);
    lblCountdown->setObjectName("lblCountdown");
    lblCountdown->setAlignment(Qt::AlignCenter);
    lblCountdown->setAccessibleName("Odliczanie do następnego wersu");
    pnlWords = new TLyricsPanel(this);
    pnlWords->setObjectName("pnlKaraokeWords");
    pnlWords->SetSungColor(QColor("#ffc83d"));
    ShowCountdown(0);
    auto* Layout = new QVBoxLayout(this);
    Layout->addStretch(2);
    Layout->addWidget(lblCountdown);
    Layout->addWidget(pnlWords);
    Layout->addStretch(3);
    ScaleText();
}

void TKaraokeView::SetLyrics(TLyrics Lyrics, const std::function<int64_t(int64_t Tick)>& SongMs)
{
    FCuesMs.clear();
    int64_t Before = 0; // the song's start, or the last syllable of the line before
    for (const TLyricLine& Line : Lyrics.Lines()) {
        const int64_t Start = SongMs(Line.Tick());
        if (Start - Before > CountedPauseMs)
            FCuesMs.push_back(Start);
        Before = SongMs(Line.Syllables.back().Tick);
    }
    pnlWords->SetLyrics(std::move(Lyrics));
    ShowCountdown(0);
}

void TKaraokeView::ShowPosition(int32_t Tick, int64_t SongMs, int32_t TempoPercent)
{
    pnlWords->ShowTick(Tick);
    const auto Cue = std::upper_bound(FCuesMs.begin(), FCuesMs.end(), SongMs);
    int Dots = 0;
    if (Cue != FCuesMs.end()) {
        const int64_t LeftMs = HeardAtTempo(*Cue - SongMs, TempoPercent);
        if (LeftMs <= CountdownDots * 1000)
            Dots = static_cast<int>((LeftMs + 999) / 1000);
    }
    ShowCountdown(Dots);
}

void TKaraokeView::ShowStart()
{
    pnlWords->ShowStart();
    ShowCountdown(0);
}

void TKaraokeView::ShowCountdown(int Dots)
{
    if (Dots == FDots)
        return;
    FDots = Dots;
    // A blank without dots keeps the line's height, so that the words stay in place.
    lblCountdown->setText(Dots == 0 ? QString(" ") : DotsText(Dots));
}

void TKaraokeView::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    ScaleText();
}

void TKaraokeView::ScaleText()
{
    const int Pixels = std::max(SmallestLinePixels, height() / LineHeightShare);
    if (Pixels == FTextPixels)
        return;
    FTextPixels = Pixels;
    const int Smaller = Pixels * 3 / 4;
    // The view's own rules win over the theme's for its labels.
    setStyleSheet(QString("QLabel#lblLine { font-size: %1px; } QLabel#lblNextLine { font-size: %2px; }"
                          " QLabel#lblCountdown { font-size: %2px; }")
                      .arg(Pixels)
                      .arg(Smaller));
    pnlWords->FitToWidth();
}
