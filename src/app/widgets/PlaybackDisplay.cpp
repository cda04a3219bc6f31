/*
 * Keeps the transport panel, lyrics panel, karaoke view, channel lights and loop box in step with
 * the player. A timer at the lights' poll period shows the sequencer's position while a song
 * plays. When nothing is lit and the split's activity wake can be armed, the timer stops; the
 * split's queued wake, the event loop's aboutToBlock poll or PlayerStarted restart it. Close must
 * run before the player goes: it detaches the timer and the wake and sets FPlayer to null, which
 * Wake, PollWhileAsleep, ShowMarks, SwitchLoop, ShowMenu, SeekToX and the encoding callback check.
 */
#include "widgets/PlaybackDisplay.h"

#include "cmpMidiPlayer.h"
#include "playback/Engine.h"
#include "playback/SongClock.h"
#include "playback/uMIDIPlayer.h"
#include "widgets/ChannelLights.h"
#include "widgets/KaraokeView.h"
#include "widgets/LyricsPanel.h"
#include "widgets/PositionBar.h"
#include "widgets/PositionMenu.h"
#include "widgets/SongProgress.h"
#include "widgets/TransportPanel.h"

#include <QAbstractButton>
#include <QLayout>
#include <QMenu>
#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <utility>

TPlaybackDisplay::TPlaybackDisplay(TPlayer& Player, TTransportPanel& Transport, TLyricsPanel& Lyrics, TKaraokeView& Karaoke,
    TChannelLights& Lights, const QAbstractButton& LyricsBox, QAbstractButton& LoopBox, QObject* Parent)
    : QObject(Parent), FPlayer(&Player), FTransport(Transport), FLyrics(Lyrics), FKaraoke(Karaoke), FLights(Lights),
      FLyricsBox(LyricsBox), FLoopBox(LoopBox), FTimer(new QTimer(this))
{
    Lyrics.OnEncodingChosen = [this](TTextEncoding Encoding) {
        if (FPlayer != nullptr)
            FPlayer->SetLyricsEncoding(Encoding);
    };
    // A new encoding rereads the words and, unless the player is idle, shows them at once at the
    // sequencer's current position.
    connect(&Player, &TPlayer::LyricsEncodingChanged, this, [this] {
        ReadLyrics();
        if (FPlayer->State() != pbIdle)
            ShowPosition(FPlayer->Engine().Sequencer().Position());
    });
    Transport.Progress->progBar->OnSeek = [this](int X) { SeekToX(X); };
    Transport.Progress->progBar->OnContextMenu = [this](const QPoint& Global, int32_t Tick) { ShowMenu(Global, Tick); };
    connect(&Player, &TPlayer::AdjustmentsChanged, Transport.Progress, &TSongProgress::Refresh);
    connect(&Player, &TPlayer::LoopChanged, this, &TPlaybackDisplay::ShowMarks);
    connect(&LoopBox, &QAbstractButton::clicked, this, &TPlaybackDisplay::SwitchLoop);
    connect(&LyricsBox, &QAbstractButton::toggled, this, &TPlaybackDisplay::UpdateLyricsVisibility);
    // The lights count their glow in this timer's periods.
    connect(FTimer, &QTimer::timeout, this, &TPlaybackDisplay::RefreshDisplay);
    FTimer->setInterval(TChannelLights::PollMs);
    // Posted from the sending thread; a posted call to an object gone is dropped.
    Player.Split().SetActivityWake([this] { QMetaObject::invokeMethod(this, &TPlaybackDisplay::Wake, Qt::QueuedConnection); });
    // Each time the event loop is about to wait, PollWhileAsleep gets a chance to restart the
    // sleeping timer.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
        &TPlaybackDisplay::PollWhileAsleep);
    FTimer->start();
    UpdateLyricsVisibility();
}

void TPlaybackDisplay::PlayerStarted()
{
    FTransport.ShowPlaying(true);
    // Starting play restarts the timer if it slept.
    Wake();
}

void TPlaybackDisplay::PlayerPaused() { FTransport.ShowPlaying(false); }

void TPlaybackDisplay::PlayerStopped()
{
    FTransport.ShowPlaying(false);
    FTransport.Progress->SongStopped();
    // Stopping clears the bar's marks and unticks the loop box, and both views of the words go
    // back to the first line.
    FTransport.Progress->progBar->SetMarks({});
    FLoopBox.setChecked(false);
    FLyrics.ShowStart();
    FKaraoke.ShowStart();
    delete FMenu;
}

void TPlaybackDisplay::ShowPosition(int32_t Position)
{
    FTransport.Progress->ShowPosition(Position);
    FLyrics.ShowTick(Position);
    TMidiPlayer& Sequencer = FPlayer->Engine().Sequencer();
    FKaraoke.ShowPosition(Position, Sequencer.Time(), Sequencer.TempoPercent());
}

// The split records Note Ons for the lights; while a song plays, the bar, the time
// and the lyrics follow the position the sequencer has reached.
void TPlaybackDisplay::RefreshDisplay()
{
    FLights.Poll();
    if (FPlayer->State() == pbPlaying)
        ShowPosition(FPlayer->Engine().Sequencer().Position());
    else
        SleepIfNothingToShow();
}

