#include "cmpMidiPlayer.h"

#include "SendAt.h"
#include "cmpMidiOutput.h"

#include <algorithm>
#include <utility>

namespace {

// A step that finds a seek or a stop holding the lock tries again after this long.
constexpr int64_t BusyRetryNs = 100000;

// A gap between two steps longer than this is a stall of the process (a
// suspended machine, a debugger), not a late step.
constexpr int64_t StallNs = 1000000000;

// The first song nanosecond at which the ticks of Song reach Tick.
int64_t DueNsOfTick(TMidiData* Song, int32_t Tick)
{
    TMidiPosition Position(nullptr);
    Position.SetMidiData(Song);
    Position.MoveToTick(Tick);
    return Position.DueTimeNs(Tick);
}

// The tick Song has reached at SongNs.
int32_t TickOfNs(TMidiData* Song, int64_t SongNs)
{
    TMidiPosition Position(nullptr);
    Position.SetMidiData(Song);
    Position.MoveToTimeNs(std::max<int64_t>(SongNs, 0));
    return Position.Tick();
}

} // namespace

TMidiPlayer::TMidiPlayer(TComponent* Owner) : TComponent(Owner) {}

TMidiPlayer::~TMidiPlayer()
{
    BeginDestruction();
    Stop();
    FTimer.Shutdown();
}

template <class TAction>
void TMidiPlayer::Locked(TAction&& Action)
{
    TPendingEvents Events;
    {
        const std::lock_guard<std::recursive_mutex> Guard(FStepLock);
        ++FLockDepth;
        Action();
        if (--FLockDepth == 0)
            Events = std::exchange(FPending, {});
    }
    Raise(Events);
}

void TMidiPlayer::Raise(const TPendingEvents& Events)
{
    for (int I = 0; I < Events.Count; ++I) {
        const TNotifyEvent* Event = nullptr;
        switch (Events.States[I]) {
        case psStopped: Event = &OnStop; break;
        case psPaused: Event = &OnPause; break;
        case psPlaying: Event = &OnPlay; break;
        case psFastForward: Event = &OnFastForward; break;
        }
        if (Event != nullptr && *Event)
            (*Event)(this);
    }
}

void TMidiPlayer::SetState(TPlayerState Value)
{
    const TPlayerState Old = FState.exchange(Value);
    if (Old == Value || Destroying())
        return;
    if (FPending.Count == static_cast<int>(std::size(FPending.States))) // an operation changes the state twice at most
        return;
    FPending.States[FPending.Count++] = Value;
}

// Resumes from a pause; the time spent paused is never added to the song.
void TMidiPlayer::Resume(int32_t Speed)
{
    FSpeed.store(Speed);
    RestartClockLocked();
    SetState(Speed == 1 ? psPlaying : psFastForward);
    FTimer.Wake();
}

void TMidiPlayer::RestartClockLocked()
{
    FReferenceTime = Clock();
    FHeardNs = FIterator.TimeNs() - LookAheadSongNs();
    FLastSentNs = INT64_MIN;
}

void TMidiPlayer::TakeBackAheadLocked()
{
    TMidiOutputPort::WithdrawAheadEverywhere(Clock());
    TMidiData* Song = FIterator.MidiData();
    if (Song == nullptr || FHeardNs >= FIterator.TimeNs())
        return;
    const int32_t Heard = TickOfNs(Song, FHeardNs);
    if (Heard < FIterator.Tick())
        SeekLocked(Heard, false); // the events withdrawn are handed on again from there
}

void TMidiPlayer::SetLookAheadNs(int64_t Value)
{
    Locked([&] {
        FLookAheadNs.store(std::max<int64_t>(Value, 0));
        FTimer.Wake();
    });
}

void TMidiPlayer::SetPlay(bool Value) { SetRunning(Value, 1, psPlaying, true); }

void TMidiPlayer::SetFastForward(bool Value) { SetRunning(Value, 4, psFastForward, false); }

// Starts or resumes at Speed in the state Running; false stops it in that state,
// or in any state but stopped when StopsFromAnyState.
void TMidiPlayer::SetRunning(bool Value, int32_t Speed, TPlayerState Running, bool StopsFromAnyState)
{
    Locked([&] {
        const TPlayerState Current = FState.load();
        if (Value) {
            if (Current == psStopped)
                StartPlayback(Speed);
            else if (Current != Running)
                Resume(Speed);
        } else if (Current == Running || (StopsFromAnyState && Current != psStopped)) {
            StopLocked();
        }
    });
}

