/*
 * Drives playback from the playlist. Commands and player events become messages queued in
 * FMessages and handled later on the event loop, where Dispatch turns them into opening, playing,
 * stopping or stepping. After a song stops, FollowOn chooses what follows from autostart, repeat,
 * stop-after-song, forced next, a previous request and the run of unplayable rows, with an
 * optional gap timer between songs. Adjustments made to a loaded song are written back to its
 * playlist entry.
 */
#include "playback/Transport.h"

#include "playlist/PlayListModel.h"
#include "support/TeskUtils.h"
#include "playback/uMIDIPlayer.h"

#include <QItemSelectionModel>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// Why a row could not play, besides the loader's own errors.
const char* const NoSuchFile = "Nie można odnaleźć pliku";
const char* const NoEvents = "Utwór nie zawiera zdarzeń";

bool IsStepRequest(TWindowMessage Message) { return Message == WM_NEXTREQUEST || Message == WM_PREVREQUEST; }

} // namespace

TTransport::TTransport(TPlayListModel& PlayList, QItemSelectionModel& Selection, TPlayer& Player, QObject* Parent)
    : QObject(Parent), FPlayList(PlayList), FSelection(Selection), FPlayer(Player), FGapTimer(new QTimer(this))
{
    FGapTimer->setSingleShot(true);
    // When the gap ends, play goes through the queue like any other request; FollowSongEnd has
    // already selected the row.
    connect(FGapTimer, &QTimer::timeout, this, [this] { PostMessage(WM_PLAY); });
    connect(&FPlayer, &TPlayer::AdjustmentsChanged, this, &TTransport::RememberAdjustments);
    connect(&FPlayer, &TPlayer::LoopChanged, this, &TTransport::RememberAdjustments);
    connect(&FPlayer, &TPlayer::LyricsEncodingChanged, this, &TTransport::RememberAdjustments);
}

void TTransport::SetSongGap(int Seconds) { FGapTimer->setInterval(Seconds * 1000); }

bool TTransport::Waiting() const { return FGapTimer->isActive(); }

void TTransport::RememberAdjustments()
{
    // Skipped while Open applies the entry's stored memory and while nothing is loaded.
    if (!FOpening && FPlayer.State() != pbIdle)
        FPlayList.SetMemory(FPlayList.CurrentIndex(), FPlayer.Memory());
}

void TTransport::Changed()
{
    if (OnChanged)
        OnChanged();
}

int TTransport::SelectedRow() const
{
    const QModelIndex Current = FSelection.currentIndex();
    // Returns -1 when the current index is not itself selected, so a focused but unselected row
    // never plays.
    return Current.isValid() && FSelection.isSelected(Current) ? Current.row() : -1;
}

bool TTransport::AnyRowSelected() const { return FSelection.hasSelection(); }

void TTransport::SelectRow(int Row) { FSelection.setCurrentIndex(FPlayList.index(Row), QItemSelectionModel::ClearAndSelect); }

void TTransport::SetRepeatSong(bool Value)
{
    FRepeatSong = Value;
    ApplyRepeatSong();
}

void TTransport::SetStopAfterSong(bool Value)
{
    FStopAfterSong = Value;
    ApplyRepeatSong();
}

// A song that repeats never ends: the stop after it lets it end this time round.
void TTransport::ApplyRepeatSong() { FPlayer.SetRepeatSong(FRepeatSong && !FStopAfterSong); }

// --- Messages ---

void TTransport::PostMessage(TWindowMessage Message)
{
    if (FClosing)
        return;
    FMessages.push_back(Message);
    // Each post schedules one wake-up, and only the last one to run drains the queue. Messages
    // posted in one burst are therefore handled together, which lets StepRequested fold
    // consecutive steps.
    ++FWakeUpsPending;
    QMetaObject::invokeMethod(this, &TTransport::WakeUp, Qt::QueuedConnection);
}

void TTransport::WakeUp()
{
    if (--FWakeUpsPending == 0)
        ProcessMessages();
}

void TTransport::ProcessMessages()
{
    // Messages posted during dispatch are handled in this same loop. The wake-ups they scheduled
    // later find the queue empty.
    while (!FMessages.empty() && !FClosing) {
        const TWindowMessage Message = FMessages.front();
        FMessages.pop_front();
        Dispatch(Message);
    }
    Changed();
}

void TTransport::Close()
{
    FGapTimer->stop();
    FClosing = true;
    FMessages.clear();
}

