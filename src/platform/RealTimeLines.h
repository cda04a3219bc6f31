// Lines written on threads that may neither wait nor allocate (a real-time audio
// thread), read in order by one thread that may: a fixed number of slots of fixed
// size, set aside once. Writers never wait for each other or for the reader.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

class TRealTimeLines {
public:
    static constexpr size_t SlotCount = 64;
    static constexpr size_t LineBytes = 256; // a longer line is cut short

    TRealTimeLines();

    // Any thread: the parts, one after the other, into the next slot; false when every slot is taken.
    bool Push(std::initializer_list<std::string_view> Parts);
    // One thread at a time: the oldest line, false when none is complete yet.
    bool Pop(std::string& Line);

private:
    // A slot holds a line when its sequence is one past the position it was taken at,
    // and is free for the position equal to its sequence.
    struct TSlot {
        std::atomic<size_t> Sequence;
        size_t Length = 0;
        char Text[LineBytes];
    };

    std::array<TSlot, SlotCount> FSlots;
    std::atomic<size_t> FPushAt{0};
    size_t FPopAt = 0;
};
