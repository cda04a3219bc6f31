/*
 * Keeps a song position as tick, millisecond, nanosecond and bar/beat/tick, and delivers the
 * song's events as that position moves. TMidiPosition reads tempo and time-signature events from
 * track 0 through a map cursor. Time is measured from the last tempo change (FTempoTick,
 * FTempoTime) and bars from the last time signature (FMeterTick, FMeterBar). Moves only go
 * forward: a target earlier than the current position calls the virtual Reset, then replays the
 * map from the start. TMidiIterator overrides Reset and PositionChanged so that each Set* call or
 * advance rewinds or moves the track cursors and sends what lies between them and the new tick.
 */
#include "cmpMidiIterator.h"

#include "SongPorts.h"
#include "platform/SystemResets.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace {

// Standard MIDI File meta types, compared with the first byte of an event's block.
constexpr uint8_t MetaTempo = 0x51;
constexpr uint8_t MetaTimeSignature = 0x58;

// A divisor that cannot be zero: songs with a zero division, tempo or beat
// length still play instead of crashing.
int64_t Divisor(int32_t Value) { return Value != 0 ? Value : 1; }

// Products are formed in 64 bits and truncated toward zero, so that songs of
// several hours convert without overflow.
int64_t MulDiv(int64_t A, int64_t B, int32_t C) { return A * B / Divisor(C); }

constexpr int64_t NsPerMs = 1000000;

// Nanosecond conversions are done in 128 bits: a long song's time in ns times
// its PPQN no longer fits in 64 bits.
__int128 MulDivNs(__int128 A, int64_t B, int64_t C) { return A * B / C; }

// Ceiling division for positive products, so a due time is never early. For example, product 7 and
// C 3 give (7+2)/3 = 3. Zero and negative products truncate toward zero.
__int128 MulDivNsUp(__int128 A, int64_t B, int64_t C)
{
    const __int128 Product = A * B;
    return Product > 0 ? (Product + C - 1) / C : Product / C;
}

__int128 NsOfMs(int64_t Milliseconds) { return static_cast<__int128>(Milliseconds) * NsPerMs; }

// A song time in ns as it is kept: past 2^63 ns (292 years; a song of one tick a
// quarter at 16.777 s lasts up to 1,100) it stays at the largest that 64 bits hold.
int64_t SaturatedNs(__int128 Nanoseconds)
{
    // Only the upper bound is clamped; negative times pass through unchanged.
    return static_cast<int64_t>(std::min<__int128>(Nanoseconds, std::numeric_limits<int64_t>::max()));
}

// The block starts with the meta type byte and its data follows it, so a tempo event needs 1 + 3 =
// 4 bytes.
bool IsMeta(const TTrackEvent& Event, const uint8_t* Block, uint8_t Type, uint16_t MinLength)
{
    return Event.Data.Status == 0xFF && Event.DataLength >= MinLength && Block[0] == Type;
}

} // namespace

// --- TMidiPosition ---

TMidiPosition::TMidiPosition(TComponent* Owner) : TComponent(Owner) { ResetPosition(); }

// The map cursor is copied with the rest, so the copy walks the same song's map on from the same
// event.
void TMidiPosition::Assign(const TComponent* Source)
{
    const auto* Other = dynamic_cast<const TMidiPosition*>(Source);
    if (Other == nullptr)
        throw EInvalidCast();
    FMidiData = Other->FMidiData;
    FTick = Other->FTick;
    FTime = Other->FTime;
    FTimeNs = Other->FTimeNs;
    FPPQN = Other->FPPQN;
    FTempo = Other->FTempo;
    FTempoTick = Other->FTempoTick;
    FTempoTime = Other->FTempoTime;
    FDenominator = Other->FDenominator;
    FNumerator = Other->FNumerator;
    FMeterTick = Other->FMeterTick;
    FMeterBar = Other->FMeterBar;
    FTicksPerBar = Other->FTicksPerBar;
    FTicksPerBeat = Other->FTicksPerBeat;
    FBar = Other->FBar;
    FBeat = Other->FBeat;
    FBeatTick = Other->FBeatTick;
    FMapCursor = Other->FMapCursor;
}

