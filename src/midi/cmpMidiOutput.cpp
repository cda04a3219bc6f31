#include "cmpMidiOutput.h"

#include "SendAt.h"
#include "platform/MidiDevices.h"
#include "platform/PeriodicTimer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

TVirtualMIDIPort VirtualMIDIPort;

// The process's device records. Activation and deactivation run on the main
// thread. The list lock guards only the list itself and is never held while a
// record lock is taken; a record lock may be held while the list lock is taken.
class TOutputPortList {
public:
    ~TOutputPortList()
    {
        for (auto& Record : FRecords)
            Record->Handle.reset(); // a port still active at exit loses its device here
    }

    static TOutputPortList& Instance()
    {
        MidiDevices(); // the device layer must outlive the records
        static TOutputPortList List;
        return List;
    }

    // Notify routine of every opened device: the instance value holds the list slot
    // in its low 16 bits and the opener's user slot in its high 16 bits.
    static void Notify(uint32_t Message, uintptr_t Instance, uintptr_t Param1, uintptr_t Param2)
    {
        TPhysicalOutputPort* Record = TOutputPortList::Instance().RecordAt(Instance & 0xFFFF);
        if (Record == nullptr)
            return;
        TMidiOutputPort* User = nullptr;
        {
            std::lock_guard<std::recursive_mutex> Guard(Record->Lock);
            const size_t UserSlot = Instance >> 16;
            if (UserSlot < Record->Users.size())
                User = Record->Users[UserSlot];
        }
        if (User != nullptr)
            User->DeviceMessage(Message, Param1, Param2);
    }

    // Joins the first record open on the port's id, or opens a new one.
    void Join(TMidiOutputPort& Port)
    {
        if (TPhysicalOutputPort* Record = OpenRecord(Port.FPortId)) {
            std::lock_guard<std::recursive_mutex> Guard(Record->Lock);
            Port.FUserSlot = AddUser(*Record, Port);
            Port.FRecord.store(Record);
            return;
        }
        TPhysicalOutputPort& Record = FreeRecord();
        {
            std::lock_guard<std::recursive_mutex> Guard(Record.Lock);
            Record.InUse = true;
            Record.DeviceId = Port.FPortId;
            Record.ResetBooks();
            Record.Users.assign(1, &Port);
            Port.FUserSlot = 0;
        }
        if (Port.FPortId <= VirtualPortId) {
            Port.DeviceMessage(mnOutputOpen, 0, 0);
        } else {
            auto Device = MidiDevices().OpenOutput(Port.FPortId, Port.FRole, &TOutputPortList::Notify,
                static_cast<uintptr_t>(Record.ListSlot));
            if (!Device) {
                Release(Record);
                throw EMidiOutputPort("Unable to open port");
            }
            std::lock_guard<std::recursive_mutex> Guard(Record.Lock);
            Record.Handle = std::move(Device);
        }
        Port.FRecord.store(&Record);
    }

    // Takes a record of its own for the port, never joined by another, over Device.
    void JoinOwn(TMidiOutputPort& Port, std::unique_ptr<TMidiOutputDevice> Device)
    {
        TPhysicalOutputPort& Record = FreeRecord();
        {
            std::lock_guard<std::recursive_mutex> Guard(Record.Lock);
            Record.InUse = true;
            Record.DeviceId = OwnDevicePortId;
            Record.ResetBooks();
            Record.Users.assign(1, &Port);
            Record.Handle = std::move(Device);
            Port.FUserSlot = 0;
        }
        Port.FRecord.store(&Record);
    }

    // Every open device drops the Note Ons handed ahead on Channels and due after NowNs.
    void WithdrawAhead(uint16_t Channels, int64_t NowNs)
    {
        // A record lock is never taken under the list lock; records are never freed.
        for (size_t Slot = 0; TPhysicalOutputPort* Record = RecordAt(Slot); ++Slot) {
            const std::lock_guard<std::recursive_mutex> Guard(Record->Lock);
            if (Record->InUse && Record->Handle)
                Record->Handle->WithdrawAhead(Channels, NowNs);
        }
    }

