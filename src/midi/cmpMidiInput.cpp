/*
 * Receives MIDI In from up to MaxInputDevices devices, one slot each. Notify gets this object back
 * as its instance value. Short messages are echoed to the optional echo port, with their channel
 * replaced when an override is set, then handed to OnSystemMessage or OnStepData. Filled sysex
 * buffers go to OnSysexData and are queued again. FBufferLock guards the buffer list and each
 * slot's device and closing flag; FEchoLock guards the echo port and the channel override.
 */
#include "cmpMidiInput.h"

#include "platform/MidiDevices.h"

namespace {

void FreeBuffer(TMidiBuffer* Buffer)
{
    delete[] Buffer->Data;
    delete Buffer;
}

} // namespace

TMidiInput::TMidiInput(TComponent* Owner) : TComponent(Owner) {}

TMidiInput::~TMidiInput()
{
    BeginDestruction();
    for (int I = 0; I < MaxInputDevices; ++I)
        CloseSlot(I);
}

void TMidiInput::SetDeviceActive(int DeviceIndex, bool Active)
{
    const int SlotIndex = SlotOf(DeviceIndex);
    // Nothing happens for a negative index or when the device is already in the requested state.
    if (DeviceIndex < 0 || (SlotIndex >= 0) == Active)
        return;
    if (Active)
        OpenDevice(DeviceIndex);
    else
        CloseSlot(SlotIndex);
}

bool TMidiInput::DeviceActive(int DeviceIndex) const { return DeviceIndex >= 0 && SlotOf(DeviceIndex) >= 0; }

int TMidiInput::SlotOf(int DeviceIndex) const
{
    for (int I = 0; I < MaxInputDevices; ++I)
        if (FSlots[static_cast<size_t>(I)].Open && FSlots[static_cast<size_t>(I)].DeviceIndex == DeviceIndex)
            return I;
    return -1;
}

int TMidiInput::FreeSlot() const
{
    for (int I = 0; I < MaxInputDevices; ++I)
        if (!FSlots[static_cast<size_t>(I)].Open)
            return I;
    return -1;
}

void TMidiInput::OpenDevice(int DeviceIndex)
{
    const int SlotIndex = FreeSlot();
    // With every slot taken, the device is not opened and no error is given.
    if (SlotIndex < 0)
        return;
    TSlot& Slot = FSlots[static_cast<size_t>(SlotIndex)];
    auto Device = MidiDevices().OpenInput(DeviceIndex, &TMidiInput::Notify, reinterpret_cast<uintptr_t>(this));
    if (!Device)
        return;
    TMidiInputDevice* Opened = Device.get();
    {
        std::lock_guard<std::mutex> Guard(FBufferLock);
        // The device is stored under the lock because ReclaimBuffers reads it there, also when
        // called from Notify.
        Slot.Closing = false;
        Slot.Device = std::move(Device);
    }
    AddBuffer(SlotIndex);
    AddBuffer(SlotIndex);
    Opened->Start();
    // Open and DeviceIndex are set last; SlotOf finds the slot only from here on.
    Slot.DeviceIndex = DeviceIndex;
    Slot.Open = true;
}

void TMidiInput::CloseSlot(int SlotIndex)
{
    TSlot& Slot = FSlots[static_cast<size_t>(SlotIndex)];
    if (!Slot.Open)
        return;
    TMidiInputDevice* Device;
    {
        std::lock_guard<std::mutex> Guard(FBufferLock);
        // Closing is set before Stop so that ReclaimBuffers, whoever calls it, frees returned
        // buffers instead of queuing them again.
        Slot.Closing = true;
        Device = Slot.Device.get();
    }
    Device->Stop();   // from here on the device's thread writes into no buffer
    Device->Reset();  // every buffer comes back, the one being filled included
    ReclaimBuffers(); // and is freed, as the slot is closing
    std::unique_ptr<TMidiInputDevice> Closed;
    {
        std::lock_guard<std::mutex> Guard(FBufferLock);
        // The device leaves the slot under the lock and is destroyed outside it.
        Closed = std::move(Slot.Device);
    }
    Closed.reset();
    Slot.Open = false;
    Slot.DeviceIndex = -1;
}

void TMidiInput::AddBuffer(int SlotIndex)
{
    ReclaimBuffers();
    auto* Buffer = new TMidiBuffer;
    Buffer->Data = new uint8_t[SysexBufferSize]();
    Buffer->Length = SysexBufferSize;
    // User records the slot, so ReclaimBuffers knows which device a returned buffer belongs to.
    Buffer->User = static_cast<uintptr_t>(SlotIndex);
    std::lock_guard<std::mutex> Guard(FBufferLock);
    FBuffers.push_back(Buffer);
    FSlots[static_cast<size_t>(SlotIndex)].Device->AddBuffer(*Buffer);
}