void TMidiPosition::SetMidiData(TMidiData* Value)
{
    if (Value == FMidiData)
        return;
    FMidiData = Value;
    // Reset zeroes FTick, so the tick is saved first; SetTick then replays the new song's map up
    // to it and delivers events.
    const int32_t Remembered = FTick;
    Reset();
    SetTick(Remembered);
}

void TMidiPosition::Reset() { ResetPosition(); }

void TMidiPosition::ResetPosition()
{
    FTick = 0;
    FTime = 0;
    FTimeNs = 0;
    // Without a song: 180 PPQN, 600 ms per quarter, and 4/4. The denominator is stored as a power
    // of two, so 2 means a quarter note.
    FPPQN = FMidiData != nullptr ? FMidiData->PPQN() : 180;
    FTempo = 600;
    FTempoTick = 0;
    FTempoTime = 0;
    FDenominator = 2;
    FNumerator = 4;
    FMeterTick = 0;
    FMeterBar = 0;
    RecalcBeatLength();
    FBar = 0;
    FBeat = 0;
    FBeatTick = 0;
    FMapCursor = 0;
}

// Ticks per beat are PPQN·4/2^Denominator. At 480 PPQN, denominator 3 gives 480>>1 = 240 and
// denominator 1 gives 480<<1 = 960. A shift of 32 or more gives 0, which Divisor later treats as
// 1.
void TMidiPosition::RecalcBeatLength()
{
    const auto Ppqn = static_cast<uint32_t>(FPPQN);
    if (FDenominator > 2)
        FTicksPerBeat = static_cast<int32_t>(FDenominator - 2 < 32 ? Ppqn >> (FDenominator - 2) : 0);
    else if (FDenominator < 2)
        FTicksPerBeat = static_cast<int32_t>(Ppqn << (2 - FDenominator));
    else
        FTicksPerBeat = FPPQN;
    FTicksPerBar = static_cast<int32_t>(static_cast<int64_t>(FTicksPerBeat) * FNumerator);
}

int64_t TMidiPosition::TimeOfTick(int32_t Tick) const
{
    // Extrapolates from the last tempo anchor, so it holds only for ticks under that tempo. At 600
    // ms and 180 PPQN with the anchor at 0, tick 90 maps to 300 ms.
    return FTempoTime + MulDiv(static_cast<int64_t>(Tick) - FTempoTick, FTempo, FPPQN);
}

int64_t TMidiPosition::TimeNsOfTick(int32_t Tick) const
{
    return SaturatedNs(NsOfMs(FTempoTime) + MulDivNs(static_cast<int64_t>(Tick) - FTempoTick, FTempo * NsPerMs, Divisor(FPPQN)));
}

int64_t TMidiPosition::DueTimeNs(int32_t Target) const
{
    // Rounding up makes TicksSinceTempo of the result reach Target. At 7 PPQN and 1 ms per
    // quarter, tick 1 is due at ⌈1e6/7⌉ = 142858 ns, which maps back to 1 tick, while 142857 ns
    // maps back to 0.
    return SaturatedNs(NsOfMs(FTempoTime) + MulDivNsUp(static_cast<int64_t>(Target) - FTempoTick, FTempo * NsPerMs, Divisor(FPPQN)));
}

int32_t TMidiPosition::TicksSinceTempo(int64_t Nanoseconds) const
{
    // The inverse of TimeNsOfTick, truncated, so a time between two ticks gives the earlier one.
    return static_cast<int32_t>(MulDivNs(Nanoseconds - NsOfMs(FTempoTime), FPPQN, Divisor(FTempo) * NsPerMs));
}

void TMidiPosition::SetTickTime()
{
    FTime = TimeOfTick(FTick);
    FTimeNs = TimeNsOfTick(FTick);
}

