/*
 * Connects the main window to the desktop's MPRIS media controls: each remote command runs the
 * matching window action, and every change of the player's state is reported back as the current
 * song and a Playing, Paused or Stopped status.
 */
#include "MprisLink.h"

#include "Mpris.h"
#include "cmpMidiPlayer.h"
#include "uMIDIPlayer.h"
#include "uMain.h"

#include <QAction>

namespace {

// A request from the desktop is the user's click: it does nothing where the
// action is disabled, and the enabling rules are brought up to date first.
std::function<void()> Trigger(TfrmMain& Window, QAction* Action)
{
    return [&Window, Action] {
        Window.ActionList1Update();
        Action->trigger();
    };
}

// pbReady shows as Paused; pbIdle, and any value the switch does not list, ends as Stopped.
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

} // namespace

TMprisLink* TMprisLink::Attach(TfrmMain& Window)
{
    auto* Link = new TMprisLink(Window);
    // When registration with the desktop fails the link is deleted and nullptr returned, so
    // callers must check it.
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
        // Position is 0 without a player or while it is idle; only otherwise is MidiPlayer's time
        // read.
        return Player != nullptr && Player->State() != pbIdle ? Window.MidiPlayer->Time() : 0;
    };
    FMpris = new TMpris(std::move(Hooks), this);
    TPlayer* Player = Window.Player();
    connect(Player, &TPlayer::StateChanged, this, [this, Player] { Report(*Player); });
}

void TMprisLink::Report(const TPlayer& Player)
{
    const TItem* Song = FWindow.Items(FWindow.CurrentIndex());
    if (Player.State() == pbIdle || Song == nullptr)
        FMpris->ClearSong();
    else
        FMpris->SetSong(Song->DisplayName(), Player.SongTime());
    FMpris->SetStatus(StatusOf(Player.State()));
}
