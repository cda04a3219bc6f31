#include "MessageRing.h"

static_assert((TMessageRing::Capacity & (TMessageRing::Capacity - 1)) == 0, "a power of two");

TMessageRing::TMessageRing()
{
    for (size_t I = 0; I < Capacity; ++I)
        FSlots[I].Sequence.store(I, std::memory_order_relaxed);
}

// A slot is free for position P when its sequence is P, and holds the entry of
// position P when it is P + 1; the reader frees it for P + Capacity.
bool TMessageRing::Push(const TTimedEntry& Entry)
{
    size_t Position = FWrite.load(std::memory_order_relaxed);
    for (;;) {
        TSlot& Slot = FSlots[Position & (Capacity - 1)];
        const size_t Sequence = Slot.Sequence.load(std::memory_order_acquire);
        if (Sequence == Position) {
            if (FWrite.compare_exchange_weak(Position, Position + 1, std::memory_order_relaxed)) {
                Slot.Entry = Entry;
                Slot.Sequence.store(Position + 1, std::memory_order_release);
                return true;
            }
        } else if (Sequence < Position) {
            return false; // the reader has not freed it yet: full
        } else {
            Position = FWrite.load(std::memory_order_relaxed);
        }
    }
}

bool TMessageRing::Pop(TTimedEntry& Entry)
{
    TSlot& Slot = FSlots[FRead & (Capacity - 1)];
    if (Slot.Sequence.load(std::memory_order_acquire) != FRead + 1)
        return false;
    Entry = Slot.Entry;
    Slot.Sequence.store(FRead + Capacity, std::memory_order_release);
    ++FRead;
    return true;
}
