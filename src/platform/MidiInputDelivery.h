// What every input device backend shares: the buffers lent for system-exclusive
// data, starting and stopping, and handing each received message to the notify
// routine. A backend feeds Deliver with the messages its thread receives.
#pragma once

#include "MidiDeviceLayer.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

class TDeliveringInput : public TMidiInputDevice {
public:
    TDeliveringInput(TMidiNotify Notify, uintptr_t Instance);

    void AddBuffer(TMidiBuffer& Buffer) override;
    void Start() override;
    // Waits for a delivery in progress: once this returns, the notify routine gets no data until Start.
    void Stop() override;
    void Reset() override;

protected:
    // One received message, or a piece of a system-exclusive one; runs on the backend's thread.
    void Deliver(const uint8_t* Bytes, size_t Count);
    void NotifyOpen() { FNotify(mnInputOpen, FInstance, 0, 0); }
    // After the backend has stopped calling Deliver: the buffers go back, then the close is told.
    void NotifyClosed();

private:
    void DeliverSysex(const uint8_t* Bytes, size_t Count);
    TMidiBuffer* Filling();
    TMidiBuffer* Dequeue();
    void Return(TMidiBuffer* Buffer);

    TMidiNotify FNotify;
    uintptr_t FInstance;
    std::mutex FLock; // the queue, shared with the callers of AddBuffer and Reset
    std::deque<TMidiBuffer*> FQueue;
    TMidiBuffer* FFilling = nullptr;
    std::mutex FDeliveryLock; // the delivery state below, held through each delivery for Stop to wait on
    bool FInSysex = false;
    bool FStarted = false;
    std::chrono::steady_clock::time_point FStart;
};