void TTransport::Dispatch(TWindowMessage Message)
{
    switch (Message) {
    case WM_LOADPARAMS:
        if (OnLoadParams)
            OnLoadParams();
        break;
    case WM_PLAYNEXT:
        SelectRow(FNextIndex);
        PostMessage(WM_PLAY);
        break;
    case WM_PLAY: WMPlay(); break;
    case WM_STOP: FPlayer.Stop(); break;
    case WM_PLAYPREV:
        SelectRow(FPrevIndex);
        PostMessage(WM_PLAY);
        break;
    case WM_NEXTREQUEST:
    case WM_PREVREQUEST: StepRequested(Message); break;
    }
}

void TTransport::StepRequested(TWindowMessage Request)
{
    // Example: row 3 is current and two more Next requests are queued behind this one. Row goes 3,
    // 4, 5; FNextIndex becomes 6 and FPrevIndex 4, one row per request.
    if (!FMessages.empty() && IsStepRequest(FMessages.front())) {
        int Row = FPlayList.CurrentIndex();
        while (!FMessages.empty() && IsStepRequest(FMessages.front())) {
            if (Row >= 0)
                Row = Request == WM_NEXTREQUEST ? NextRowAfter(Row) : PrevRowBefore(Row);
            Request = FMessages.front();
            FMessages.pop_front();
        }
        FNextIndex = Row >= 0 ? NextRowAfter(Row) : -1;
        FPrevIndex = Row >= 0 ? PrevRowBefore(Row) : -1;
    }
    if (Request == WM_NEXTREQUEST)
        StepNext();
    else
        StepPrevious();
}

void TTransport::WMPlay()
{
    const int Row = SelectedRow();
    // In pbReady the loaded song is started as it is; otherwise the selected row, if any, is
    // opened.
    if (FPlayer.State() == pbReady)
        StartPlayer();
    else if (Row >= 0)
        PlaySelectedRow(Row);
}

void TTransport::PlaySelectedRow(int Row)
{
    if (FPlayer.State() == pbPlaying) {
        // Another row while a song plays: the song stops, and nothing but that row follows.
        FNextIndex = FPrevIndex = -1;
        FForceNext = false;
        FPlayer.Stop();
        FMessages.clear();
    }
    const QString FileName = FPlayList.Items(Row)->FileName;
    FOpening = true;
    const TOpenResult Opened = FPlayer.Open(FileName, FPlayList.Items(Row)->Memory);
    FOpening = false;
    if (!Opened) {
        // A song the user asked for says in a box why it cannot play; one the list came to, only in the log.
        if (Opened.Error && FByHand)
            ShowPlayerError(*Opened.Error);
        else if (Opened.Error)
            LogPlayerError(*Opened.Error);
        // A missing file comes back with no Error, so the row gets the plain not-found text.
        FPlayList.SetFailure(Row, Opened.Error ? Opened.Error->Lines.join('\n') : NoSuchFile);
        SkipUnplayable(Row);
        return;
    }
    FPlayList.SetCurrentIndex(Row);
    UpdateNextPrev();
    FForceNext = false;
    // An empty song counts toward the run of unplayable rows that FollowOn compares with the
    // list's size.
    if (FPlayer.SongLength() == 0) {
        ++FUnplayableInARow;
        FPlayList.SetFailure(Row, NoEvents);
        AddToLog(QString(NoEvents) + ": " + FileName);
        FPlayer.Stop(); // nothing stays loaded that cannot play
        return;
    }
    FPlayList.SetFailure(Row, {});
    if (OnSongLoaded)
        OnSongLoaded(FPlayer.SongLength());
    StartPlayer();
    // The run is reset only after a song starts, so a list made up only of unplayable rows stops
    // once the run reaches its row count.
    FUnplayableInARow = 0;
}

void TTransport::StartPlayer()
{
    if (const std::optional<TPlayerError> Error = FPlayer.Play())
        ShowPlayerError(*Error);
}

void TTransport::SkipUnplayable(int Row)
{
    ++FUnplayableInARow;
    FPlayList.SetCurrentIndex(Row);
    UpdateNextPrev();
    FForceNext = false;
    FPlayList.MarkPlayed(Row);
    Changed();
    FollowOn(false);
}

// --- The continuation rule ---

void TTransport::UpdateNextPrev()
{
    const int C = FPlayList.CurrentIndex();
    FNextIndex = NextRowAfter(C);
    FPrevIndex = PrevRowBefore(C);
}

int TTransport::NextRowAfter(int Row) const
{
    const int N = FPlayList.Count();
    // Wraps only with both autostart and repeat on. With 5 rows, row 4 gives 0; otherwise it gives
    // -1.
    if (FAutostart && FRepeat && N > 0)
        return (Row + 1) % N;
    return Row + 1 < N ? Row + 1 : -1;
}

int TTransport::PrevRowBefore(int Row) const
{
    if (Row >= 1)
        return Row - 1;
    // At the first row, repeat replays that row rather than going to the last.
    return FRepeat ? Row : -1;
}