void TMidiPlayer::SetPaused(bool Value)
{
    Locked([&] {
        const TPlayerState Current = FState.load();
        if (Value && (Current == psPlaying || Current == psFastForward)) {
            FCountIn.Release(OnCountIn);
            TakeBackAheadLocked();
            SetState(psPaused);
        }
        else if (!Value && Current == psPaused)
            Resume(FSpeed.load());
    });
}

void TMidiPlayer::StartPlayback(int32_t Speed)
{
    if (FTrackOutputs == nullptr || !FTrackOutputs->Active()) {
        SetStateQuietly(psPlaying);
        SetState(psStopped);
        return;
    }
    FIterator.SetMidiData(FTrackOutputs->MidiData());
    const int32_t Here = FIterator.Tick();
    FIterator.SetTick(FStopPosition); // chase to where playback last stopped, and back
    SetStateQuietly(psPaused);
    FIterator.SetTick(Here);
    FSpeed.store(Speed);
    RestartClockLocked();
    FScaledRemainder = 0;
    if (!FTimer.Start(FTimerResolution, FBoostPriority, [this] { return TimerProc(); })) {
        SetState(psStopped);
        return;
    }
    SetState(Speed == 1 ? psPlaying : psFastForward);
}

int64_t TMidiPlayer::TimerProc()
{
    TPendingEvents Events;
    int64_t Wake = TPeriodicTimer::NoWish;
    {
        const std::unique_lock<std::recursive_mutex> Guard(FStepLock, std::try_to_lock);
        if (!Guard.owns_lock())
            return Clock() + BusyRetryNs;
        const TPlayerState State = FState.load();
        if (State != psPlaying && State != psFastForward)
            return TPeriodicTimer::UntilWoken; // a pause ends with Resume, which wakes the timer
        ++FLockDepth;
        Wake = StepLocked();
        --FLockDepth;
        Events = std::exchange(FPending, {});
    }
    Raise(Events);
    return Wake;
}

int64_t TMidiPlayer::StepLocked()
{
    const int64_t Now = Clock();
    const int64_t Gap = Now - FReferenceTime;
    // Song time to the nanosecond; the fraction of the division by 100 is carried
    // to the next step, so that a tempo other than 100 % does not drift.
    const int64_t Scaled = Gap * Rate() + FScaledRemainder;
    FReferenceTime = Now;
    FStepNow = Now;
    FScaledRemainder = Scaled % 100;
    const int64_t SongNs = CountInLocked(Scaled / 100, Gap > StallNs);
    if (!FCountIn.Running()) { // else the song waits for the bar's end
        FHeardNs += SongNs;
        // The iterator runs a look-ahead in front of the clock.
        MoveOnLocked(std::max<int64_t>(FHeardNs + LookAheadSongNs() - FIterator.TimeNs(), 0), Gap > StallNs);
    }
    if (FIterator.Finished()) {
        if (FHeardNs < FLastSentNs) // the last events handed ahead are still to sound
            return DueOfSongNs(FLastSentNs);
        StopLocked();
        return TPeriodicTimer::NoWish;
    }
    return FSleepUntilDue ? NextDueTime(Now) : TPeriodicTimer::NoWish;
}

// The events before the loop's end go out, then the song is at the loop's start
// as a seek would take it there, and goes on by what was left of the step: time
// past the end beyond whole rounds of a loop shorter than the step is not played.
void TMidiPlayer::MoveOnLocked(int64_t SongNs, bool Stalled)
{
    const int64_t ToEnd = NsToLoopEndLocked();
    if (SongNs < ToEnd) {
        MoveWithinLocked(SongNs, Stalled);
        return;
    }
    const int64_t Reached = FIterator.TimeNs() + SongNs;
    if (!Stalled)
        PlayWithinLocked(ToEnd - 1); // the ticks before the end
    const int64_t IntoLoop = (SongNs - ToEnd) % (FLoopEndNs - FLoopStartNs);
    {
        // The notes end and the chase goes out at the loop's end, not when it was handed on.
        const TSendAtScope AtLoopEnd(Stalled ? NotStamped : DueOfSongNs(FLoopEndNs));
        SeekLocked(FLoop.StartTick, true); // a loop shorter than a step ends where it starts
    }
    FHeardNs -= Reached - (FLoopStartNs + IntoLoop); // the clock goes on from the loop's start too
    MoveWithinLocked(FLoopStartNs + IntoLoop - FIterator.TimeNs(), Stalled);
    FLoopJumps.fetch_add(1);
}

void TMidiPlayer::MoveWithinLocked(int64_t SongNs, bool Stalled)
{
    if (Stalled)
        SkipStallLocked(SongNs);
    else
        PlayWithinLocked(SongNs);
}

