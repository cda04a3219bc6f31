// In-process MIDI devices for tests: outputs record every message with a
// monotonic time stamp and can be made to behave as a full device; a test
// injects input from a thread of its own, delivered as a device delivers it.
#pragma once

#include "MidiDeviceLayer.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

struct TRecordedMessage {
    int64_t TimeNs = 0;         // CLOCK_MONOTONIC
    uint32_t Short = 0;         // a short message, status in the lowest byte; 0 for long data
    std::vector<uint8_t> Long;  // system-exclusive data
    bool Dropped = false;       // the output was full and gave up on it
    int64_t DueNs = SentAtOnce; // the time it was handed ahead for (send-at form)
    bool Withdrawn = false;     // a Note On handed ahead and withdrawn before its time: never played
    static constexpr int64_t SentAtOnce = INT64_MIN;

    // The message's bytes, status first.
    std::vector<uint8_t> Bytes() const;
};

class TLoopbackMidiDevices : public TMidiDeviceLayer {
public:
    static constexpr std::chrono::milliseconds FullOutputWait{5};

    TLoopbackMidiDevices();
    ~TLoopbackMidiDevices() override;

    // Replaces the device lists; devices already open keep working.
    void SetDevices(const std::vector<std::string>& Outputs, const std::vector<std::string>& Inputs);

    std::vector<std::string> OutputNames() override;
    std::vector<std::string> InputNames() override;
    std::unique_ptr<TMidiOutputDevice> OpenOutput(int Id, const std::string& Role, TMidiNotify Notify, uintptr_t Instance) override;
    std::unique_ptr<TMidiInputDevice> OpenInput(int Id, TMidiNotify Notify, uintptr_t Instance) override;

    // What was sent to output Id since the last ClearRecords, in order, with what
    // it dropped while blocked.
    std::vector<TRecordedMessage> Recorded(int Id);
    // Recorded messages of output Id as bytes only.
    std::vector<std::vector<uint8_t>> RecordedBytes(int Id);
    void ClearRecords();
    int OpenCount(int Id);  // how many times output Id was opened
    int CloseCount(int Id); // how many times output Id was closed
    bool IsOpen(int Id);
    // While output Id is blocked, as a full device is, a send waits up to
    // FullOutputWait for unblocking and then drops the message.
    void SetOutputBlocked(int Id, bool Blocked);
    // Recorded messages of output Id that it dropped.
    int Dropped(int Id);
    // Output Id lost, as an unplugged device or a stopped server is, or back (Working):
    // it records nothing while lost, and its link counts its returns.
    void SetOutputLink(int Id, TDeviceLink::TState State);

    // Delivers a short message from input Id on the calling thread; false when it is
    // not started. Stop waits for a delivery in progress, as the device contract asks.
    bool Inject(int Id, uint32_t Message);
    // Spreads a system-exclusive message over the queued buffers of input Id, as a
    // device does: the front buffer stays the device's while it is filled (Reset hands
    // it back too) and returns when full or when the message ends, so a message longer
    // than one buffer fills several.
    bool InjectSysex(int Id, const std::vector<uint8_t>& Bytes);

    // Called by the devices themselves.
    struct TOutputState;
    struct TInputState;

private:
    TOutputState* Output(int Id);
    template <class TValue>
    TValue ReadOutput(int Id, TValue Default, TValue TOutputState::*Field);
    TInputState* Input(int Id);
    template <class TDelivery>
    bool Deliver(int Id, TDelivery&& Delivery);

    std::mutex FLock;
    std::vector<std::string> FOutputNames;
    std::vector<std::string> FInputNames;
    std::deque<TOutputState> FOutputs;
    std::deque<TInputState> FInputs;
};