// Handed-back buffers are freed when their device is closing and queued again otherwise.
void TMidiInput::ReclaimBuffers()
{
    std::lock_guard<std::mutex> Guard(FBufferLock);
    for (size_t I = 0; I < FBuffers.size();) {
        TMidiBuffer* Buffer = FBuffers[I];
        // A buffer without mbDone is still with its device and is left alone.
        if ((Buffer->Flags.load() & mbDone) == 0) {
            ++I;
            continue;
        }
        TSlot& Slot = FSlots[Buffer->User];
        if (Slot.Closing || !Slot.Device) {
            FreeBuffer(Buffer);
            FBuffers.erase(FBuffers.begin() + static_cast<std::ptrdiff_t>(I));
        } else {
            Buffer->BytesRecorded = 0;
            Buffer->Offset = 0;
            Slot.Device->AddBuffer(*Buffer); // clears the done flag
            ++I;
        }
    }
}

size_t TMidiInput::BufferCount()
{
    std::lock_guard<std::mutex> Guard(FBufferLock);
    return FBuffers.size();
}

int32_t TMidiInput::EchoPort() const { return FEchoPort != nullptr ? FEchoPort->PortId() : VirtualPortId; }

void TMidiInput::SetEchoPort(int32_t Value)
{
    if (FEchoPort != nullptr && FEchoPort->PortId() == Value)
        return;
    std::lock_guard<std::mutex> Guard(FEchoLock);
    delete FEchoPort;
    FEchoPort = nullptr;
    // VirtualPortId means no echo port, so input is then not echoed.
    if (Value == VirtualPortId)
        return;
    FEchoPort = new TMidiOutputPort(this);
    FEchoPort->SetPortId(Value);
    FEchoPort->SetActive(true);
}

void TMidiInput::SetChannelOverride(int32_t Value)
{
    if (Value == FChannelOverride)
        return;
    std::lock_guard<std::mutex> Guard(FEchoLock);
    FChannelOverride = Value;
    // Changing the override ends the echo port's notes, since their later Note Offs would go out
    // on the new channel.
    if (FEchoPort != nullptr)
        FEchoPort->AllNotesOff();
}

void TMidiInput::Notify(uint32_t Message, uintptr_t Instance, uintptr_t Param1, uintptr_t)
{
    auto* Self = reinterpret_cast<TMidiInput*>(Instance);
    switch (Message) {
    case mnInputData: Self->ShortMessage(static_cast<uint32_t>(Param1)); break;
    case mnInputLongData: Self->LongData(*reinterpret_cast<TMidiBuffer*>(Param1)); break;
    case mnInputLongError: Self->ReclaimBuffers(); break;
    default: break;
    }
}

void TMidiInput::ShortMessage(uint32_t Message)
{
    TEventData Data = MakeShortEvent(static_cast<uint8_t>(Message), static_cast<uint8_t>(Message >> 8),
        static_cast<uint8_t>(Message >> 16));
    {
        std::lock_guard<std::mutex> Guard(FEchoLock);
        if (FEchoPort != nullptr) {
            // Only channel messages take the override: status 0x93 with override 5 becomes 0x95.
            if (FChannelOverride != -1 && Data.Status < 0xF0)
                Data.Status = static_cast<uint8_t>((Data.Status & 0xF0) + (FChannelOverride & 0x0F));
            FEchoPort->SendEvent(Data);
        }
    }
    // Clock (0xF8) and active sensing (0xFE) go to OnSystemMessage; other messages reach
    // OnStepData only in step mode.
    if (Data.Status == 0xF8 || Data.Status == 0xFE) {
        if (OnSystemMessage)
            OnSystemMessage(Data);
    } else if (FStepMode && OnStepData) {
        OnStepData(Data);
    }
}

void TMidiInput::LongData(TMidiBuffer& Buffer)
{
    const uint32_t Recorded = Buffer.BytesRecorded;
    if (OnSysexData && Recorded > 0) {
        // A full buffer cannot report 65,536 in 16 bits: it goes out in two calls.
        const uint32_t First = Recorded > 0xFFFF ? 0xFFFF : Recorded;
        OnSysexData(Buffer.Data, static_cast<uint16_t>(First));
        if (Recorded > First)
            OnSysexData(Buffer.Data + First, static_cast<uint16_t>(Recorded - First));
    }
    // Reclaiming here queues the buffer again once it is marked done, or frees it when its slot is
    // closing.
    ReclaimBuffers();
}
