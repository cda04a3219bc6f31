/*
 * Implements in-process test devices whose state lives in the layer rather than in the device
 * objects: each output or input index has a TOutputState or TInputState kept in a deque, whose
 * elements never move as it grows, and an opened device holds a reference to that state. Outputs
 * append each message that has a status byte to their state's record, subject to a blocked flag
 * and a link state set by the test. Inputs queue the owner's buffers, and Inject and InjectSysex
 * run on the test's thread under the input's Delivery mutex, which Stop also takes, so Stop
 * returns only after a delivery ends.
 */
#include "MidiDevicesLoopback.h"

#include "PeriodicTimer.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <optional>

namespace {

// Who hears an input device while it is started.
struct TInputListener {
    TMidiNotify Notify = nullptr;
    uintptr_t Instance = 0;
    // Set by each Start; Inject reports milliseconds elapsed since it.
    int64_t StartNs = 0;

    // mbDone is set before the notification, so a listener handed the buffer already sees it
    // finished.
    void Return(TMidiBuffer* Buffer) const
    {
        Buffer->Flags.fetch_or(mbDone);
        Notify(mnInputLongData, Instance, reinterpret_cast<uintptr_t>(Buffer), 0);
    }
};

} // namespace

// Short keeps the status in its lowest byte and the data bytes above it: 0x007F3C90 read for three
// bytes gives 90 3C 7F. A zero Short marks long data.
std::vector<uint8_t> TRecordedMessage::Bytes() const
{
    if (Short == 0)
        return Long;
    std::vector<uint8_t> Bytes;
    for (size_t I = 0; I < ShortMessageLength(static_cast<uint8_t>(Short)); ++I)
        Bytes.push_back(static_cast<uint8_t>(Short >> (8 * I)));
    return Bytes;
}

// Outlives every TLoopbackOutput opened on it, so counts and records stay readable after a close.
struct TLoopbackMidiDevices::TOutputState {
    std::mutex Lock;
    std::condition_variable Unblocked;
    std::vector<TRecordedMessage> Messages;
    int Opens = 0;
    int Closes = 0;
    bool Open = false;
    bool Blocked = false;
    TDeviceLink Link;

    // Records a message handed to the output; a full output waits a short
    // while for room and then drops it, as a device must rather than hang.
    // A lost output records nothing.
    void Record(TRecordedMessage Message)
    {
        std::unique_lock<std::mutex> Guard(Lock);
        if (Link.State != TDeviceLink::Working)
            return;
        // With the predicate, wait_for returns true at once when not blocked; otherwise it
        // releases Lock, which lets SetOutputBlocked change Blocked, and after FullOutputWait it
        // returns false. A message that times out is still recorded, with Dropped set.
        Message.Dropped = !Unblocked.wait_for(Guard, FullOutputWait, [this] { return !Blocked; });
        // Stamped after any wait, so a delayed message carries the time it was taken or dropped.
        Message.TimeNs = MonotonicNanoseconds();
        Messages.push_back(std::move(Message));
    }
};

struct TLoopbackMidiDevices::TInputState {
    std::mutex Lock;     // the fields below
    // Deliver takes Delivery before Lock; Stop holds only one of them at a time, so the two cannot
    // deadlock.
    std::mutex Delivery; // held through a whole delivery
    TInputListener Listener;
    std::deque<TMidiBuffer*> Queue; // the front one is being filled
    bool Open = false;
    bool Started = false;

    // The listener while the device is started, else nothing.
    std::optional<TInputListener> StartedListener()
    {
        std::lock_guard<std::mutex> Guard(Lock);
        if (!Open || !Started)
            return std::nullopt;
        return Listener;
    }

    // Leaves the buffer queued while it is partly filled, so Reset can still hand it back.
    TMidiBuffer* Filling()
    {
        std::lock_guard<std::mutex> Guard(Lock);
        return Queue.empty() ? nullptr : Queue.front();
    }

    // Takes the filled front buffer off the queue; false when Reset has handed it back already.
    bool Dequeue(TMidiBuffer* Buffer)
    {
        std::lock_guard<std::mutex> Guard(Lock);
        if (Queue.empty() || Queue.front() != Buffer)
            return false;
        Queue.pop_front();
        return true;
    }
};