// Tick by tick, each up to the song time of the next event, so that every event's
// due time follows from its own time even across a change of tempo.
void TMidiPlayer::PlayWithinLocked(int64_t SongNs)
{
    const int64_t End = FIterator.TimeNs() + SongNs;
    do {
        const int32_t Next = FIterator.NextEventTick();
        const int64_t To = Next == INT32_MAX ? End : std::clamp(FIterator.DueTimeNs(Next), FIterator.TimeNs(), End);
        const TSendAtScope Stamp(DueOfSongNs(To));
        FIterator.AdvanceNs(To - FIterator.TimeNs());
        if (Next != INT32_MAX && FIterator.NextEventTick() != Next)
            FLastSentNs = To;
        else if (To < End) // ticks of no length hold the next event at this time: the rest at once
            FIterator.AdvanceNs(End - FIterator.TimeNs());
    } while (FIterator.TimeNs() < End);
}

int64_t TMidiPlayer::DueOfSongNs(int64_t SongNs) const
{
    const int64_t PerNs = Rate(); // song ns per clock ns, times 100
    if (PerNs <= 0)
        return FStepNow;
    return FStepNow + static_cast<int64_t>(static_cast<__int128>(SongNs - FHeardNs) * 100 / PerNs);
}

int64_t TMidiPlayer::CountInLocked(int64_t SongNs, bool Stalled)
{
    if (!FCountIn.Running())
        return SongNs;
    if (Stalled)
        return FCountIn.Skip(SongNs, OnCountIn);
    // The clicks are handed ahead as the song's events are: each due a look-ahead after its beat.
    return FCountIn.Advance(SongNs, [this](const TEventData& Click, int64_t SongNsAgo) {
        const TSendAtScope Stamp(DueOfSongNs(FHeardNs + LookAheadSongNs() - SongNsAgo));
        if (OnCountIn)
            OnCountIn(Click);
    });
}

void TMidiPlayer::EndCountInLocked() { FCountIn.Skip(FCountIn.LengthNs(), OnCountIn); }

// After a stall the song goes on where the clock says, reached as a seek reaches
// it, instead of sending all that fell due meanwhile in one burst.
void TMidiPlayer::SkipStallLocked(int64_t SongNs)
{
    AllNotesOffLocked(); // the skip passes their Note Offs by
    FIterator.SkipNs(SongNs);
    FLastSentNs = INT64_MIN;
}

int64_t TMidiPlayer::NsToLoopEndLocked() const
{
    if (FLoop.Empty() || FIterator.Tick() >= FLoop.EndTick)
        return NoLoopAhead;
    return FLoopEndNs - FIterator.TimeNs();
}

// The clock time at which the scaled song time reaches the next event, or the
// loop's end when that comes first.
int64_t TMidiPlayer::NextDueTime(int64_t Now) const
{
    const int64_t SongToGo = SongNsToNextEvent();
    const int64_t PerNs = Rate(); // song ns per clock ns, times 100
    if (SongToGo == TCountIn::NoEvent || PerNs <= 0)
        return TPeriodicTimer::NoWish;
    if (SongToGo <= 0)
        return Now;
    // In 128 bits: the next event of a song at the slowest tempo may be centuries away.
    const __int128 ClockToGo = (static_cast<__int128>(SongToGo) * 100 - FScaledRemainder + PerNs - 1) / PerNs;
    return ClockToGo < TPeriodicTimer::NoWish - Now ? Now + static_cast<int64_t>(ClockToGo) : TPeriodicTimer::NoWish;
}

int64_t TMidiPlayer::SongNsToNextEvent() const
{
    const int32_t Next = FIterator.NextEventTick();
    const int64_t ToEvent = Next == INT32_MAX ? TCountIn::NoEvent : FIterator.DueTimeNs(Next) - FIterator.TimeNs();
    static_assert(NoLoopAhead == TCountIn::NoEvent, "no event ahead and no loop's end ahead are one value");
    const int64_t InSong = std::min(ToEvent, NsToLoopEndLocked());
    return FCountIn.Running() ? FCountIn.NsToNext(InSong) : InSong;
}

void TMidiPlayer::SetCountIn(const TCountIn& Value)
{
    Locked([&] { FCountIn = Value; });
}

void TMidiPlayer::Stop()
{
    Locked([this] { StopLocked(); });
}

void TMidiPlayer::StopLocked()
{
    EndCountInLocked();
    if (FState.load() >= psPaused && FTimer.Running()) {
        FTimer.Stop();
        TMidiOutputPort::WithdrawAheadEverywhere(Clock());
        AllNotesOffLocked();
        FStopPosition = FIterator.Tick();
    }
    SetState(psStopped);
}

