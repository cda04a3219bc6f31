#include "desktop/MprisLink.h"

#include "desktop/Mpris.h"
#include "playback/SongClock.h"
#include "cmpMidiPlayer.h"
#include "playback/Engine.h"
#include "playback/uMIDIPlayer.h"
#include "support/SystemPaths.h"
#include "unitLyrics.h"
#include "widgets/PositionBar.h"
#include "windows/uMain.h"

#include <QAction>
#include <QApplication>

#include <cmath>

namespace {

// A request from the desktop is the user's click on the window. A modal window
// (the settings, a message) leaves the window's buttons out of reach, and the
// requests too, as does the window's close; otherwise the enabling rules are
// brought up to date for the request to find.
bool Reachable(TfrmMain& Window)
{
    if (QApplication::activeModalWidget() != nullptr || Window.Player() == nullptr)
        return false;
    Window.ActionList1Update();
    return true;
}

// Nothing happens where the action is disabled.
std::function<void()> Trigger(TfrmMain& Window, QAction* Action)
{
    return [&Window, Action] {
        if (Reachable(Window))
            Action->trigger();
    };
}

// As a click on the position bar, which is greyed while nothing plays.
void SeekTo(TfrmMain& Window, int64_t PlayingMs)
{
    if (!Reachable(Window) || !Window.progBar->isEnabled())
        return;
    TPlayer& Player = *Window.Player();
    Player.Seek(TickAtPlayingTime(Player.Engine().Data(), PlayingMs, Player.TempoPercent()));
}

TMprisStatus StatusOf(TPlaybackState State)
{
    switch (State) {
    case pbPlaying:
        return TMprisStatus::Playing;
    case pbReady:
        return TMprisStatus::Paused;
    case pbIdle:
        break;
    }
    return TMprisStatus::Stopped;
}

int64_t HeardMs(int64_t SongMs, const TPlayer& Player) { return HeardAtTempo(SongMs, Player.TempoPercent()); }

QString Trimmed(const std::string& Text) { return QString::fromStdString(Text).trimmed(); }

// The loaded song as the desktop shows it: the title of its .kar header, else its
// first track's name, else its file's; the performer its .kar header names.
TMprisSong Describe(const TItem& Item, const TPlayer& Player)
{
    const TSongInfo Info = ReadSongInfo(Player.Engine().Data());
    const QString KarTitle = Info.KarTitles.empty() ? QString() : Trimmed(Info.KarTitles[0]);
    const QString Performer = Info.KarTitles.size() < 2 ? QString() : Trimmed(Info.KarTitles[1]);
    TMprisSong Song;
    Song.Title = !KarTitle.isEmpty() ? KarTitle : Trimmed(Info.Title);
    if (Song.Title.isEmpty())
        Song.Title = Item.DisplayName();
    if (!Performer.isEmpty())
        Song.Artists = QStringList{Performer};
    Song.Url = FileUrl(Item.FileName);
    Song.LengthMs = HeardMs(Player.SongTime(), Player);
    return Song;
}

} // namespace

TMprisLink* TMprisLink::Attach(TfrmMain& Window)
{
    auto* Link = new TMprisLink(Window);
    if (Link->FMpris->Register())
        return Link;
    delete Link;
    return nullptr;
}

TMprisLink::TMprisLink(TfrmMain& Window) : QObject(&Window), FWindow(Window)
{
    TPlayer* Player = Window.Player();
    TMprisHooks Hooks;
    Hooks.Play = Trigger(Window, Window.acPlay);
    Hooks.Pause = Trigger(Window, Window.acPause);
    Hooks.PlayPause = Trigger(Window, Window.acPlayPause);
    Hooks.Stop = Trigger(Window, Window.acStop);
    Hooks.Next = Trigger(Window, Window.acNext);
    Hooks.Previous = Trigger(Window, Window.acPrevious);
    Hooks.Raise = [&Window] { Window.BringToFront(); };
    Hooks.PositionMs = [&Window]() -> int64_t {
        const TPlayer* Shown = Window.Player();
        return Shown != nullptr && Shown->State() != pbIdle ? HeardMs(Shown->Engine().Sequencer().Time(), *Shown) : 0;
    };
    Hooks.SeekTo = [&Window](int64_t PlayingMs) { SeekTo(Window, PlayingMs); };
    Hooks.Open = [&Window](const QString& Path) { Window.TakeHandedOverFiles({Path}); };
    Hooks.Volume = [Player] { return Player->Volume() / 100.0; };
    Hooks.SetVolume = [Player](double Volume) { Player->SetVolume(static_cast<int>(std::lround(Volume * 100))); };
    FMpris = new TMpris(std::move(Hooks), this);
    connect(&Window, &TfrmMain::PlaybackChanged, this, [this, Player] { Report(*Player); });
    connect(Player, &TPlayer::VolumeChanged, this, [this] { FMpris->AnnounceVolume(); });
    connect(Player, &TPlayer::AdjustmentsChanged, this, [this, Player] { FMpris->SetLength(HeardMs(Player->SongTime(), *Player)); });
    connect(Player, &TPlayer::PositionJumped, FMpris, &TMpris::AnnounceSeek);
}

// The song is read for its names once, when it starts.
void TMprisLink::Report(const TPlayer& Player)
{
    const TItem* Song = FWindow.PlayList().Items(FWindow.CurrentIndex());
    if (Player.State() == pbIdle || Song == nullptr)
        FMpris->ClearSong();
    else if (FMpris->Song().Url != FileUrl(Song->FileName))
        FMpris->SetSong(Describe(*Song, Player));
    FMpris->SetStatus(StatusOf(Player.State()));
}