namespace {

class TLoopbackOutput : public TMidiOutputDevice {
public:
    TLoopbackOutput(TLoopbackMidiDevices::TOutputState& State, TMidiNotify Notify, uintptr_t Instance)
        : FState(State), FNotify(Notify), FInstance(Instance)
    {
        FNotify(mnOutputOpen, FInstance, 0, 0);
    }
    // Clears Open and counts a close but keeps the state, so Recorded still reports what this
    // device sent.
    ~TLoopbackOutput() override
    {
        {
            std::lock_guard<std::mutex> Guard(FState.Lock);
            FState.Open = false;
            ++FState.Closes;
        }
        FNotify(mnOutputClose, FInstance, 0, 0);
    }

    void ShortMessage(uint32_t Message) override
    {
        if ((Message & 0x80) == 0)
            return; // no status byte: nothing a device would take
        FState.Record({0, Message, {}});
    }

    void ShortMessageAt(uint32_t Message, int64_t DueNs) override
    {
        // Same status filter as ShortMessage; DueNs keeps the requested time, while TimeNs still
        // records the hand-over.
        if ((Message & 0x80) != 0)
            FState.Record({0, Message, {}, false, DueNs});
    }

    // A message is played at its due time: those after NowNs are still to come.
    void WithdrawAhead(uint16_t Channels, int64_t NowNs) override
    {
        std::lock_guard<std::mutex> Guard(FState.Lock);
        for (TRecordedMessage& Message : FState.Messages) {
            // The velocity is bits 16 to 22, and a Note On with velocity 0 is left alone. The
            // channel is the status's low nibble: status 0x93 tests bit 3, so Channels 0x0008
            // withdraws it.
            const bool NoteOn = (Message.Short & 0xF0) == 0x90 && (Message.Short >> 16 & 0x7F) != 0;
            // A message sent at once has DueNs SentAtOnce, the least int64_t, so it is never after
            // NowNs.
            if (NoteOn && Message.DueNs > NowNs && (Channels >> (Message.Short & 0x0F) & 1) != 0)
                Message.Withdrawn = true;
        }
    }

    void LongMessage(TMidiBuffer& Buffer) override
    {
        // Record may wait up to FullOutputWait; the buffer is then marked done and handed back
        // before this call returns.
        FState.Record({0, 0, std::vector<uint8_t>(Buffer.Data, Buffer.Data + Buffer.Length)});
        Buffer.Flags.fetch_or(mbDone);
        FNotify(mnOutputDone, FInstance, reinterpret_cast<uintptr_t>(&Buffer), 0);
    }

    void Reset() override {}
    void SetVolume(uint32_t) override {}

    TDeviceLink Link() const override
    {
        std::lock_guard<std::mutex> Guard(FState.Lock);
        return FState.Link;
    }

private:
    TLoopbackMidiDevices::TOutputState& FState;
    TMidiNotify FNotify;
    uintptr_t FInstance;
};

class TLoopbackInput : public TMidiInputDevice {
public:
    explicit TLoopbackInput(TLoopbackMidiDevices::TInputState& State) : FState(State)
    {
        // Relies on OpenInput having set Listener before the device was constructed.
        FState.Listener.Notify(mnInputOpen, FState.Listener.Instance, 0, 0);
    }
    ~TLoopbackInput() override
    {
        // Stop comes first so no delivery is running, then Reset returns the buffers; clearing
        // Open afterwards lets the index be opened again.
        Stop();
        Reset();
        {
            std::lock_guard<std::mutex> Guard(FState.Lock);
            FState.Open = false;
        }
        FState.Listener.Notify(mnInputClose, FState.Listener.Instance, 0, 0);
    }

    void AddBuffer(TMidiBuffer& Buffer) override
    {
        // A reused buffer starts empty and done-free; it is filled only after the buffers queued
        // ahead of it.
        Buffer.Flags.fetch_and(~mbDone);
        Buffer.BytesRecorded = 0;
        std::lock_guard<std::mutex> Guard(FState.Lock);
        FState.Queue.push_back(&Buffer);
    }

    void Start() override
    {
        std::lock_guard<std::mutex> Guard(FState.Lock);
        FState.Started = true;
        // Inject time stamps count from the latest Start.
        FState.Listener.StartNs = MonotonicNanoseconds();
    }

    // Refuses new deliveries, then waits out the one in progress, so that the
    // owner may free its buffers after.
    void Stop() override
    {
        {
            const std::lock_guard<std::mutex> Guard(FState.Lock);
            FState.Started = false;
        }
        // Taken and released at once: it blocks until a running Deliver finishes, and any later
        // Deliver sees Started false.
        const std::lock_guard<std::mutex> Delivering(FState.Delivery);
    }