    // Leaves the record, whose lock Guard holds; the last user closes the
    // device after unlocking, as closing may wait for the device's thread.
    void Leave(TMidiOutputPort& Port, TPhysicalOutputPort& Record, std::unique_lock<std::recursive_mutex> Guard)
    {
        Record.Users[Port.FUserSlot] = nullptr;
        Port.FRecord.store(nullptr);
        for (TMidiOutputPort* User : Record.Users)
            if (User != nullptr)
                return;
        Record.Users[0] = &Port; // so that the close notification reaches it
        std::unique_ptr<TMidiOutputDevice> Device = std::move(Record.Handle);
        Guard.unlock();
        if (Device) {
            Device->Reset();
            Device.reset();
        }
        Release(Record);
    }

private:
    TPhysicalOutputPort* OpenRecord(int32_t DeviceId)
    {
        std::lock_guard<std::mutex> ListGuard(FLock);
        for (auto& Record : FRecords)
            if (Record->InUse && Record->DeviceId == DeviceId && DeviceId != OwnDevicePortId)
                return Record.get();
        return nullptr;
    }

    TPhysicalOutputPort* RecordAt(size_t ListSlot)
    {
        std::lock_guard<std::mutex> ListGuard(FLock);
        return ListSlot < FRecords.size() ? FRecords[ListSlot].get() : nullptr;
    }

    static size_t AddUser(TPhysicalOutputPort& Record, TMidiOutputPort& Port)
    {
        for (size_t Slot = 0; Slot < Record.Users.size(); ++Slot) {
            if (Record.Users[Slot] == nullptr) {
                Record.Users[Slot] = &Port;
                return Slot;
            }
        }
        Record.Users.push_back(&Port);
        return Record.Users.size() - 1;
    }

    TPhysicalOutputPort& FreeRecord()
    {
        std::lock_guard<std::mutex> ListGuard(FLock);
        for (auto& Record : FRecords)
            if (!Record->InUse)
                return *Record;
        FRecords.push_back(std::make_unique<TPhysicalOutputPort>());
        FRecords.back()->ListSlot = static_cast<int32_t>(FRecords.size() - 1);
        return *FRecords.back();
    }

    static void Release(TPhysicalOutputPort& Record)
    {
        std::lock_guard<std::recursive_mutex> Guard(Record.Lock);
        Record.Users.clear();
        Record.InUse = false;
    }

    std::mutex FLock;
    std::vector<std::unique_ptr<TPhysicalOutputPort>> FRecords;
};

void TPhysicalOutputPort::ResetBooks()
{
    std::memset(Program, 0, sizeof Program);
    for (auto& Channel : Controllers)
        std::copy(DefaultControllerValues.begin(), DefaultControllerValues.end(), Channel);
    std::fill(std::begin(PitchBend), std::end(PitchBend), PitchBendCentre);
    std::memset(Pressure, 0, sizeof Pressure);
}

namespace {

// Parameter numbers and data entry mean something only in the order they came, which
// the books do not keep; controllers from 120 on are channel mode messages.
bool KeptInBooks(int Controller)
{
    return Controller < ccAllSoundOff && Controller != 6 && Controller != 38 && (Controller < 96 || Controller > 101);
}

} // namespace

// The controllers go first, bank select among them, so that the program is taken from the bank chosen.
void TPhysicalOutputPort::SendBooks()
{
    for (int Channel = 0; Channel < 16; ++Channel) {
        const auto Status = [Channel](int Kind) { return static_cast<uint8_t>(Kind | Channel); };
        for (int Controller = 0; Controller < 128; ++Controller) {
            const int32_t Value = Controllers[Channel][Controller];
            if (KeptInBooks(Controller) && Value != DefaultControllerValues[static_cast<size_t>(Controller)])
                Output(MakeShortEvent(Status(0xB0), static_cast<uint8_t>(Controller), static_cast<uint8_t>(Value)));
        }
        if (Program[Channel] != 0)
            Output(MakeShortEvent(Status(0xC0), Program[Channel]));
        if (PitchBend[Channel] != PitchBendCentre)
            Output(MakeShortEvent(Status(0xE0), static_cast<uint8_t>(PitchBend[Channel] & 0x7F),
                static_cast<uint8_t>(PitchBend[Channel] >> 7)));
        if (Pressure[Channel] != 0)
            Output(MakeShortEvent(Status(0xD0), Pressure[Channel]));
    }
}

