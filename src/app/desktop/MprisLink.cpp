#include "desktop/MprisLink.h"

#include "desktop/Mpris.h"
#include "playback/SongClock.h"
#include "cmpMidiPlayer.h"
#include "playback/Engine.h"
#include "playback/uMIDIPlayer.h"
#include "windows/uMain.h"

#include <QAction>
#include <QApplication>

namespace {

// A request from the desktop is the user's click: it does nothing where the
// action is disabled, and the enabling rules are brought up to date first. A
// modal window (the settings, a message) leaves the window's buttons out of
// reach, and the requests too.
std::function<void()> Trigger(TfrmMain& Window, QAction* Action)
{
    return [&Window, Action] {
        if (QApplication::activeModalWidget() != nullptr)
            return;
        Window.ActionList1Update();
        Action->trigger();
    };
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
    TMprisHooks Hooks;
    Hooks.Play = Trigger(Window, Window.acPlay);
    Hooks.Pause = Trigger(Window, Window.acPause);
    Hooks.PlayPause = Trigger(Window, Window.acPlayPause);
    Hooks.Stop = Trigger(Window, Window.acStop);
    Hooks.Next = Trigger(Window, Window.acNext);
    Hooks.Previous = Trigger(Window, Window.acPrevious);
    Hooks.Raise = [&Window] { Window.BringToFront(); };
    Hooks.PositionMs = [&Window]() -> int64_t {
        const TPlayer* Player = Window.Player();
        return Player != nullptr && Player->State() != pbIdle ? HeardMs(Player->Engine().Sequencer().Time(), *Player) : 0;
    };
    FMpris = new TMpris(std::move(Hooks), this);
    TPlayer* Player = Window.Player();
    connect(&Window, &TfrmMain::PlaybackChanged, this, [this, Player] { Report(*Player); });
    connect(Player, &TPlayer::AdjustmentsChanged, this, [this, Player] { FMpris->SetLength(HeardMs(Player->SongTime(), *Player)); });
}

void TMprisLink::Report(const TPlayer& Player)
{
    const TItem* Song = FWindow.PlayList().Items(FWindow.CurrentIndex());
    if (Player.State() == pbIdle || Song == nullptr)
        FMpris->ClearSong();
    else
        FMpris->SetSong(Song->DisplayName(), HeardMs(Player.SongTime(), Player));
    FMpris->SetStatus(StatusOf(Player.State()));
}
