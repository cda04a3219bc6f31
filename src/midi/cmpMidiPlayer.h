// The real-time player: a periodic timer advances the iterator by the elapsed
// clock time, scaled by TempoPercent and the speed, and stops at the song's end,
// or goes back to the start of its loop at the loop's end.
#pragma once

#include "CountIn.h"
#include "cmpMidiIterator.h"
#include "cmpTrackOutputs.h"
#include "platform/Component.h"
#include "platform/PeriodicTimer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

class TMidiInput;

enum TPlayerState : uint8_t { psStopped = 0, psPaused = 2, psPlaying = 3, psFastForward = 4 };

using TNotifyEvent = std::function<void(void* Sender)>;

class TMidiPlayer : public TComponent {
public:
    explicit TMidiPlayer(TComponent* Owner);
    ~TMidiPlayer() override;

    bool Play() const { return FState.load() == psPlaying; }
    void SetPlay(bool Value);
    bool FastForward() const { return FState.load() == psFastForward; }
    void SetFastForward(bool Value);
    bool Paused() const { return FState.load() == psPaused; }
    void SetPaused(bool Value);
    TPlayerState State() const { return FState.load(); }

    // Ticks. Writing seeks: notes are silenced, controllers reset when moving back,
    // and controllers and programs are chased to the new place.
    int32_t Position();
    void SetPosition(int32_t Value);
    // The song time in ms.
    int64_t Time();
    int32_t StopPosition() const { return FStopPosition; }

    // The loop in the song the routing holds (measured by its tempo map when set);
    // attaching a song clears it, and so does an empty range. At its end the
    // notes sounding are released and the song goes to its start as a seek goes
    // there (controllers, programs, pitch bend and pressure chased), and the
    // events at the start follow in the same step. A position at or past its end
    // plays on to the song's end; one before its start plays into it.
    TLoopRange Loop();
    void SetLoop(TLoopRange Value);
    // How many times playback has gone back to the loop's start since the player was made.
    uint32_t LoopJumps() const { return FLoopJumps.load(); }

    // Inert: kept (never below MinimumTimerPeriod) and read back, but the steps
    // follow TimerResolution alone.
    int32_t TimerPeriod() const { return FTimerPeriod; }
    void SetTimerPeriod(int32_t Value);
    int32_t TimerResolution() const { return FTimerResolution; }
    void SetTimerResolution(int32_t Value);
    int32_t TempoPercent() const { return FTempoPercent.load(); }
    // How far ahead of its time (monotonic ns) each event is handed to the ports, with
    // the time it is due: devices that take time stamps then place it exactly whatever
    // the timer's wake-up jitter. 0 (the default): each event goes out when it is due.
    // Stop, pause and seeks withdraw what was handed ahead and is not due yet; a start,
    // a resume and a seek begin the song this long after they return.
    int64_t LookAheadNs() const { return FLookAheadNs.load(); }
    void SetLookAheadNs(int64_t Value);
    void SetTempoPercent(int32_t Value);
    int32_t Speed() const { return FSpeed.load(); }
    // Asks for real-time scheduling of the timer thread while playing.
    bool BoostPriority() const { return FBoostPriority; }
    void SetBoostPriority(bool Value) { FBoostPriority = Value; }
    // Inert: the player keeps the input it is given and does nothing with it; live
    // input reaches the ports through the input's own callbacks.
    TMidiInput* MidiInput() const { return FMidiInput; }
    void SetMidiInput(TMidiInput* Value) { FMidiInput = Value; }
    TTrackOutputs* TrackOutputs() const { return FTrackOutputs; }
    void SetTrackOutputs(TTrackOutputs* Value);
    // Whether a song's system-exclusive events are sent (see TMidiIterator).
    bool SendSysex() const { return FIterator.SendSysex(); }
    void SetSendSysex(bool Value);

    // A bar of clicks ahead of the song, set while stopped: the next start plays it
    // before the song moves on. Stopping or seeking ends it; a pause holds it.
    void SetCountIn(const TCountIn& Value);

    void Stop();
    void Rewind();
    // To the song's last event, whatever song the routing's data held before.
    void SeekToEnd();
    void AttachMidiData();
    void AllNotesOff();
    void ResetControllers();

    // One timer step: advances the song by the scaled clock time and sends what
    // fell due; after more than a second without a step it skips there as a seek
    // would instead. Returns when it wants to run next (monotonic ns), or
    // TPeriodicTimer::NoWish to wait for the TimerResolution grid, or
    // TPeriodicTimer::UntilWoken while no song plays (paused).
    int64_t TimerProc();
    // Tests drive the steps by hand: playback then starts no thread.
    void SetManualSteps(bool Value) { FTimer.SetManual(Value); }
    // True (the default): the timer also wakes when the next event is due, so
    // that it goes out on time. False: steps run on the grid only.
    bool SleepUntilDue() const { return FSleepUntilDue; }
    void SetSleepUntilDue(bool Value) { FSleepUntilDue = Value; }