void TMidiPosition::SetMusicalPosition(int32_t R)
{
    // R counts ticks since the meter's start. In 4/4 at 180 PPQN, R = 1000 gives 5 beats with 100
    // ticks over, that is bar FMeterBar+1, beat 1. Zero lengths divide as 1.
    const int32_t Beats = static_cast<int32_t>(R / Divisor(FTicksPerBeat));
    FBeatTick = static_cast<int32_t>(R % Divisor(FTicksPerBeat));
    FBar = static_cast<int32_t>(FMeterBar + Beats / Divisor(FNumerator));
    FBeat = static_cast<int32_t>(Beats % Divisor(FNumerator));
    FTick = FMeterTick + R;
}

const TTrackEvent* TMidiPosition::NextMapEvent() const
{
    if (FMidiData == nullptr)
        return nullptr;
    const TMidiTrackStream* First = FMidiData->Tracks(0);
    return First != nullptr ? First->Events(FMapCursor) : nullptr;
}

TMidiPosition::TMapChange TMidiPosition::ApplyMapEvent(const TTrackEvent& Event)
{
    const int32_t EventTick = Event.Tick;
    const uint8_t* Block = FMidiData->Tracks(0)->Block(Event);
    if (IsMeta(Event, Block, MetaTimeSignature, 3)) {
        ApplyTimeSignature(EventTick, Block[1], Block[2]);
        return TMapChange::TimeSignature;
    }
    if (IsMeta(Event, Block, MetaTempo, 4)) {
        const uint8_t* Bytes = Block + 1;
        // The tempo data is 24-bit big-endian microseconds per quarter, truncated here to
        // milliseconds. For example, 500000 becomes 500.
        ApplyTempo(EventTick, static_cast<int32_t>(((Bytes[0] << 16) | (Bytes[1] << 8) | Bytes[2]) / 1000));
        return TMapChange::Tempo;
    }
    return TMapChange::None;
}

void TMidiPosition::ApplyTimeSignature(int32_t EventTick, uint8_t Numerator, uint8_t Denominator)
{
    const int64_t Span = static_cast<int64_t>(EventTick) - FMeterTick;
    const int64_t BarLength = Divisor(FTicksPerBar);
    // A partial bar before the change counts as a whole bar. With 720-tick bars, a meter at 0 and
    // the change at 1000, FMeterBar rises by 1 + 1 = 2.
    FMeterBar = static_cast<int32_t>(FMeterBar + Span / BarLength + (Span % BarLength > 0 ? 1 : 0));
    FMeterTick = EventTick;
    FNumerator = Numerator;
    FDenominator = Denominator;
    RecalcBeatLength();
}

void TMidiPosition::ApplyTempo(int32_t EventTick, int32_t MsPerQuarter)
{
    // The anchor time must be taken under the old tempo before FTempo changes; swapping these
    // lines would time the change with its own tempo.
    FTempoTime = TimeOfTick(EventTick);
    FTempoTick = EventTick;
    FTempo = MsPerQuarter;
}

int32_t TMidiPosition::RelativeTicks(int32_t Bar, int32_t Beat, int32_t Tick) const
{
    // Counts from the current meter's start, so a bar before FMeterBar gives a negative count.
    return static_cast<int32_t>(static_cast<int64_t>(Bar - FMeterBar) * FTicksPerBar
        + static_cast<int64_t>(Beat) * FTicksPerBeat + Tick);
}

void TMidiPosition::MoveToTick(int32_t Target)
{
    if (Target < FTick)
        Reset();
    // R is kept relative to FMeterTick, so FMeterTick + R stays equal to Target when a time
    // signature moves the meter. A negative target stops here, after the reset.
    int32_t R = static_cast<int32_t>(static_cast<int64_t>(Target) - FMeterTick);
    if (R < 0)
        return;
    while (const TTrackEvent* Event = NextMapEvent()) {
        const int32_t EventTick = Event->Tick;
        // An event at exactly the target is applied, so a change on the target tick is in force
        // there. Tempo changes leave R alone because R counts from the meter, not from the tempo
        // anchor.
        if (EventTick > static_cast<int64_t>(FMeterTick) + R)
            break;
        ++FMapCursor;
        const int32_t MeterTickBefore = FMeterTick;
        if (ApplyMapEvent(*Event) == TMapChange::TimeSignature)
            R -= EventTick - MeterTickBefore; // the meter now starts at the event
    }
    SetMusicalPosition(R);
    SetTickTime();
}