void TPhysicalOutputPort::NoteControllersReset(int Channel)
{
    for (const int Controller : {1, 11, 64, 65, 66, 67})
        Controllers[Channel][Controller] = DefaultControllerValues[static_cast<size_t>(Controller)];
    PitchBend[Channel] = PitchBendCentre;
    Pressure[Channel] = 0;
}

void TPhysicalOutputPort::Output(const TEventData& Data)
{
    if (DeviceId <= VirtualPortId) {
        if (VirtualMIDIPort.OnShortMessage)
            VirtualMIDIPort.OnShortMessage(VirtualRoute(DeviceId), Data);
    } else if (Handle) {
        const int64_t DueNs = CurrentDueNs();
        if (DueNs == NotStamped)
            Handle->ShortMessage(PackShortMessage(Data));
        else
            Handle->ShortMessageAt(PackShortMessage(Data), DueNs);
    }
}

TMidiOutputPort::TMidiOutputPort(TComponent* Owner) : TComponent(Owner) {}

TMidiOutputPort::~TMidiOutputPort()
{
    BeginDestruction();
    SetActive(false);
    FlushSysex();
}

void TMidiOutputPort::SetPortId(int32_t Value)
{
    if (Value == FPortId)
        return;
    const bool WasActive = Active();
    SetActive(false);
    FPortId = Value;
    SetActive(WasActive);
}

void TMidiOutputPort::MoveTo(int32_t Value)
{
    if (Value == FPortId)
        return;
    TPhysicalOutputPort* Record = nullptr;
    std::unique_lock<std::recursive_mutex> Guard = LockRecord(Record);
    FPortId = Value;
    if (Record == nullptr)
        return;
    for (int Channel = 0; Channel < 16; ++Channel)
        ChannelNotesOffLocked(*Record, Channel);
    TOutputPortList::Instance().Leave(*this, *Record, std::move(Guard));
    TOutputPortList::Instance().Join(*this);
}

void TMidiOutputPort::SetActive(bool Value)
{
    if (Value == Active())
        return;
    if (Value)
        TOutputPortList::Instance().Join(*this);
    else
        Deactivate();
}

void TMidiOutputPort::OpenOwnDevice(std::unique_ptr<TMidiOutputDevice> Device)
{
    SetActive(false);
    FPortId = OwnDevicePortId;
    TOutputPortList::Instance().JoinOwn(*this, std::move(Device));
}

void TMidiOutputPort::Deactivate()
{
    TPhysicalOutputPort* Record = nullptr;
    std::unique_lock<std::recursive_mutex> Guard = LockRecord(Record);
    if (Record == nullptr)
        return;
    // One step under the lock: a live Note On waiting for the record finds the
    // port gone rather than slipping in after its Note Offs.
    AllNotesOffLocked(*Record);
    ResetControllersLocked(*Record);
    TOutputPortList::Instance().Leave(*this, *Record, std::move(Guard));
}

TMidiOutputDevice* TMidiOutputPort::Handle() const
{
    TPhysicalOutputPort* Record = FRecord.load();
    return (Record != nullptr && FPortId >= DefaultPortId) ? Record->Handle.get() : nullptr;
}

std::unique_lock<std::recursive_mutex> TMidiOutputPort::LockRecord(TPhysicalOutputPort*& Record) const
{
    Record = FRecord.load();
    if (Record == nullptr)
        return {};
    std::unique_lock<std::recursive_mutex> Guard(Record->Lock);
    // Deactivated meanwhile: the record is no longer ours.
    if (FRecord.load() != Record || FUserSlot >= Record->Users.size() || Record->Users[FUserSlot] != this) {
        Record = nullptr;
        return {};
    }
    return Guard;
}

