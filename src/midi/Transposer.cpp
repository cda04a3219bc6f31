#include "Transposer.h"

#include <algorithm>

void TTransposer::SetSemitones(int Value)
{
    FSemitones.store(std::clamp(Value, MinSemitones, MaxSemitones), std::memory_order_relaxed);
}

TTransposer::TOutcome TTransposer::Apply(TEventData& Message)
{
    const TChannel Channel = Message.Status & 0x0F;
    const uint8_t Kind = Message.Status & 0xF0;
    if (Channel == DrumChannel || (Kind != 0x80 && Kind != 0x90 && Kind != 0xA0))
        return {};
    const int Key = Message.Data1 & 0x7F;
    std::atomic<TKeyState>& State = FKeys[Channel][Key];
    const int Current = Semitones();
    TOutcome Outcome;
    int Shift = Current;
    if (Kind == 0x90 && Message.Data2 != 0) {
        // A key struck again under another shift first ends what it still
        // sounds, so that no later Note Off goes to the wrong key.
        const TKeyState Before = Strike(State, Current);
        if (CountOf(Before) > 0 && ShiftOf(Before) != Current && OnKeyboard(Key + ShiftOf(Before))) {
            Outcome.StaleKey = Key + ShiftOf(Before);
            Outcome.StaleCount = CountOf(Before);
        }
    } else if (Kind == 0xA0) {
        const TKeyState Now = State.load(std::memory_order_relaxed);
        Shift = CountOf(Now) > 0 ? ShiftOf(Now) : Current;
    } else {
        Shift = Release(State, Current);
    }
    Outcome.Send = OnKeyboard(Key + Shift);
    Message.Data1 = static_cast<uint8_t>(Key + Shift);
    return Outcome;
}

// Counts one more note on the key under Shift; returns the key's state before.
TTransposer::TKeyState TTransposer::Strike(std::atomic<TKeyState>& Key, int Shift)
{
    TKeyState Old = Key.load(std::memory_order_relaxed);
    TKeyState New;
    do {
        const bool SameShift = CountOf(Old) > 0 && ShiftOf(Old) == Shift;
        New = MakeState(SameShift ? std::min(CountOf(Old) + 1, 0xFF) : 1, Shift);
    } while (!Key.compare_exchange_weak(Old, New, std::memory_order_relaxed));
    return Old;
}

// The shift the key's notes went out with; a key with none sounding takes the current one.
int TTransposer::Release(std::atomic<TKeyState>& Key, int Shift)
{
    TKeyState Old = Key.load(std::memory_order_relaxed);
    while (CountOf(Old) > 0 && !Key.compare_exchange_weak(Old, MakeState(CountOf(Old) - 1, ShiftOf(Old)), std::memory_order_relaxed)) {
    }
    return CountOf(Old) > 0 ? ShiftOf(Old) : Shift;
}