void TTransport::SongStopped()
{
    FPlayList.MarkPlayed(FPlayList.CurrentIndex());
    Changed();
    FollowOn(FPlayer.ReachedEnd());
}

void TTransport::FollowOn(bool SongEnded)
{
    // Consumes flags the commands set. A stop the user asked for makes the next open count as by
    // hand, and stop-after-song applies only once.
    FByHand = std::exchange(FUserStopped, false);
    const bool StopHere = SongEnded && std::exchange(FStopAfterSong, false);
    ApplyRepeatSong();
    // With 3 rows that all fail, the third failure makes the count reach 3 and ends the chain.
    const bool Continue = (FAutostart || FRepeat) && FUnplayableInARow < FPlayList.Count();
    // Stop-after-song only selects the next row without starting it. A song that ended normally
    // goes through the gap. Any other stop, or a forced next, plays the next row at once.
    if (FNextIndex >= 0 && Continue && StopHere)
        SelectRow(FNextIndex);
    else if (FNextIndex >= 0 && Continue && SongEnded)
        FollowSongEnd();
    else if ((FNextIndex >= 0 && Continue) || FForceNext)
        PostMessage(WM_PLAYNEXT);
    else if (FPrevIndex >= 0 && FPreviousRequested)
        PostMessage(WM_PLAYPREV);
    FPreviousRequested = false;
    if (StopHere)
        Changed();
}

void TTransport::FollowSongEnd()
{
    if (FGapTimer->interval() <= 0) {
        PostMessage(WM_PLAYNEXT);
        return;
    }
    SelectRow(FNextIndex);
    FGapTimer->start();
}

void TTransport::AfterAdding(int SelectedBefore, int CountBefore, bool AutoPlay)
{
    if (FClosing)
        return;
    const int N = FPlayList.Count();
    // Only an idle player starts, and only when rows were added past the selection. It opens the
    // first row after the selection, which is row 0 when nothing was selected (-1).
    if ((FAutostart || AutoPlay) && FPlayer.State() == pbIdle && N > SelectedBefore + 1 && N > CountBefore) {
        FByHand = false;
        SelectRow(SelectedBefore + 1);
        PostMessage(WM_PLAY);
    }
}

// --- Commands ---

void TTransport::Play()
{
    FGapTimer->stop();
    FByHand = true;
    PostMessage(WM_PLAY);
}

void TTransport::Pause() { FPlayer.Pause(); }

void TTransport::Stop()
{
    FGapTimer->stop();
    // Pending step requests are dropped, and ProcessMessages runs the stop now rather than on a
    // later event.
    std::erase_if(FMessages, IsStepRequest);
    FNextIndex = -1;
    FPrevIndex = -1;
    PostMessage(WM_STOP);
    ProcessMessages();
    FPlayList.ClearPlayedMarks();
    Changed();
}

void TTransport::Next() { PostMessage(WM_NEXTREQUEST); }

void TTransport::Previous() { PostMessage(WM_PREVREQUEST); }

void TTransport::StepNext()
{
    FUserStopped = true;
    FPrevIndex = -1;
    // With neither autostart nor repeat, the continuation rule would not go on, so a forced next
    // is set.
    if (!FAutostart && !FRepeat)
        FForceNext = true;
    FPlayer.Stop();
}

void TTransport::StepPrevious()
{
    FUserStopped = true;
    FNextIndex = -1;
    FPreviousRequested = true;
    FPlayer.Stop();
}

void TTransport::PlayRow(int Row)
{
    if (Row < 0 || FClosing)
        return;
    FGapTimer->stop();
    FPrevIndex = -1;
    FNextIndex = Row;
    FForceNext = true;
    FByHand = true;
    // With a song loaded, the stop comes first, and FollowOn then plays Row through the forced
    // next index.
    FUserStopped = FPlayer.State() != pbIdle;
    PostMessage(FUserStopped ? WM_STOP : WM_PLAY);
}

// --- Playlist changes ---

void TTransport::DeleteRow(int Row)
{
    if (Row == FPlayList.CurrentIndex())
        Stop();
    ProcessMessages();
    FPlayList.Delete(Row);
}

void TTransport::ClearList()
{
    ProcessMessages();
    if (FPlayList.Items(FPlayList.CurrentIndex()) != nullptr)
        Stop();
    FPlayList.Clear();
}

void TTransport::Shuffle()
{
    const bool HasCurrent = FPlayList.Items(FPlayList.CurrentIndex()) != nullptr;
    FPlayList.Shuffle();
    if (HasCurrent)
        SelectRow(0);
    UpdateNextPrev();
}
