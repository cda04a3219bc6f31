// MIDI received on a real-time thread (JACK's process thread), handed over to a
// thread of the relay's own that delivers it. The receiving side only copies each
// message into a ring of fixed size and wakes the delivering thread: it takes no
// lock and allocates nothing, so what a delivery waits for (the input's locks, the
// ports' locks, a synthesizer) never holds the real-time thread up. The delivering
// thread asks for real-time scheduling below JACK's own threads.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <semaphore>
#include <string>
#include <thread>

class TMidiInputRelay {
public:
    using TDeliver = std::function<void(const uint8_t* Bytes, size_t Count)>;
    // The ring's size: eight full JACK MIDI buffers of 32 KiB, or 32,768 short
    // messages (each takes 8 bytes with its length).
    static constexpr size_t RingBytes = size_t{1} << 18;

    // Deliver runs on the relay's thread for each message, in the order they were
    // pushed. Source names the input in the log's report of dropped messages.
    TMidiInputRelay(std::string Source, TDeliver Deliver);
    // Delivers what is still queued and ends the thread; nothing may push meanwhile.
    ~TMidiInputRelay();
    TMidiInputRelay(const TMidiInputRelay&) = delete;
    TMidiInputRelay& operator=(const TMidiInputRelay&) = delete;

    // The receiving side, one thread at a time. Queues a message, or a piece of a
    // system-exclusive one; false when the ring has no room for it. A dropped message
    // is counted, and once a piece of a system-exclusive message is dropped the rest
    // of it is dropped too, so that no message is delivered with a hole in it.
    bool Push(const uint8_t* Bytes, size_t Count);
    // Wakes the delivering thread for what was pushed: once after a cycle's messages.
    void Wake() { FWake.release(); }

private:
    bool Queue(const uint8_t* Bytes, size_t Count);
    void Run();
    void DeliverQueued();
    void ReportDrops(bool Closing);

    const std::string FSource;
    const TDeliver FDeliver;
    const std::unique_ptr<uint8_t[]> FRing;
    // Bytes written and read since the start; the ring's positions are these modulo its size.
    std::atomic<size_t> FWritten{0};
    std::atomic<size_t> FRead{0};
    bool FDroppingSysex = false; // the receiving side's
    std::atomic<uint64_t> FDropped{0};
    std::chrono::steady_clock::time_point FNextReport; // the delivering thread's
    std::counting_semaphore<> FWake{0};
    std::atomic<bool> FEnding{false};
    std::thread FThread;
};
