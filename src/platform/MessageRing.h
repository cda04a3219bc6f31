// A bounded queue of timed short messages that any number of threads put into and
// one thread (the audio driver's) takes from, without locks and without allocating:
// each slot carries a sequence number that says whether it is free or holds an
// entry, and writers claim slots by compare-and-swap on the next position.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// What a sender asks of the audio thread, in the order senders asked.
struct TTimedEntry {
    // A message at its due time, one sent at once (stamped with its hand-over moment for
    // its order), a withdrawal.
    enum class TKind : uint8_t { Message, AtOnce, Withdraw };
    TKind Kind = TKind::Message;
    uint32_t Message = 0;   // a short message, status in the lowest byte
    uint16_t Channels = 0;  // a withdrawal's channels (bit n: channel n + 1)
    int64_t DueNs = 0;      // a message's due time; a withdrawal's moment (monotonic)
};

class TMessageRing {
public:
    static constexpr size_t Capacity = 2048;

    TMessageRing();

    // False when the ring is full. Any thread.
    bool Push(const TTimedEntry& Entry);
    // The oldest entry, false when none. The reading thread only.
    bool Pop(TTimedEntry& Entry);

private:
    struct TSlot {
        std::atomic<size_t> Sequence;
        TTimedEntry Entry;
    };
    std::array<TSlot, Capacity> FSlots;
    alignas(64) std::atomic<size_t> FWrite{0};
    alignas(64) size_t FRead = 0;
};