template <class TAction>
void TMidiOutputPort::WithRecord(TAction&& Action)
{
    TPhysicalOutputPort* Record = nullptr;
    const std::unique_lock<std::recursive_mutex> Guard = LockRecord(Record);
    if (Record != nullptr)
        Action(*Record);
}

void TMidiOutputPort::SendEvent(const TEventData& Data)
{
    if (Data.Status < 0xF0)
        WithRecord([&](TPhysicalOutputPort& Record) { SendEventLocked(Record, Data); });
}

void TMidiOutputPort::SendEventLocked(TPhysicalOutputPort& Record, const TEventData& Data)
{
    const TEventData Copy = Data;
    Record.Output(Copy);
    const TChannel Channel = Copy.Status & 0x0F;
    const uint8_t Data1 = Copy.Data1 & 0x7F, Data2 = Copy.Data2;
    switch (Copy.Status & 0xF0) {
    case 0x90:
        if (Data2 != 0) {
            ++FNoteCounts[Channel][Data1];
            break;
        }
        [[fallthrough]]; // velocity 0 is a Note Off
    case 0x80:
        if (FNoteCounts[Channel][Data1] > 0)
            --FNoteCounts[Channel][Data1];
        break;
    case 0xB0: Record.Controllers[Channel][Data1] = Data2; break;
    case 0xC0: Record.Program[Channel] = Copy.Data1; break;
    case 0xD0: Record.Pressure[Channel] = Data1; break;
    case 0xE0: Record.PitchBend[Channel] = static_cast<uint16_t>(Data1 | (Data2 & 0x7F) << 7); break;
    default: break;
    }
}

void TMidiOutputPort::AllNotesOff()
{
    WithRecord([this](TPhysicalOutputPort& Record) { AllNotesOffLocked(Record); });
}

// One Note Off per sounding key, however many Note Ons it got: a stop owes a
// key one Note Off, and thousands of them would hold the record for long.
void TMidiOutputPort::AllNotesOffLocked(TPhysicalOutputPort& Record)
{
    WithdrawAheadLocked(Record, AllChannels);
    for (int Channel = 0; Channel < 16; ++Channel)
        ChannelNotesOffLocked(Record, Channel);
    for (int Channel = 0; Channel < 16; ++Channel)
        RestoreController(Record, Channel, 64); // the sustain pedal
}

// A message sent at once after this cannot be overtaken by a Note On handed earlier for later.
void TMidiOutputPort::WithdrawAheadLocked(TPhysicalOutputPort& Record, uint16_t Channels)
{
    if (Record.Handle)
        Record.Handle->WithdrawAhead(Channels, MonotonicNanoseconds());
}

void TMidiOutputPort::WithdrawAheadEverywhere(int64_t NowNs)
{
    TOutputPortList::Instance().WithdrawAhead(AllChannels, NowNs);
}

void TMidiOutputPort::ChannelNotesOffLocked(TPhysicalOutputPort& Record, int Channel)
{
    for (int Note = 0; Note < 128; ++Note) {
        if (FNoteCounts[Channel][Note] == 0)
            continue;
        Record.Output(MakeShortEvent(static_cast<uint8_t>(0x80 | Channel), static_cast<uint8_t>(Note), 0));
        FNoteCounts[Channel][Note] = 0;
    }
}

void TMidiOutputPort::SilenceChannel(TChannel Channel)
{
    WithRecord([this, Channel = Channel & 0x0F](TPhysicalOutputPort& Record) {
        WithdrawAheadLocked(Record, static_cast<uint16_t>(1u << Channel));
        ChannelNotesOffLocked(Record, Channel);
        Record.Output(MakeShortEvent(static_cast<uint8_t>(0xB0 | Channel), ccAllSoundOff, 0));
    });
}

void TMidiOutputPort::Panic()
{
    WithRecord([this](TPhysicalOutputPort& Record) {
        WithdrawAheadLocked(Record, AllChannels);
        for (int Channel = 0; Channel < 16; ++Channel) {
            ChannelNotesOffLocked(Record, Channel);
            for (const uint8_t Controller : {ccAllSoundOff, ccAllNotesOff, ccResetAllControllers})
                Record.Output(MakeShortEvent(static_cast<uint8_t>(0xB0 | Channel), Controller, 0));
            Record.NoteControllersReset(Channel);
        }
    });
}