void TPlaybackDisplay::SleepIfNothingToShow()
{
    // Lights are checked first; the timer stops only when none is lit and arming the split's wake
    // succeeds, otherwise it keeps polling.
    if (!FLights.AnyLit() && FPlayer->Split().ArmActivityWake())
        FTimer->stop();
}

void TPlaybackDisplay::Wake()
{
    // Does nothing after Close or when the timer already runs.
    if (FPlayer != nullptr && !FTimer->isActive())
        FTimer->start();
}

void TPlaybackDisplay::PollWhileAsleep()
{
    if (FPlayer == nullptr || FTimer->isActive())
        return;
    FLights.Poll();
    // While asleep, the lights are still polled on each pass of the event loop, and any lit light
    // or a playing song restarts the timer.
    if (FLights.AnyLit() || FPlayer->State() == pbPlaying)
        Wake();
}

void TPlaybackDisplay::SongLoaded(int32_t SongLength)
{
    FTransport.Progress->SongLoaded(SongLength);
    ReadLyrics();
    ShowMarks();
}

void TPlaybackDisplay::ReadLyrics()
{
    TMidiData& Song = FPlayer->Engine().Data();
    // The panel takes the words by value as its own copy before the karaoke view is handed the
    // moved words.
    TLyrics Lyrics = TLyrics::FromSong(Song, FPlayer->LyricsEncoding());
    FLyrics.SetEncoding(FPlayer->LyricsEncoding());
    FLyrics.SetLyrics(Lyrics);
    FKaraoke.SetLyrics(std::move(Lyrics), [&Song](int64_t Tick) {
        // The lambda holds the song by reference; a tick beyond INT32_MAX is clamped before the
        // narrowing cast, so it cannot wrap.
        return PlayingTimeMs(Song, static_cast<int32_t>(std::min<int64_t>(Tick, INT32_MAX)), 100);
    });
    // Checked again because the new words may be empty.
    UpdateLyricsVisibility();
}

void TPlaybackDisplay::ShowMarks()
{
    if (FPlayer == nullptr)
        return;
    const TLoop& Loop = FPlayer->Loop();
    TBarMarks Marks;
    Marks.A = Loop.HasStart() ? Loop.StartTick : TBarMarks::None;
    Marks.B = Loop.HasEnd() ? Loop.EndTick : TBarMarks::None;
    // Looping is set when the loop's played range is not empty.
    Marks.Looping = !Loop.Played().Empty();
    for (const TSongMarker& Marker : FPlayer->Markers())
        Marks.Markers.push_back(Marker.Tick);
    FTransport.Progress->progBar->SetMarks(Marks);
    FLoopBox.setChecked(Loop.Enabled);
}

// The box shows the controller's switch again, also when it took no change (nothing loaded).
void TPlaybackDisplay::SwitchLoop(bool On)
{
    if (FPlayer != nullptr) {
        TLoop Loop = FPlayer->Loop();
        Loop.Enabled = On;
        FPlayer->SetLoop(Loop);
    }
    FLoopBox.setChecked(FPlayer != nullptr && FPlayer->Loop().Enabled);
}

void TPlaybackDisplay::ShowMenu(const QPoint& Global, int32_t Tick)
{
    if (FPlayer == nullptr || FPlayer->State() == pbIdle)
        return;
    // One menu at a time: an open menu is replaced, and WA_DeleteOnClose removes each menu when it
    // closes.
    delete FMenu;
    FMenu = PositionMenu(*FPlayer, Tick, FTransport.Progress->progBar);
    FMenu->setAttribute(Qt::WA_DeleteOnClose);
    FMenu->popup(Global);
}

// The position reports the seek would raise are held back: the display shows
// where the sequencer stands once the seek is done.
void TPlaybackDisplay::SeekToX(int X)
{
    if (FPlayer == nullptr || FPlayer->State() == pbIdle)
        return;
    auto Report = std::move(FPlayer->OnPosition);
    FPlayer->OnPosition = nullptr;
    // ValueAt turns the pressed pixel into the tick to seek to.
    FPlayer->Seek(FTransport.Progress->progBar->ValueAt(X));
    FPlayer->OnPosition = std::move(Report);
    // The one position shown is read back from the sequencer after the seek.
    ShowPosition(FPlayer->Engine().Sequencer().Position());
}

void TPlaybackDisplay::Close()
{
    FTimer->stop();
    // Ends the aboutToBlock polling.
    disconnect(QAbstractEventDispatcher::instance(), nullptr, this, nullptr);
    if (FPlayer != nullptr)
        FPlayer->Split().SetActivityWake(nullptr);
    delete FMenu; // its actions act on the controller
    FPlayer = nullptr;
}

void TPlaybackDisplay::UpdateLyricsVisibility()
{
    QSizePolicy Policy = FLyrics.sizePolicy();
    // With the box ticked the panel keeps its space while hidden, so a song without words leaves
    // the layout unchanged; with the box unticked, the space goes to the other widgets.
    Policy.setRetainSizeWhenHidden(FLyricsBox.isChecked());
    FLyrics.setSizePolicy(Policy);
    // Shown only when the box is ticked and the song has words.
    FLyrics.setVisible(FLyricsBox.isChecked() && !FLyrics.Lyrics().Empty());
}
