#include "widgets/PlaybackDisplay.h"

#include "cmpMidiPlayer.h"
#include "playback/Engine.h"
#include "playback/uMIDIPlayer.h"
#include "widgets/ChannelLights.h"
#include "widgets/LyricsPanel.h"
#include "widgets/PositionBar.h"
#include "widgets/SongProgress.h"
#include "widgets/TransportPanel.h"

#include <QAbstractButton>
#include <QLayout>
#include <QTimer>

#include <algorithm>
#include <utility>

TPlaybackDisplay::TPlaybackDisplay(TPlayer& Player, TTransportPanel& Transport, TLyricsPanel& Lyrics,
    TChannelLights& Lights, const QAbstractButton& LyricsBox, QObject* Parent)
    : QObject(Parent), FPlayer(&Player), FTransport(Transport), FLyrics(Lyrics), FLights(Lights), FLyricsBox(LyricsBox),
      FTimer(new QTimer(this))
{
    Transport.Progress->progBar->OnSeek = [this](int X) { SeekToX(X); };
    connect(&Player, &TPlayer::AdjustmentsChanged, Transport.Progress, &TSongProgress::Refresh);
    connect(&LyricsBox, &QAbstractButton::toggled, this, &TPlaybackDisplay::UpdateLyricsVisibility);
    // The lights count their glow in this timer's periods.
    connect(FTimer, &QTimer::timeout, this, &TPlaybackDisplay::RefreshDisplay);
    FTimer->start(TChannelLights::PollMs);
}

void TPlaybackDisplay::PlayerStarted() { FTransport.ShowPlaying(true); }

void TPlaybackDisplay::PlayerPaused() { FTransport.ShowPlaying(false); }

void TPlaybackDisplay::PlayerStopped()
{
    FTransport.ShowPlaying(false);
    FTransport.Progress->SongStopped();
    FLyrics.ShowTick(0);
}

void TPlaybackDisplay::ShowPosition(int32_t Position)
{
    FTransport.Progress->ShowPosition(Position);
    FLyrics.ShowTick(Position);
}

// The split records Note Ons for the lights; while a song plays, the bar, the time
// and the lyrics follow the position the sequencer has reached.
void TPlaybackDisplay::RefreshDisplay()
{
    FLights.Poll();
    if (FPlayer->State() == pbPlaying)
        ShowPosition(FPlayer->Engine().Sequencer().Position());
}

void TPlaybackDisplay::SongLoaded(int32_t SongLength)
{
    FTransport.Progress->SongLoaded(SongLength);
    FLyrics.SetLyrics(TLyrics::FromSong(FPlayer->Engine().Data()));
    UpdateLyricsVisibility();
}

// The position reports the seek would raise are held back: the display shows
// where the sequencer stands once the seek is done.
void TPlaybackDisplay::SeekToX(int X)
{
    if (FPlayer == nullptr || FPlayer->State() == pbIdle)
        return;
    auto Report = std::move(FPlayer->OnPosition);
    FPlayer->OnPosition = nullptr;
    FPlayer->Seek(FTransport.Progress->progBar->ValueAt(X));
    FPlayer->OnPosition = std::move(Report);
    ShowPosition(FPlayer->Engine().Sequencer().Position());
}

void TPlaybackDisplay::Close()
{
    FTimer->stop();
    FPlayer = nullptr;
}

void TPlaybackDisplay::UpdateLyricsVisibility() { FLyrics.setVisible(FLyricsBox.isChecked() && !FLyrics.Lyrics().Empty()); }

void TPlaybackDisplay::KeepRoomForLyrics(QWidget& Window) const
{
    Window.ensurePolished(); // the theme's fonts decide the heights
    int Needed = Window.layout()->totalMinimumSize().height();
    if (FLyrics.isHidden())
        Needed += FLyrics.minimumSizeHint().height();
    Window.setMinimumHeight(std::max(Window.minimumHeight(), Needed));
}