void TMidiOutputPort::ResetControllers()
{
    WithRecord([this](TPhysicalOutputPort& Record) { ResetControllersLocked(Record); });
}

void TMidiOutputPort::ResendState()
{
    WithRecord([](TPhysicalOutputPort& Record) { Record.SendBooks(); });
}

void TMidiOutputPort::ResetControllersLocked(TPhysicalOutputPort& Record)
{
    for (int Channel = 0; Channel < 16; ++Channel) {
        for (int Controller = 0; Controller < 128; ++Controller)
            RestoreController(Record, Channel, Controller);
        Record.Change(Record.PitchBend[Channel], PitchBendCentre,
            MakeShortEvent(static_cast<uint8_t>(0xE0 | Channel), PitchBendCentre & 0x7F, PitchBendCentre >> 7));
        Record.Change(Record.Pressure[Channel], uint8_t{0}, MakeShortEvent(static_cast<uint8_t>(0xD0 | Channel), 0));
    }
}

void TMidiOutputPort::RestoreController(TPhysicalOutputPort& Record, int Channel, int Controller)
{
    const int32_t Default = DefaultControllerValues[static_cast<size_t>(Controller)];
    Record.Change(Record.Controllers[Channel][Controller], Default,
        MakeShortEvent(static_cast<uint8_t>(0xB0 | Channel), static_cast<uint8_t>(Controller), static_cast<uint8_t>(Default)));
}

void TMidiOutputPort::SetPatch(TPatchNo Program, TChannel Channel)
{
    WithRecord([Program, Channel = Channel & 0x0F](TPhysicalOutputPort& Record) {
        Record.Change(Record.Program[Channel], Program, MakeShortEvent(static_cast<uint8_t>(0xC0 | Channel), Program));
    });
}

void TMidiOutputPort::SendSysex(const uint8_t* Data, int32_t Length)
{
    if (FPortId <= VirtualPortId) {
        if (VirtualMIDIPort.OnSysex)
            VirtualMIDIPort.OnSysex(VirtualRoute(FPortId), Data, Length);
        return;
    }
    TPhysicalOutputPort* Record = nullptr;
    const std::unique_lock<std::recursive_mutex> Guard = LockRecord(Record);
    if (Record == nullptr || !Record->Handle)
        return;
    CleanupSysex();
    auto Buffer = std::make_unique<TMidiBuffer>();
    Buffer->Length = static_cast<uint32_t>(Length); // 65,536 with a song's longest block: more than 16 bits
    Buffer->Data = new uint8_t[Buffer->Length > 0 ? Buffer->Length : 1];
    std::memcpy(Buffer->Data, Data, Buffer->Length);
    FPendingSysex.push_back(std::move(Buffer));
    Record->Handle->LongMessage(*FPendingSysex.back());
}

void TMidiOutputPort::CleanupSysex()
{
    for (auto Pending = FPendingSysex.begin(); Pending != FPendingSysex.end();) {
        if (((*Pending)->Flags.load() & mbDone) != 0) {
            delete[] (*Pending)->Data;
            Pending = FPendingSysex.erase(Pending);
        } else {
            ++Pending;
        }
    }
}

// Waits only while a device still holds lent data: a port with nothing pending closes at once.
void TMidiOutputPort::FlushSysex()
{
    CleanupSysex();
    while (!FPendingSysex.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(FSysexLatency));
        CleanupSysex();
    }
}

void TMidiOutputPort::DeviceMessage(uint32_t, uintptr_t, uintptr_t) {}

int32_t TMidiOutputPort::NoteCount(TChannel Channel, uint8_t Note) const
{
    TPhysicalOutputPort* Record = nullptr;
    const std::unique_lock<std::recursive_mutex> Guard = LockRecord(Record);
    return FNoteCounts[Channel & 0x0F][Note & 0x7F];
}