int32_t TMidiPlayer::Position()
{
    const std::lock_guard<std::recursive_mutex> Guard(FStepLock);
    return FIterator.Tick();
}

int64_t TMidiPlayer::Time()
{
    const std::lock_guard<std::recursive_mutex> Guard(FStepLock);
    return FIterator.Time();
}

void TMidiPlayer::SetPosition(int32_t Value)
{
    Locked([&] {
        EndCountInLocked();
        TMidiOutputPort::WithdrawAheadEverywhere(Clock());
        SeekLocked(Value, false);
        RestartClockLocked(); // the seek's own time is not song time
        FTimer.Wake();
    });
}

void TMidiPlayer::SeekLocked(int32_t Tick, bool Again)
{
    AllNotesOffLocked();
    if (Tick < FIterator.Tick() || (Again && Tick == FIterator.Tick())) {
        ResetControllersLocked();
        FIterator.Reset();
    }
    FIterator.SetTick(Tick);
}

TLoopRange TMidiPlayer::Loop()
{
    const std::lock_guard<std::recursive_mutex> Guard(FStepLock);
    return FLoop;
}

void TMidiPlayer::SetLoop(TLoopRange Value)
{
    Locked([&] {
        TMidiData* Song = FTrackOutputs != nullptr ? FTrackOutputs->MidiData() : nullptr;
        FLoop = {};
        if (Song == nullptr || Value.Empty())
            return;
        FLoopStartNs = DueNsOfTick(Song, Value.StartTick);
        FLoopEndNs = DueNsOfTick(Song, Value.EndTick);
        if (FLoopEndNs > FLoopStartNs) // ticks of no length (a tempo of 0 ms a quarter) make no loop
            FLoop = Value;
        FTimer.Wake(); // the loop's end may come before the next event
    });
}

void TMidiPlayer::SetTimerPeriod(int32_t Value)
{
    if (Value != FTimerPeriod)
        FTimerPeriod = Value > MinimumTimerPeriod ? Value : MinimumTimerPeriod;
}

void TMidiPlayer::SetTimerResolution(int32_t Value)
{
    FTimerResolution = Value;
    FTimer.SetInterval(Value);
}

void TMidiPlayer::SetTempoPercent(int32_t Value)
{
    FTempoPercent.store(Value);
    FTimer.Wake(); // the next event falls due at another time now
}

void TMidiPlayer::SetSendSysex(bool Value)
{
    Locked([&] { FIterator.SetSendSysex(Value); });
}

void TMidiPlayer::SetTrackOutputs(TTrackOutputs* Value)
{
    Locked([&] {
        if (Value == FTrackOutputs)
            return;
        RewindLocked();
        FTrackOutputs = Value;
        FIterator.SetTrackOutputs(Value);
        AttachMidiDataLocked();
    });
}

void TMidiPlayer::Rewind()
{
    Locked([this] { RewindLocked(); });
}

void TMidiPlayer::RewindLocked()
{
    StopLocked();
    FIterator.SetBarBeatTick(0, 0, 0);
}

// Measured from the song's start: the song object may have been loaded anew since
// the iterator last moved in it, and what it knows of the resolution and the tempo
// map would be the song's before.
void TMidiPlayer::SeekToEnd()
{
    Locked([this] {
        FIterator.SetMidiData(FTrackOutputs != nullptr ? FTrackOutputs->MidiData() : nullptr);
        TMidiOutputPort::WithdrawAheadEverywhere(Clock());
        AllNotesOffLocked();
        FIterator.Reset();
        FIterator.SeekToEnd();
        RestartClockLocked();
    });
}

void TMidiPlayer::AttachMidiData()
{
    Locked([this] { AttachMidiDataLocked(); });
}

void TMidiPlayer::AttachMidiDataLocked()
{
    StopLocked();
    const bool Usable = FTrackOutputs != nullptr && FTrackOutputs->Active();
    FIterator.SetMidiData(Usable ? FTrackOutputs->MidiData() : nullptr);
    FLoop = {}; // the loop was the song's before
}

void TMidiPlayer::AllNotesOff()
{
    Locked([this] { AllNotesOffLocked(); });
}

void TMidiPlayer::AllNotesOffLocked()
{
    if (FTrackOutputs != nullptr)
        FTrackOutputs->AllNotesOff();
}

void TMidiPlayer::ResetControllers()
{
    Locked([this] { ResetControllersLocked(); });
}

void TMidiPlayer::ResetControllersLocked()
{
    if (FTrackOutputs != nullptr)
        FTrackOutputs->ResetControllers();
}
