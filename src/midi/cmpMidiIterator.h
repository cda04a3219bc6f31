// A position in a song in ticks, milliseconds and bar/beat/tick, with the tempo
// map that links them, and the iterator that delivers due events as it moves.
// Milliseconds are 64-bit: a song at a slow tempo lasts longer than 2^31 ms.
#pragma once

#include "cmpMidiData.h"
#include "cmpTrackOutputs.h"
#include "platform/Component.h"

#include <cstdint>
#include <vector>

class TMidiPosition : public TComponent {
public:
    explicit TMidiPosition(TComponent* Owner);

    // Copies every field from another position; raises EInvalidCast for other classes.
    void Assign(const TComponent* Source);

    TMidiData* MidiData() const { return FMidiData; }
    // Binding another song keeps the tick position under the new song's tempo map.
    void SetMidiData(TMidiData* Value);

    virtual void Reset();
    virtual void PositionChanged() {}

    void MoveToTick(int32_t Target);
    void MoveToTime(int64_t Milliseconds);
    // As MoveToTime, to the nanosecond: the tick follows the time exactly.
    void MoveToTimeNs(int64_t Nanoseconds);
    void SetTick(int32_t Target);
    void SetTime(int64_t Milliseconds);
    void SetTimeNs(int64_t Nanoseconds);
    void SetBarBeatTick(int32_t Bar, int32_t Beat, int32_t Tick);
    int32_t LastEventTick() const;
    void SeekToEnd() { SetTick(LastEventTick()); }

    int32_t Tick() const { return FTick; }
    int64_t Time() const { return FTime; }
    // The song time to the nanosecond; Time is its whole milliseconds.
    int64_t TimeNs() const { return FTimeNs; }
    // The first nanosecond at which Tick reaches Target, under the tempo in force
    // now (right for every tick up to the next tempo change).
    int64_t DueTimeNs(int32_t Target) const;
    int32_t Bar() const { return FBar; }
    int32_t Beat() const { return FBeat; }
    int32_t BeatTick() const { return FBeatTick; }
    int32_t Tempo() const { return FTempo; }
    int32_t PPQN() const { return FPPQN; }
    int32_t TicksPerBeat() const { return FTicksPerBeat; }
    int32_t TicksPerBar() const { return FTicksPerBar; }

private:
    void ResetPosition();
    void RecalcBeatLength();
    int64_t TimeOfTick(int32_t Tick) const;
    int64_t TimeNsOfTick(int32_t Tick) const;
    int32_t TicksSinceTempo(int64_t Nanoseconds) const;
    void MoveToTimeExactly(int64_t Nanoseconds, int64_t Milliseconds);
    void SetTickTime();
    void SetMusicalPosition(int32_t R);
    // The next event of the first track not yet examined, or nullptr.
    const TTrackEvent* NextMapEvent() const;
    enum class TMapChange { None, Tempo, TimeSignature };
    // Applies Event if it is a tempo or time-signature change.
    TMapChange ApplyMapEvent(const TTrackEvent& Event);
    void ApplyTimeSignature(int32_t EventTick, uint8_t Numerator, uint8_t Denominator);
    void ApplyTempo(int32_t EventTick, int32_t MsPerQuarter);
    int32_t RelativeTicks(int32_t Bar, int32_t Beat, int32_t Tick) const;

    TMidiData* FMidiData = nullptr;
    int32_t FTick = 0;
    int64_t FTime = 0;
    int64_t FTimeNs = 0;
    int32_t FPPQN = 180;
    int32_t FTempo = 600;
    int32_t FTempoTick = 0;
    int64_t FTempoTime = 0;
    int32_t FDenominator = 2;
    int32_t FNumerator = 4;
    int32_t FMeterTick = 0;
    int32_t FMeterBar = 0;
    int32_t FTicksPerBar = 720;
    int32_t FTicksPerBeat = 180;
    int32_t FBar = 0;
    int32_t FBeat = 0;
    int32_t FBeatTick = 0;
    int32_t FMapCursor = 0;
};

class TMidiIterator : public TMidiPosition {
public:
    explicit TMidiIterator(TComponent* Owner);
    ~TMidiIterator() override;

    TTrackOutputs* TrackOutputs() const { return FTrackOutputs; }
    // Rewinds the entries' cursors and sends their initial programs.
    void SetTrackOutputs(TTrackOutputs* Value);

    void Reset() override;
    // Delivers every event of every track before Tick: notes only while Playing.
    void PositionChanged() override;
    // Moves the song time forward by Milliseconds, delivering notes too: while
    // playing, the events at the new tick itself are due and go out.
    void Advance(int64_t Milliseconds);
    void AdvanceNs(int64_t Nanoseconds);
    // Moves the song time forward as a seek moves it: the notes passed are not
    // sent, controllers and programs are chased.
    void SkipNs(int64_t Nanoseconds);
    // The tick of the first event not yet delivered, or INT32_MAX when none is left.
    int32_t NextEventTick() const;

    bool Playing() const { return FPlaying; }
    bool Finished() const { return FFinished; }

    // False (the default): system-exclusive events are never sent. True: they go
    // to their track's port at their time, and a seek sends those it passes, in
    // order of time, before the chase. Meta events are never sent; a port event
    // moves its track to that port when the routing follows song ports.
    bool SendSysex() const { return FSendSysex; }
    void SetSendSysex(bool Value);

private:
    void RewindTracks();
    void MoveOnNs(int64_t Nanoseconds, bool Playing);
    // The system-exclusive events before Target, of every track, in order of time, from
    // the last device reset among them on.
    void SendPassedSysex(int32_t Target);
    // GM System On, GS Reset or XG System On.
    static bool IsSystemReset(const TMidiTrackStream& Track, const TTrackEvent& Event);
    void SendSysexEvent(const TTrackOutput& Entry, const TTrackEvent& Event);

    bool FPlaying = false;
    TTrackOutputs* FTrackOutputs = nullptr;
    bool FFinished = true;
    bool FSendSysex = false;
    std::vector<uint8_t> FSysexMessage; // room for F0 and a block, so that playback allocates nothing
};
