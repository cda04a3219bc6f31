// Output ports: every message the player sends goes through a TMidiOutputPort.
// Ports on the same id share one opened device; each keeps books of what it sent,
// so that it can silence its notes and restore controllers sending only what differs.
#pragma once

#include "platform/Component.h"
#include "platform/MidiDeviceLayer.h"
#include "platform/SysUtils.h"
#include "unitMidiGlobals.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class EMidiOutputPort : public Exception {
public:
    using Exception::Exception;
};

class TMidiOutputPort;

constexpr int32_t VirtualPortId = -2;
constexpr int32_t DefaultPortId = -1;
// The id of a port on a device of its own (OpenOwnDevice), which no listed device has.
constexpr int32_t OwnDevicePortId = INT32_MAX;

// The ids below VirtualPortId are the virtual port too, one for each port number
// (0 to 7) that a song's track may name: tracks on one id share its books, and
// its messages reach the virtual port's callbacks with that number as their route.
constexpr int32_t SongPortCount = 8;
constexpr int32_t SongPortId(int32_t Number) { return VirtualPortId - 1 - Number; }
// The route of a virtual id: -1 for VirtualPortId itself, else the song's port number.
constexpr int32_t VirtualRoute(int32_t Id) { return VirtualPortId - 1 - Id; }

// Controller values a device starts with: all 0 but volume 90, pan 64,
// expression 127 and effects 1 depth 40.
inline constexpr std::array<int32_t, 128> DefaultControllerValues = [] {
    std::array<int32_t, 128> Values{};
    Values[7] = 90;
    Values[10] = 64;
    Values[11] = 127;
    Values[91] = 40;
    return Values;
}();

constexpr uint16_t PitchBendCentre = 0x2000; // 14 bits: no bend

// Channel mode messages: controller numbers 120 and up.
constexpr uint8_t ccAllSoundOff = 120, ccResetAllControllers = 121, ccAllNotesOff = 123;

// One opened output shared by every port on the same id. Its lock guards the
// users, the books and the send; it is recursive because a device may notify
// from inside a send. Records are kept for reuse, never freed while the process
// runs, so a port that loses a race with its deactivation still finds a valid
// (if empty) record.
class TPhysicalOutputPort {
public:
    std::recursive_mutex Lock;
    std::unique_ptr<TMidiOutputDevice> Handle;
    int32_t DeviceId = 0;
    int32_t ListSlot = 0;
    bool InUse = false; // changed and read on the main thread only
    std::vector<TMidiOutputPort*> Users; // a departed user leaves an empty slot
    // What each channel was left with, so that a reset sends only what differs.
    uint8_t Program[16] = {};
    int32_t Controllers[16][128] = {};
    uint16_t PitchBend[16] = {};
    uint8_t Pressure[16] = {};

    // Books of a device just opened: every channel at its defaults.
    void ResetBooks();
    // Sends a device that starts again from its defaults what the books hold.
    void SendBooks();
    // Sends straight to the output, without books: the device, or the virtual port.
    void Output(const TEventData& Data);
    // What Reset All Controllers put back on Channel: the wheel, expression, the
    // pedals, pitch bend and pressure are at a device's start values again.
    void NoteControllersReset(int Channel);
    // Sends Message and notes Value in Book, unless Book holds Value already.
    template <class TValue>
    void Change(TValue& Book, TValue Value, const TEventData& Message)
    {
        if (Book == Value)
            return;
        Output(Message);
        Book = Value;
    }
};

// The in-process port, id -2 and the song port ids below it: messages go to
// these two callbacks with the route of the id they were sent to.
class TVirtualMIDIPort {
public:
    std::function<void(int32_t Route, const uint8_t* Data, int32_t Length)> OnSysex;
    std::function<void(int32_t Route, const TEventData& Data)> OnShortMessage;
};

extern TVirtualMIDIPort VirtualMIDIPort;

class TMidiOutputPort : public TComponent {
public:
    explicit TMidiOutputPort(TComponent* Owner);
    ~TMidiOutputPort() override;