void TMidiPosition::MoveToTime(int64_t Milliseconds)
{
    if (Milliseconds < FTime)
        Reset();
    // The nanosecond time is saturated, while the millisecond time is kept as given.
    MoveToTimeExactly(SaturatedNs(NsOfMs(Milliseconds)), Milliseconds);
}

void TMidiPosition::MoveToTimeNs(int64_t Nanoseconds)
{
    if (Nanoseconds < FTimeNs)
        Reset();
    // Floor division, so -1 ns becomes -1 ms and not 0.
    const int64_t Whole = Nanoseconds / NsPerMs - (Nanoseconds % NsPerMs < 0 ? 1 : 0);
    MoveToTimeExactly(Nanoseconds, Whole);
}

// Sets the time and moves the tick to it, from where the tempo map stands.
void TMidiPosition::MoveToTimeExactly(int64_t Nanoseconds, int64_t Milliseconds)
{
    FTime = Milliseconds;
    FTimeNs = Nanoseconds;
    // D counts ticks since the tempo anchor. Without a song, only the time changes and the tick
    // stays where it was.
    int32_t D = TicksSinceTempo(FTimeNs);
    if (FMidiData == nullptr)
        return;
    while (const TTrackEvent* Event = NextMapEvent()) {
        if (Event->Tick > static_cast<int64_t>(FTempoTick) + D)
            break;
        ++FMapCursor;
        // Each tempo change at or before the tick reached re-anchors the time, so D is recomputed
        // from the new anchor. Time signatures do not alter D.
        if (ApplyMapEvent(*Event) == TMapChange::Tempo)
            D = TicksSinceTempo(FTimeNs);
    }
    SetMusicalPosition(static_cast<int32_t>(static_cast<int64_t>(D) + FTempoTick - FMeterTick));
}

// The Set* methods are the Move* methods followed by PositionChanged; the Move* methods alone
// deliver nothing.
void TMidiPosition::SetTick(int32_t Target)
{
    MoveToTick(Target);
    PositionChanged();
}

void TMidiPosition::SetTime(int64_t Milliseconds)
{
    MoveToTime(Milliseconds);
    PositionChanged();
}

void TMidiPosition::SetTimeNs(int64_t Nanoseconds)
{
    MoveToTimeNs(Nanoseconds);
    PositionChanged();
}

void TMidiPosition::SetBarBeatTick(int32_t Bar, int32_t Beat, int32_t Tick)
{
    // The position is reset only when the target lies before the current bar, beat and tick. The
    // target's bar is counted in the meter found at the target, hence the recomputation below.
    if (Bar < FBar || (Bar == FBar && (Beat < FBeat || (Beat == FBeat && Tick < FBeatTick))))
        Reset();
    int32_t R = RelativeTicks(Bar, Beat, Tick);
    if (R < 0)
        return;
    while (const TTrackEvent* Event = NextMapEvent()) {
        if (Event->Tick > static_cast<int64_t>(FMeterTick) + R)
            break;
        ++FMapCursor;
        if (ApplyMapEvent(*Event) == TMapChange::TimeSignature)
            R = RelativeTicks(Bar, Beat, Tick);
    }
    SetMusicalPosition(R);
    SetTickTime();
    PositionChanged();
}

int32_t TMidiPosition::LastEventTick() const
{
    if (FMidiData == nullptr)
        return 0;
    int32_t Last = 0;
    // Gives 0 when there is no song or no tracks.
    for (int32_t T = 0; T < FMidiData->TrackCount(); ++T)
        Last = std::max(Last, FMidiData->Tracks(T)->LastMessageTick());
    return Last;
}

// --- TMidiIterator ---

TMidiIterator::TMidiIterator(TComponent* Owner) : TMidiPosition(Owner) {}

TMidiIterator::~TMidiIterator() { BeginDestruction(); }

