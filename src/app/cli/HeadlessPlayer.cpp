/*
 * Plays one pass through a playlist without a window. The constructor wires the controller's stop
 * to the transport and the transport's changes to a queued rest check. Start applies the settings
 * and waits for the sound font; Begin reports the ports and starts the list. FinishAtRest or a
 * signal's Finish then ends the event loop. FFinished keeps a second finish from counting and
 * keeps a list from starting after a signal has ended the run, and FExitStatus becomes 1 once any
 * song reports a failure.
 */
#include "cli/HeadlessPlayer.h"

#include "cli/Console.h"
#include "cmpMidiPlayer.h"
#include "playback/Engine.h"
#include "playback/PortFaultLines.h"
#include "playback/SongClock.h"
#include "settings/SettingsSession.h"
#include "support/SystemPaths.h"

#include <QCoreApplication>

THeadlessPlayer::THeadlessPlayer(TEngine& Engine, TConsole& Console)
    : FConsole(Console), FPlayer(Engine), FTransport(FPlayList, FSelection, FPlayer)
{
    FTransport.SetAutostart(true);
    // Each stop of the controller is handed to the transport, which decides what comes next.
    FPlayer.OnStop = [this](void*) { FTransport.SongStopped(); };
    // Queued: by then the transport has posted what follows a song, or started the gap.
    FTransport.OnChanged = [this] { QMetaObject::invokeMethod(this, &THeadlessPlayer::FinishAtRest, Qt::QueuedConnection); };
    connect(&FPlayList, &TPlayListModel::dataChanged, this,
        [this](const QModelIndex& First, const QModelIndex& Last, const QList<int>& Roles) {
            // Only changes that carry the failure role are reported; other row changes pass
            // silently.
            if (Roles.contains(TPlayListModel::FailureRole))
                TellFailures(First.row(), Last.row());
        });
    // Ticks once a second; Begin starts the timer, and only on a terminal.
    FStatusTimer.setInterval(1000);
    connect(&FStatusTimer, &QTimer::timeout, this, &THeadlessPlayer::ShowPosition);
}

int THeadlessPlayer::Add(const QStringList& Files)
{
    // Every entry gets the next serial from one counter shared by all files added, counting from
    // 1.
    const auto Serial = [this](const QString&) { return ++FSerial; };
    for (const QString& File : Files) {
        if (IsPlayListFile(File))
            FPlayList.Add(FPlayList.LoadFromFile(AbsolutePath(File)), Serial);
        else
            FPlayList.Add(QStringList{AbsolutePath(File)}, Serial);
    }
    // The count covers the whole list, so 0 means nothing usable was added, which Play reports as
    // a usage error.
    return FPlayList.Count();
}

void THeadlessPlayer::Start(TSettingsSession& Session)
{
    FTransport.SetSongGap(Session.InEffect().SongGapSeconds);
    Session.ApplyTo(FPlayer); // what failed shows in the ports' states, told once they have settled
    if (!FPlayer.LoadingSoundFont()) {
        Begin();
        return;
    }
    // The single-shot connection lets a later sound font load leave the running list alone.
    connect(&FPlayer, &TPlayer::SoundFontLoaded, this, &THeadlessPlayer::Begin, Qt::SingleShotConnection);
}

void THeadlessPlayer::Begin()
{
    // A signal that came while the sound font was loading has already finished the run; nothing
    // starts after that.
    if (FFinished)
        return;
    TellPorts(FPlayer.PortStates());
    // Connected after the first report, so every later change is compared with the faults told so
    // far.
    connect(&FPlayer, &TPlayer::PortsChanged, this, &THeadlessPlayer::TellPorts);
    // Without songs the player stays up passing MIDI In through until a signal ends it; FPlaying
    // stays false, so FinishAtRest never ends it.
    if (FPlayList.Count() == 0)
        return;
    FPlaying = true;
    FTransport.AfterAdding(-1, 0, true);
    if (FConsole.IsTerminal())
        FStatusTimer.start();
}

void THeadlessPlayer::TellPorts(const TPortStates& States)
{
    QStringList Faults;
    for (const TPortFaultLine& Line : PortFaultLines(States)) {
        Faults << Line.Text;
        if (!FToldFaults.contains(Line.Text))
            FConsole.Message(Line.Tip);
    }
    // The told faults are replaced by the current ones, so a fault that clears and comes back is
    // told again: faults {A}, then {A,B} tell only B; then {B}, then {A,B} tell A again.
    FToldFaults = Faults;
}

void THeadlessPlayer::TellFailures(int FirstRow, int LastRow)
{
    for (int Row = FirstRow; Row <= LastRow; ++Row) {
        const TItem* Item = FPlayList.Items(Row);
        if (Item == nullptr || Item->Failure.isEmpty())
            continue;
        FConsole.Message(Item->FileName + ": " + QString(Item->Failure).replace('\n', ' ')); // a line a song
        FExitStatus = SongFailedExitStatus;
    }
}

void THeadlessPlayer::ShowPosition()
{
    // While idle nothing is drawn, and the previous status line stays.
    if (FPlayer.State() == pbIdle)
        return;
    const TEngine& Engine = FPlayer.Engine();
    const int32_t Tempo = FPlayer.TempoPercent();
    // Both times are scaled by the tempo percentage, so elapsed and total are in heard time.
    const int64_t Heard = PlayingTimeMs(Engine.Data(), Engine.Sequencer().Position(), Tempo);
    const TItem* Song = FPlayList.Items(FPlayList.CurrentIndex());
    FConsole.Status(ElapsedAndTotalText(Heard, HeardAtTempo(FPlayer.SongTime(), Tempo)) + "  "
        + (Song != nullptr ? Song->DisplayName() : QString()));
}

void THeadlessPlayer::FinishAtRest()
{
    // FPlaying keeps a songless run from ending here; the idle and at-rest checks keep the run
    // going while the transport moves between songs.
    if (FPlaying && FPlayer.State() == pbIdle && FTransport.AtRest())
        Finish(FExitStatus);
}

void THeadlessPlayer::Finish(int Status)
{
    // Both a signal and the list's end can call this; only the first call counts, with its status.
    if (FFinished)
        return;
    FFinished = true;
    FStatusTimer.stop();
    FConsole.ClearStatus();
    FTransport.Close();
    FPlayer.Stop(); // the ports close with the controller, ending every note still sounding, live ones too
    // exit only tells the loop to return Status from exec once control is back in it.
    QCoreApplication::exit(Status);
}