    int32_t PortId() const { return FPortId; }
    // An active port moves to the new id, releasing the old device first.
    void SetPortId(int32_t Value);
    // An active port moves to the new id, ending only its own notes on the old
    // one: the controllers stay as they are for the others that share it.
    void MoveTo(int32_t Value);
    bool Active() const { return FRecord.load() != nullptr; }
    // Raises EMidiOutputPort "Unable to open port" when the device cannot be opened.
    void SetActive(bool Value);
    // Activates the port on Device, which it owns and shares with no other port,
    // instead of a device of the device layer: an offline render's synthesizer.
    // The port's id becomes OwnDevicePortId; SetActive(false) closes Device.
    void OpenOwnDevice(std::unique_ptr<TMidiOutputDevice> Device);
    // The opened device, for device-wide settings such as the volume.
    TMidiOutputDevice* Handle() const;
    // What the port the program opens on the device is called, where others see it; the
    // first port on a device names it.
    const std::string& Role() const { return FRole; }
    void SetRole(const std::string& Value) { FRole = Value; }
    int32_t SysexLatency() const { return FSysexLatency; }
    void SetSysexLatency(int32_t Value) { FSysexLatency = Value; }

    void SendEvent(const TEventData& Data);
    void AllNotesOff();
    // Note Offs for this port's notes on Channel, then All Sound Off there, so that
    // the channel falls silent also under a held pedal.
    void SilenceChannel(TChannel Channel);
    // Note Offs for every note this port holds, then All Sound Off, All Notes Off
    // and Reset All Controllers on all sixteen channels.
    void Panic();
    void ResetControllers();
    // The device came back from a loss and starts from its defaults: it is sent again
    // each channel's program, controllers, pitch bend and pressure as the books hold them.
    void ResendState();
    void SetPatch(TPatchNo Program, TChannel Channel);
    void SendSysex(const uint8_t* Data, int32_t Length);
    void CleanupSysex();
    void FlushSysex();

    // Notifications of the device this port opened; runs on the device layer's thread.
    virtual void DeviceMessage(uint32_t Msg, uintptr_t Param1, uintptr_t Param2);

    // Every open device drops the Note Ons handed to it ahead and due after NowNs (on
    // the monotonic clock): a stop, pause or seek of the sequencer. A port's own
    // AllNotesOff, SilenceChannel and Panic withdraw those of its device first.
    static void WithdrawAheadEverywhere(int64_t NowNs);

    // Outstanding Note Ons of a note on a channel, sent through this port.
    int32_t NoteCount(TChannel Channel, uint8_t Note) const;

private:
    friend class TOutputPortList;

    // The record, locked, if this port still uses it; otherwise an unlocked lock.
    std::unique_lock<std::recursive_mutex> LockRecord(TPhysicalOutputPort*& Record) const;
    // Runs Action with this port's record locked, if the port is active.
    template <class TAction>
    void WithRecord(TAction&& Action);
    void SendEventLocked(TPhysicalOutputPort& Record, const TEventData& Data);
    void AllNotesOffLocked(TPhysicalOutputPort& Record);
    void ChannelNotesOffLocked(TPhysicalOutputPort& Record, int Channel);
    static void WithdrawAheadLocked(TPhysicalOutputPort& Record, uint16_t Channels);
    static constexpr uint16_t AllChannels = 0xFFFF;
    void ResetControllersLocked(TPhysicalOutputPort& Record);
    static void RestoreController(TPhysicalOutputPort& Record, int Channel, int Controller);
    void Deactivate();

    int32_t FPortId = 0;
    std::string FRole = "MIDI Out";
    std::atomic<TPhysicalOutputPort*> FRecord{nullptr};
    size_t FUserSlot = 0;
    std::vector<std::unique_ptr<TMidiBuffer>> FPendingSysex;
    int32_t FNoteCounts[16][128] = {};
    int32_t FSysexLatency = 50;
};
