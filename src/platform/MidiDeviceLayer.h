// The MIDI device layer's interface: output and input devices, their notifications
// and the buffers lent to them. Every backend implements it; MidiDevices() is the
// one the process uses.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Notifications delivered to a device's notify routine.
enum : uint32_t {
    mnInputOpen = 0x3C1,
    mnInputClose = 0x3C2,
    mnInputData = 0x3C3,      // Param1: packed short message, Param2: time stamp in ms
    mnInputLongData = 0x3C4,  // Param1: the returned TMidiBuffer*
    mnInputError = 0x3C5,
    mnInputLongError = 0x3C6, // Param1: the returned TMidiBuffer*
    mnOutputOpen = 0x3C7,
    mnOutputClose = 0x3C8,
    mnOutputDone = 0x3C9,     // Param1: the completed TMidiBuffer*
};

constexpr uint32_t mbDone = 1; // bit of TMidiBuffer::Flags: the device has finished with it
constexpr uint32_t mbFailed = 2; // set with mbDone when the device could not send the data

// A buffer of long (system-exclusive) data lent to a device.
struct TMidiBuffer {
    uint8_t* Data = nullptr;
    uint32_t Length = 0;        // size of Data
    uint32_t BytesRecorded = 0; // input: bytes the device filled in
    uintptr_t User = 0;         // free for the owner
    uint32_t Offset = 0;
    std::atomic<uint32_t> Flags{0};
};

// Bytes in a short message with this status, the status included.
constexpr size_t ShortMessageLength(uint8_t Status)
{
    if (Status < 0xF0)
        return (Status & 0xE0) == 0xC0 ? 2 : 3; // Program Change and Channel Pressure carry one data byte
    if (Status == 0xF2)
        return 3;
    return (Status == 0xF1 || Status == 0xF3) ? 2 : 1;
}

using TMidiNotify = void (*)(uint32_t Message, uintptr_t Instance, uintptr_t Param1, uintptr_t Param2);

// How an open device stands with what it reaches: working, or lost with the device itself
// (unplugged, its program ended) or with the server it runs on, and waiting for them to
// come back under the same name. A device that comes back is connected again by the
// layer and starts from its defaults: Returns counts its returns, so that its owner
// can send it again what it had been given.
struct TDeviceLink {
    enum TState : uint8_t { Working, DeviceGone, ServerGone };
    TState State = Working;
    uint32_t Returns = 0;
};

// An open output device; destroying it closes it. A send never blocks for
// long: a full output waits a short bound (a few milliseconds) for room and
// then drops the message, since the sender may hold locks that a stop needs.
// A send while the device is lost goes nowhere.
class TMidiOutputDevice {
public:
    virtual ~TMidiOutputDevice() = default;
    // Message packed with the status in the lowest byte.
    virtual void ShortMessage(uint32_t Message) = 0;
    // The send-at form: Message is due at DueNs on the monotonic clock, which may be a
    // little ahead. A device that takes time stamps plays it at that moment (a time
    // already past: at once); the others send it at once.
    virtual void ShortMessageAt(uint32_t Message, int64_t /*DueNs*/) { ShortMessage(Message); }
    // Drops the Note Ons on Channels (bit n: channel n + 1) that were handed with a due
    // time after NowNs and have not been played yet, so that nothing stopped still sounds.
    virtual void WithdrawAhead(uint16_t /*Channels*/, int64_t /*NowNs*/) {}
    // How far ahead of its due time a message must be handed for the device to place it
    // exactly (one period or block); 0 for a device that sends at once.
    virtual int64_t LeadNs() const { return 0; }
    // Sends the buffer's Length bytes; on completion sets mbDone and notifies mnOutputDone.
    virtual void LongMessage(TMidiBuffer& Buffer) = 0;
    // Stops every sounding note on the device.
    virtual void Reset() = 0;
    virtual void SetVolume(uint32_t Volume) = 0;
    // A device that cannot be lost is always working.
    virtual TDeviceLink Link() const { return {}; }
};

// An open input device; destroying it closes it.
class TMidiInputDevice {
public:
    virtual ~TMidiInputDevice() = default;
    // Queues a buffer for system-exclusive data; it comes back with mnInputLongData.
    virtual void AddBuffer(TMidiBuffer& Buffer) = 0;
    virtual void Start() = 0;
    // Returns only when the notify routine is not running with data from this
    // device and will not be called with data again until Start: after it the
    // owner may take its buffers back and free them.
    virtual void Stop() = 0;
    // Hands every queued buffer back as completed, the one being filled included.
    virtual void Reset() = 0;
};

class TMidiDeviceLayer {
public:
    virtual ~TMidiDeviceLayer() = default;
    virtual std::vector<std::string> OutputNames() = 0;
    virtual std::vector<std::string> InputNames() = 0;
    // Id -1 is the system's default output. nullptr when the device cannot be opened.
    // Where the program's own port shows to other programs, it is called Role ("Port A").
    virtual std::unique_ptr<TMidiOutputDevice> OpenOutput(int Id, const std::string& Role, TMidiNotify Notify,
        uintptr_t Instance) = 0;
    // The program's own port of an input is called "MIDI In".
    virtual std::unique_ptr<TMidiInputDevice> OpenInput(int Id, TMidiNotify Notify, uintptr_t Instance) = 0;
};
