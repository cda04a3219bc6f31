/*
 * Turns what a backend receives into notify calls: short messages go out packed, with the
 * milliseconds since Start, and system-exclusive bytes are copied into the buffers queued with
 * AddBuffer, each handed back through the notify routine with mbDone set. Two mutexes split the
 * work: FLock guards the queue and the buffer being filled, shared with AddBuffer and Reset, while
 * FDeliveryLock is held through a whole delivery, so Stop returns only after it ends.
 */
#include "MidiInputDelivery.h"

#include <algorithm>

TDeliveringInput::TDeliveringInput(TMidiNotify Notify, uintptr_t Instance) : FNotify(Notify), FInstance(Instance) {}

void TDeliveringInput::AddBuffer(TMidiBuffer& Buffer)
{
    // Cleared before the buffer enters the queue, so the delivering thread never sees a stale
    // count or done flag.
    Buffer.Flags.fetch_and(~mbDone);
    Buffer.BytesRecorded = 0;
    std::lock_guard<std::mutex> Guard(FLock);
    FQueue.push_back(&Buffer);
}

void TDeliveringInput::Start()
{
    const std::lock_guard<std::mutex> Guard(FDeliveryLock);
    FStart = std::chrono::steady_clock::now();
    FStarted = true;
}

void TDeliveringInput::Stop()
{
    const std::lock_guard<std::mutex> Guard(FDeliveryLock);
    FStarted = false;
}

void TDeliveringInput::Reset()
{
    std::deque<TMidiBuffer*> Returned;
    {
        std::lock_guard<std::mutex> Guard(FLock);
        Returned.swap(FQueue);
        FFilling = nullptr;
    }
    for (TMidiBuffer* Buffer : Returned)
        Return(Buffer);
}

void TDeliveringInput::NotifyClosed()
{
    Reset();
    FNotify(mnInputClose, FInstance, 0, 0);
}

void TDeliveringInput::Deliver(const uint8_t* Bytes, size_t Count)
{
    const std::lock_guard<std::mutex> Guard(FDeliveryLock);
    if (Count == 0 || !FStarted)
        return;
    // A data byte (below 0x80) continues a system-exclusive message only while one is open;
    // otherwise it goes out as a short message.
    const bool Continuation = Bytes[0] < 0x80 && FInSysex;
    if (Bytes[0] == 0xF0 || Continuation) {
        DeliverSysex(Bytes, Count);
        return;
    }
    uint32_t Packed = 0;
    // Little-endian packing of up to three bytes: status 0x90, note 60, velocity 100 gives
    // 0x643C90.
    for (size_t I = 0; I < Count && I < 3; ++I)
        Packed |= static_cast<uint32_t>(Bytes[I]) << (8 * I);
    const auto Elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - FStart);
    FNotify(mnInputData, FInstance, Packed, static_cast<uintptr_t>(Elapsed.count()));
}

// Fills the queued buffers in turn; a buffer goes back when full or when the message ends.
void TDeliveringInput::DeliverSysex(const uint8_t* Bytes, size_t Count)
{
    // The message stays open until a piece ends with 0xF7, so later pieces beginning with data
    // bytes land in the same buffers.
    FInSysex = Bytes[Count - 1] != 0xF7;
    while (Count > 0) {
        TMidiBuffer* Buffer = Filling();
        if (Buffer == nullptr)
            return; // no buffer queued: the data is lost, as on any device
        const size_t Piece = std::min<size_t>(Count, Buffer->Length - Buffer->BytesRecorded);
        std::copy_n(Bytes, Piece, Buffer->Data + Buffer->BytesRecorded);
        Buffer->BytesRecorded += static_cast<uint32_t>(Piece);
        Bytes += Piece;
        Count -= Piece;
        // A buffer filled mid-message goes back and the next queued one takes the rest: 300 bytes
        // into 256-byte buffers fill one and put 44 into the next.
        if (Buffer->BytesRecorded == Buffer->Length || (Count == 0 && !FInSysex))
            Return(Dequeue());
    }
}

TMidiBuffer* TDeliveringInput::Filling()
{
    std::lock_guard<std::mutex> Guard(FLock);
    if (FFilling == nullptr && !FQueue.empty())
        FFilling = FQueue.front();
    return FFilling;
}

TMidiBuffer* TDeliveringInput::Dequeue()
{
    std::lock_guard<std::mutex> Guard(FLock);
    TMidiBuffer* Buffer = FFilling;
    // After a Reset between Filling and Dequeue, FFilling is null and the queue was swapped away,
    // so nothing is popped and Return ignores the null.
    if (!FQueue.empty() && FQueue.front() == Buffer)
        FQueue.pop_front();
    FFilling = nullptr;
    return Buffer;
}

void TDeliveringInput::Return(TMidiBuffer* Buffer)
{
    if (Buffer == nullptr)
        return;
    Buffer->Flags.fetch_or(mbDone);
    FNotify(mnInputLongData, FInstance, reinterpret_cast<uintptr_t>(Buffer), 0);
}