    // Hands back every queued buffer, the one being filled included.
    void Reset() override
    {
        std::deque<TMidiBuffer*> Returned;
        {
            std::lock_guard<std::mutex> Guard(FState.Lock);
            // Swapped out under Lock and notified outside it, so a listener that calls AddBuffer
            // from its callback does not block on Lock.
            Returned.swap(FState.Queue);
        }
        for (TMidiBuffer* Buffer : Returned)
            FState.Listener.Return(Buffer);
    }

private:
    TLoopbackMidiDevices::TInputState& FState;
};

} // namespace

// Here, where the device states are complete types.
TLoopbackMidiDevices::TLoopbackMidiDevices() = default;

TLoopbackMidiDevices::~TLoopbackMidiDevices() = default;

// The state deques only grow, so states referenced by open devices stay valid; a shorter name list
// only puts higher Ids out of reach, and an index keeps its records, counts and flags across new
// lists.
void TLoopbackMidiDevices::SetDevices(const std::vector<std::string>& Outputs, const std::vector<std::string>& Inputs)
{
    std::lock_guard<std::mutex> Guard(FLock);
    FOutputNames = Outputs;
    FInputNames = Inputs;
    while (FOutputs.size() < Outputs.size())
        FOutputs.emplace_back();
    while (FInputs.size() < Inputs.size())
        FInputs.emplace_back();
}

std::vector<std::string> TLoopbackMidiDevices::OutputNames()
{
    std::lock_guard<std::mutex> Guard(FLock);
    return FOutputNames;
}

std::vector<std::string> TLoopbackMidiDevices::InputNames()
{
    std::lock_guard<std::mutex> Guard(FLock);
    return FInputNames;
}

TLoopbackMidiDevices::TOutputState* TLoopbackMidiDevices::Output(int Id)
{
    std::lock_guard<std::mutex> Guard(FLock);
    // Id -1 means the first output; Input has no such default.
    if (Id == -1 && !FOutputNames.empty())
        Id = 0;
    if (Id < 0 || Id >= static_cast<int>(FOutputNames.size()))
        return nullptr;
    return &FOutputs[static_cast<size_t>(Id)];
}

TLoopbackMidiDevices::TInputState* TLoopbackMidiDevices::Input(int Id)
{
    std::lock_guard<std::mutex> Guard(FLock);
    if (Id < 0 || Id >= static_cast<int>(FInputNames.size()))
        return nullptr;
    return &FInputs[static_cast<size_t>(Id)];
}

// One output index may be opened any number of times; Role is ignored and Opens counts each open.
std::unique_ptr<TMidiOutputDevice> TLoopbackMidiDevices::OpenOutput(int Id, const std::string&, TMidiNotify Notify, uintptr_t Instance)
{
    TOutputState* State = Output(Id);
    if (State == nullptr)
        return nullptr;
    {
        std::lock_guard<std::mutex> Guard(State->Lock);
        State->Open = true;
        ++State->Opens;
    }
    return std::make_unique<TLoopbackOutput>(*State, Notify, Instance);
}

std::unique_ptr<TMidiInputDevice> TLoopbackMidiDevices::OpenInput(int Id, TMidiNotify Notify, uintptr_t Instance)
{
    TInputState* State = Input(Id);
    if (State == nullptr)
        return nullptr;
    {
        std::lock_guard<std::mutex> Guard(State->Lock);
        // A second open of the same input is refused until the first device is destroyed.
        if (State->Open)
            return nullptr; // in use
        State->Open = true;
        State->Started = false;
        State->Listener = {Notify, Instance, 0};
    }
    return std::make_unique<TLoopbackInput>(*State);
}

std::vector<TRecordedMessage> TLoopbackMidiDevices::Recorded(int Id)
{
    TOutputState* State = Output(Id);
    if (State == nullptr)
        return {};
    std::lock_guard<std::mutex> Guard(State->Lock);
    return State->Messages;
}

std::vector<std::vector<uint8_t>> TLoopbackMidiDevices::RecordedBytes(int Id)
{
    std::vector<std::vector<uint8_t>> Bytes;
    for (const TRecordedMessage& Message : Recorded(Id))
        Bytes.push_back(Message.Bytes());
    return Bytes;
}

// Clears messages only: counts, Blocked and Link stay. Takes FLock, then each state's Lock.
void TLoopbackMidiDevices::ClearRecords()
{
    std::lock_guard<std::mutex> Guard(FLock);
    for (TOutputState& State : FOutputs) {
        std::lock_guard<std::mutex> StateGuard(State.Lock);
        State.Messages.clear();
    }
}

