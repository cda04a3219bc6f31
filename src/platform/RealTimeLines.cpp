/*
 * A writer claims position At by advancing FPushAt once the slot's sequence equals At, fills the
 * slot and publishes At + 1; the reader takes the slot at FPopAt + 1 and frees it for the next
 * lap.
 */
#include "RealTimeLines.h"

#include <algorithm>

TRealTimeLines::TRealTimeLines()
{
    for (size_t I = 0; I < SlotCount; ++I)
        FSlots[I].Sequence.store(I, std::memory_order_relaxed);
}

bool TRealTimeLines::Push(std::initializer_list<std::string_view> Parts)
{
    size_t At = FPushAt.load(std::memory_order_relaxed);
    TSlot* Slot;
    for (;;) {
        Slot = &FSlots[At % SlotCount];
        const size_t Sequence = Slot->Sequence.load(std::memory_order_acquire);
        if (Sequence == At) {
            if (FPushAt.compare_exchange_weak(At, At + 1, std::memory_order_relaxed))
                break; // the slot is this writer's
        } else if (Sequence < At) {
            // A line pushed at position 0 and not yet popped keeps slot 0 at sequence 1, below At
            // = 64.
            return false; // the slot still holds a line a lap behind: all are taken
        } else {
            At = FPushAt.load(std::memory_order_relaxed); // another writer took it
        }
    }
    size_t Length = 0;
    for (const std::string_view Part : Parts) {
        const size_t Piece = std::min(Part.size(), LineBytes - Length);
        std::copy_n(Part.data(), Piece, Slot->Text + Length);
        Length += Piece;
    }
    Slot->Length = Length;
    // The release store makes Text and Length visible before the reader's acquire load sees the
    // sequence.
    Slot->Sequence.store(At + 1, std::memory_order_release);
    return true;
}

bool TRealTimeLines::Pop(std::string& Line)
{
    TSlot& Slot = FSlots[FPopAt % SlotCount];
    if (Slot.Sequence.load(std::memory_order_acquire) != FPopAt + 1)
        return false;
    Line.assign(Slot.Text, Slot.Length);
    // For example, slot 3, popped at position 3, becomes free for position 67.
    Slot.Sequence.store(FPopAt + SlotCount, std::memory_order_release);
    ++FPopAt;
    return true;
}