// The position is not moved, and FFinished keeps its value until the next Reset or move.
void TMidiIterator::SetTrackOutputs(TTrackOutputs* Value)
{
    FTrackOutputs = Value;
    if (Value != nullptr) {
        Value->RewindCursors();
        Value->SendInitialPatches();
    }
}

// Backward moves call this, so track cursors rewind and initial patches go out again before the
// chase. FFinished stays true only if every track is empty.
void TMidiIterator::Reset()
{
    TMidiPosition::Reset();
    FFinished = true;
    if (FTrackOutputs == nullptr)
        return;
    RewindTracks();
}

void TMidiIterator::RewindTracks()
{
    FTrackOutputs->RewindCursors();
    FTrackOutputs->SendInitialPatches();
    for (int32_t I = 0; I < FTrackOutputs->Count(); ++I) {
        if (FTrackOutputs->Items(I)->Track->EventCount() > 0) {
            FFinished = false;
            return;
        }
    }
}

// Delivers each track's events from its cursor toward Tick. A seek stops before events at Tick,
// skips notes and chases the other channel messages; system-exclusive events passed are sent
// earlier, in one batch. Playback includes events at Tick and sends system-exclusive events where
// they fall.
void TMidiIterator::PositionChanged()
{
    FFinished = true;
    if (FTrackOutputs == nullptr)
        return;
    const int32_t Target = Tick();
    // Runs before any cursor advances, because it scans from the current cursors, and it sends its
    // events ahead of the chased controllers.
    if (SendSysex() && !FPlaying)
        SendPassedSysex(Target);
    const bool RaiseEvents = static_cast<bool>(FTrackOutputs->OnEvent) && !Destroying();
    for (int32_t I = 0; I < FTrackOutputs->Count(); ++I) {
        TTrackOutput& Entry = *FTrackOutputs->Items(I);
        const TMidiTrackStream& Track = *Entry.Track;
        int32_t Cursor = Entry.Cursor;
        for (; Cursor < Track.EventCount(); ++Cursor) {
            const TTrackEvent& Event = *Track.Events(Cursor);
            // A seek leaves the events at its target for playback; playback sends
            // them as soon as the tick is reached.
            if (Event.Tick > Target || (Event.Tick == Target && !FPlaying))
                break;
            const TEventData Data = Event.Data;
            const uint8_t Kind = Data.Status & 0xF0;
            if (Data.Status == 0xFF) {
                if (const int32_t Number = PortEventNumber(Track, Event); Number >= 0)
                    FTrackOutputs->FollowPortEvent(Entry, Number);
                continue;
            }
            if (Data.Status >= 0xF0) {
                if (FPlaying && SendSysex())
                    SendSysexEvent(Entry, Event);
                continue;
            }
            // Note Ons and Note Offs passed by a seek are dropped; controllers, programs, pitch
            // bend and pressure still go out.
            if (!FPlaying && (Kind == 0x80 || Kind == 0x90))
                continue;
            Entry.Port->SendEvent(Data);
            if (RaiseEvents)
                FTrackOutputs->OnEvent(this, I, Data);
        }
        Entry.Cursor = Cursor;
        // FFinished ends true only when every cursor has reached the end of its track.
        if (Cursor < Track.EventCount())
            FFinished = false;
    }
}

void TMidiIterator::SetSendSysex(bool Value)
{
    FSendSysex = Value;
    // F0 plus the largest 16-bit block length. Turning the option off keeps the capacity.
    if (Value)
        FSysexMessage.reserve(1 + 0xFFFF);
}