template <class TValue>
TValue TLoopbackMidiDevices::ReadOutput(int Id, TValue Default, TValue TOutputState::*Field)
{
    TOutputState* State = Output(Id);
    if (State == nullptr)
        return Default;
    std::lock_guard<std::mutex> Guard(State->Lock);
    return State->*Field;
}

int TLoopbackMidiDevices::OpenCount(int Id) { return ReadOutput(Id, 0, &TOutputState::Opens); }

int TLoopbackMidiDevices::CloseCount(int Id) { return ReadOutput(Id, 0, &TOutputState::Closes); }

bool TLoopbackMidiDevices::IsOpen(int Id) { return ReadOutput(Id, false, &TOutputState::Open); }

void TLoopbackMidiDevices::SetOutputBlocked(int Id, bool Blocked)
{
    TOutputState* State = Output(Id);
    if (State == nullptr)
        return;
    {
        std::lock_guard<std::mutex> Guard(State->Lock);
        State->Blocked = Blocked;
    }
    State->Unblocked.notify_all();
}

void TLoopbackMidiDevices::SetOutputLink(int Id, TDeviceLink::TState State)
{
    TOutputState* Device = Output(Id);
    if (Device == nullptr)
        return;
    std::lock_guard<std::mutex> Guard(Device->Lock);
    // Returns counts only moves into Working from another state: Working, lost, Working adds 1,
    // and setting Working twice adds nothing.
    if (State == TDeviceLink::Working && Device->Link.State != TDeviceLink::Working)
        ++Device->Link.Returns;
    Device->Link.State = State;
}

int TLoopbackMidiDevices::Dropped(int Id)
{
    const std::vector<TRecordedMessage> Messages = Recorded(Id);
    return static_cast<int>(std::count_if(Messages.begin(), Messages.end(),
        [](const TRecordedMessage& Message) { return Message.Dropped; }));
}

// Runs Delivery(State, Listener) while input Id is started, holding its delivery
// lock as a device's input thread does; false when it is not open and started.
template <class TDelivery>
bool TLoopbackMidiDevices::Deliver(int Id, TDelivery&& Delivery)
{
    TInputState* State = Input(Id);
    if (State == nullptr)
        return false;
    // Delivery is taken before Started is read, so a Stop that has cleared Started either waits
    // for this delivery or finds it refused.
    const std::lock_guard<std::mutex> Delivering(State->Delivery);
    const std::optional<TInputListener> Listener = State->StartedListener();
    return Listener && Delivery(*State, *Listener);
}

bool TLoopbackMidiDevices::Inject(int Id, uint32_t Message)
{
    return Deliver(Id, [Message](TInputState&, const TInputListener& Listener) {
        // The time stamp is whole milliseconds since Start, truncated: 2.9 ms after Start gives 2.
        Listener.Notify(mnInputData, Listener.Instance, Message,
            static_cast<uintptr_t>((MonotonicNanoseconds() - Listener.StartNs) / 1000000));
        return true;
    });
}

bool TLoopbackMidiDevices::InjectSysex(int Id, const std::vector<uint8_t>& Bytes)
{
    return Deliver(Id, [&Bytes](TInputState& State, const TInputListener& Listener) {
        size_t Sent = 0;
        while (Sent < Bytes.size()) {
            TMidiBuffer* Buffer = State.Filling();
            if (Buffer == nullptr)
                return false; // no buffer: the rest is lost, as on a device
            // With 4-byte buffers and a 6-byte message, the first piece fills 4 bytes and that
            // buffer is returned; the second piece holds 2 bytes and is returned because the
            // message has ended.
            const size_t Piece = std::min<size_t>(Buffer->Length - Buffer->BytesRecorded, Bytes.size() - Sent);
            std::copy_n(Bytes.begin() + static_cast<std::ptrdiff_t>(Sent), Piece, Buffer->Data + Buffer->BytesRecorded);
            Buffer->BytesRecorded += static_cast<uint32_t>(Piece);
            Sent += Piece;
            // When Dequeue fails, Reset has already returned the buffer, and the loop carries on
            // with the next queued one.
            if ((Buffer->BytesRecorded == Buffer->Length || Sent == Bytes.size()) && State.Dequeue(Buffer))
                Listener.Return(Buffer);
        }
        return true;
    });
}