    // The clock the steps measure, in ns; replaceable before playback starts.
    std::function<int64_t()> Clock = MonotonicNanoseconds;

    // Sends the count-in's clicks: on the timer thread under the step lock, or on the
    // thread that stops, pauses or seeks.
    TCountIn::TSend OnCountIn;

    TNotifyEvent OnStop;
    TNotifyEvent OnPause;
    TNotifyEvent OnPlay;
    TNotifyEvent OnFastForward;

private:
    // State changes made under the lock; their events are raised after it.
    struct TPendingEvents {
        TPlayerState States[4] = {};
        int Count = 0;
    };

    // Runs Action under the step lock and then raises the events it caused, so
    // that a handler may start, stop or seek again, or wait for another thread.
    template <class TAction>
    void Locked(TAction&& Action);
    void Raise(const TPendingEvents& Events);
    void SetState(TPlayerState Value);
    void SetStateQuietly(TPlayerState Value) { FState.store(Value); }
    void SetRunning(bool Value, int32_t Speed, TPlayerState Running, bool StopsFromAnyState);
    void StartPlayback(int32_t Speed);
    void Resume(int32_t Speed);
    int64_t StepLocked();
    // Moves the song SongNs on, played, or after a stall skipped as a seek skips;
    // through the loop's end back to its start.
    void MoveOnLocked(int64_t SongNs, bool Stalled);
    void MoveWithinLocked(int64_t SongNs, bool Stalled);
    // Plays SongNs on, each tick's events stamped with the clock time they are due at.
    void PlayWithinLocked(int64_t SongNs);
    // The clock time at which the song reaches SongNs, as this step's clock sees it.
    int64_t DueOfSongNs(int64_t SongNs) const;
    int64_t LookAheadSongNs() const { return FLookAheadNs.load() * Rate() / 100; }
    // The song starts again from the iterator, a look-ahead from now.
    void RestartClockLocked();
    // Withdraws what was handed ahead, and takes the iterator back to the tick heard.
    void TakeBackAheadLocked();
    // The count-in runs first, played or, after a stall, passed; returns the song time left for the song.
    int64_t CountInLocked(int64_t SongNs, bool Stalled);
    // Passes what is left of the count-in, releasing a click sounding.
    void EndCountInLocked();
    void SkipStallLocked(int64_t SongNs);
    // Song ns from the position to the loop's end; NoLoopAhead when no loop end lies ahead.
    int64_t NsToLoopEndLocked() const;
    static constexpr int64_t NoLoopAhead = INT64_MAX;
    // Silences the notes and chases to Tick; going back, or Again to the tick
    // reached, resets the controllers and leaves the events at Tick due again.
    void SeekLocked(int32_t Tick, bool Again);
    int64_t NextDueTime(int64_t Now) const;
    // Song time until the next click of the count-in or event of the song; TCountIn::NoEvent when none.
    int64_t SongNsToNextEvent() const;
    int64_t Rate() const { return static_cast<int64_t>(FTempoPercent.load()) * FSpeed.load(); }
    void StopLocked();
    void RewindLocked();
    void AttachMidiDataLocked();
    void AllNotesOffLocked();
    void ResetControllersLocked();

    TTrackOutputs* FTrackOutputs = nullptr;
    TMidiInput* FMidiInput = nullptr;
    std::atomic<int32_t> FSpeed{1};
    TMidiIterator FIterator{nullptr};
    TCountIn FCountIn;
    int32_t FTimerPeriod = MinimumTimerPeriod;
    int32_t FTimerResolution = 4;
    std::atomic<TPlayerState> FState{psStopped};
    int64_t FReferenceTime = 0;   // ns of Clock at the last step
    int64_t FScaledRemainder = 0; // what the last steps' division by 100 left over
    std::atomic<int64_t> FLookAheadNs{0};
    int64_t FStepNow = 0;   // Clock at the step running
    int64_t FHeardNs = 0;   // the song time the clock has reached; the iterator is up to a look-ahead further
    int64_t FLastSentNs = INT64_MIN; // the song time of the last events handed on
    std::atomic<int32_t> FTempoPercent{100};
    bool FBoostPriority = false;
    bool FSleepUntilDue = true;
    int32_t FStopPosition = 0;
    TLoopRange FLoop;
    int64_t FLoopStartNs = 0; // the song time at which the ticks reach the loop's start
    int64_t FLoopEndNs = 0;   // and its end
    std::atomic<uint32_t> FLoopJumps{0};
    // Taken by every timer step and by every operation that moves the iterator or
    // stops the timer; a step that finds it taken tries again a little later.
    std::recursive_mutex FStepLock;
    int FLockDepth = 0;
    TPendingEvents FPending;
    TPeriodicTimer FTimer; // last: its thread ends before the rest is destroyed
};