void TMidiIterator::SendPassedSysex(int32_t Target)
{
    struct TPassed {
        int32_t Tick;
        int32_t Entry;
        int32_t Index;
    };
    std::vector<TPassed> Passed;
    for (int32_t I = 0; I < FTrackOutputs->Count(); ++I) {
        const TTrackOutput& Entry = *FTrackOutputs->Items(I);
        for (int32_t Cursor = Entry.Cursor; Cursor < Entry.Track->EventCount(); ++Cursor) {
            const TTrackEvent& Event = *Entry.Track->Events(Cursor);
            if (Event.Tick >= Target)
                break;
            if (Event.Data.Status == 0xF0 || Event.Data.Status == 0xF7)
                Passed.push_back({Event.Tick, I, Cursor});
        }
    }
    // A stable sort keeps track order among events on the same tick, and event order within a
    // track.
    std::stable_sort(Passed.begin(), Passed.end(), [](const TPassed& A, const TPassed& B) { return A.Tick < B.Tick; });
    // A device reset undoes all that came before it: the chase starts from the last one.
    const auto LastReset = std::find_if(Passed.rbegin(), Passed.rend(), [this](const TPassed& Event) {
        const TTrackOutput& Entry = *FTrackOutputs->Items(Event.Entry);
        return IsSystemReset(*Entry.Track, *Entry.Track->Events(Event.Index));
    });
    // A reverse iterator's base points one past its element, hence prev. For [A@10, Reset@20,
    // B@30], the chase sends Reset and then B.
    const auto First = LastReset == Passed.rend() ? Passed.begin() : std::prev(LastReset.base());
    for (auto Event = First; Event != Passed.end(); ++Event) {
        const TTrackOutput& Entry = *FTrackOutputs->Items(Event->Entry);
        SendSysexEvent(Entry, *Entry.Track->Events(Event->Index));
    }
}

bool TMidiIterator::IsSystemReset(const TMidiTrackStream& Track, const TTrackEvent& Event)
{
    const uint8_t* Block = Track.Block(Event);
    const uint32_t Length = Event.DataLength;
    // The block excludes the leading F0 and must end in F7, which is dropped before matching.
    if (Event.Data.Status != 0xF0 || Length == 0 || Block[Length - 1] != 0xF7)
        return false;
    return IsGmSystemOn(Block, Length - 1) || IsGsOrXgReset(Block, Length - 1);
}

// An F0 event's block follows its F0; an F7 event's block goes as it is (a
// continuation, or a message sent raw).
void TMidiIterator::SendSysexEvent(const TTrackOutput& Entry, const TTrackEvent& Event)
{
    const uint8_t* Block = Entry.Track->Block(Event);
    const uint16_t Length = Event.DataLength;
    if (Event.Data.Status == 0xF7) {
        Entry.Port->SendSysex(Block, Length);
        return;
    }
    // assign reuses the reserved capacity, so no allocation is needed for blocks up to 0xFFFF
    // bytes.
    FSysexMessage.assign(1, 0xF0);
    FSysexMessage.insert(FSysexMessage.end(), Block, Block + Length);
    Entry.Port->SendSysex(FSysexMessage.data(), static_cast<int32_t>(FSysexMessage.size()));
}

void TMidiIterator::Advance(int64_t Milliseconds) { AdvanceNs(SaturatedNs(NsOfMs(Milliseconds))); }

void TMidiIterator::AdvanceNs(int64_t Nanoseconds) { MoveOnNs(Nanoseconds, true); }

void TMidiIterator::SkipNs(int64_t Nanoseconds) { MoveOnNs(Nanoseconds, false); }

// FPlaying is true only during SetTimeNs, so later direct Set* calls act as seeks. The sum is
// formed in 128 bits and saturated. A negative step moves back through Reset.
void TMidiIterator::MoveOnNs(int64_t Nanoseconds, bool Playing)
{
    if (Destroying()) {
        FFinished = true;
        return;
    }
    FPlaying = Playing;
    SetTimeNs(SaturatedNs(static_cast<__int128>(TimeNs()) + Nanoseconds));
    FPlaying = false;
}

int32_t TMidiIterator::NextEventTick() const
{
    int32_t Next = std::numeric_limits<int32_t>::max();
    if (FTrackOutputs == nullptr)
        return Next;
    for (int32_t I = 0; I < FTrackOutputs->Count(); ++I) {
        const TTrackOutput& Entry = *FTrackOutputs->Items(I);
        // A cursor at the end of its track yields nullptr, so that track adds nothing to the
        // minimum.
        const TTrackEvent* Event = Entry.Track->Events(Entry.Cursor);
        if (Event != nullptr && Event->Tick < Next) // packed: no reference to Tick
            Next = Event->Tick;
    }
    return Next;
}
