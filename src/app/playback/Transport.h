// The transport over the playlist: play, pause, stop, next and previous, and
// the rule that continues from one song to the next. Work is posted to its own
// queue and runs on the event loop, or at once through ProcessMessages.
#pragma once

#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>

class QItemSelectionModel;
class QTimer;
class TPlayer;
class TPlayListModel;

// Messages the transport posts to itself.
// WM_NEXTREQUEST and WM_PREVREQUEST are the user's Next and Previous: a run of them pending
// at once moves as many rows and loads only the song it ends on.
enum TWindowMessage { WM_LOADPARAMS = 0x0500, WM_PLAYNEXT, WM_PLAY, WM_STOP, WM_PLAYPREV, WM_NEXTREQUEST, WM_PREVREQUEST };

class TTransport : public QObject {
    Q_OBJECT
public:
    // Selection is the playlist view's: what it selects plays, and the transport moves it.
    TTransport(TPlayListModel& PlayList, QItemSelectionModel& Selection, TPlayer& Player, QObject* Parent = nullptr);

    // The current row when it is selected, else -1.
    int SelectedRow() const;
    // Whether any row is selected, the current one or not.
    bool AnyRowSelected() const;
    // Makes Row the current row, selected alone; an invalid row clears the selection.
    void SelectRow(int Row);
    // A song was loaded and starts; its length in ticks.
    std::function<void(int32_t SongLength)> OnSongLoaded;
    // The queue ran or the marks changed: the view updates.
    std::function<void()> OnChanged;
    // WM_LOADPARAMS: the view adds the command line's files.
    std::function<void()> OnLoadParams;

    // The user's options; the targets follow them on the next UpdateNextPrev.
    bool Autostart() const { return FAutostart; }
    void SetAutostart(bool Value) { FAutostart = Value; }
    bool Repeat() const { return FRepeat; }
    void SetRepeat(bool Value) { FRepeat = Value; }
    // "Powtarzaj utwór": the song playing starts again at its end instead of
    // ending; the controller loops the whole song.
    void SetRepeatSong(bool Value);

    // "Przerwa": the seconds a song that ended waits before the next one starts by the rule;
    // the next row is selected meanwhile, and Play starts it at once.
    void SetSongGap(int Seconds);
    QTimer* GapTimer() const { return FGapTimer; }
    // The gap runs: nothing plays, and Stop ends the wait.
    bool Waiting() const;
    // Nothing is posted and no gap runs: with the controller idle, nothing more
    // will play unless asked.
    bool AtRest() const { return FMessages.empty() && FWakeUpsPending == 0 && !Waiting(); }
    // "Zatrzymaj po utworze": the song in progress, at its end, stops playback instead
    // of going on by the rule; the row that would have followed is selected for Play.
    // The option clears itself then.
    bool StopAfterSong() const { return FStopAfterSong; }
    void SetStopAfterSong(bool Value);

    int32_t NextIndex() const { return FNextIndex; }
    int32_t PrevIndex() const { return FPrevIndex; }
    void UpdateNextPrev();

    // The user's commands.
    void Play();
    void Pause();
    void Stop();
    // Posted: they run on the event loop or through ProcessMessages.
    void Next();
    void Previous();
    // Plays Row whatever the options (a double-click on it).
    void PlayRow(int Row);

    // The controller stopped: the song is marked played and the rule picks what follows;
    // after a song's end that may be a gap first, or nothing (StopAfterSong).
    void SongStopped();
    // Songs were added: with Autostart (or AutoPlay) an idle player starts the first new row
    // after the one selected before.
    void AfterAdding(int SelectedBefore, int CountBefore, bool AutoPlay);
    // Removes a row; the current one is stopped first.
    void DeleteRow(int Row);
    // Removes every row; a current song is stopped first.
    void ClearList();
    // Shuffles the playlist; the current song stays on top, selected.
    void Shuffle();

    // Queues Message; the queue runs at the last wake-up posted, so whatever the event loop
    // holds by then (more requests, a close) comes before it.
    void PostMessage(TWindowMessage Message);
    void ProcessMessages();
    // Nothing posted from here on runs.
    void Close();

private:
    void WakeUp();
    void Dispatch(TWindowMessage Message);
    // Runs the user's Next or Previous, Request, after folding in the requests pending behind it.
    void StepRequested(TWindowMessage Request);
    // Where the rule goes from Row: the targets UpdateNextPrev stores, and each step of a run of requests.
    int NextRowAfter(int Row) const;
    int PrevRowBefore(int Row) const;
    void StepNext();
    void StepPrevious();
    void WMPlay();
    // Loads and starts Row's song; the row is marked with why its song cannot play,
    // or loses that mark when it plays.
    void PlaySelectedRow(int Row);
    // Starts the loaded song; a sequencer that cannot start says why in a box.
    void StartPlayer();
    // A song that failed to load: marked played, and the rule picks what follows.
    void SkipUnplayable(int Row);
    // What follows a song that stopped; SongEnded: it played to its end.
    void FollowOn(bool SongEnded);
    // The rule goes on after a song's end: at once, after the gap, or not at all.
    void FollowSongEnd();
    // The entry playing remembers the tempo, transposition and mutes in force.
    void RememberAdjustments();
    void ApplyRepeatSong();
    void Changed();

    TPlayListModel& FPlayList;
    QItemSelectionModel& FSelection;
    TPlayer& FPlayer;
    bool FAutostart = false;
    bool FRepeat = false;
    int32_t FNextIndex = -1;
    int32_t FPrevIndex = -1;
    bool FForceNext = false;
    bool FPreviousRequested = false; // only Previous goes back; a song's end never does
    bool FByHand = false;            // the song about to start was asked for by the user
    bool FUserStopped = false;       // the stop under way is the user's, not a song's end
    int FUnplayableInARow = 0;       // a list of nothing playable is given up after one round
    bool FOpening = false;           // a song is being opened: the current row is not yet its entry
    bool FStopAfterSong = false;
    bool FRepeatSong = false; // "Powtarzaj utwór", held back while the song is to stop after it
    QTimer* FGapTimer;
    bool FClosing = false;
    std::deque<TWindowMessage> FMessages;
    int FWakeUpsPending = 0;
};
