/*
 * Gives the program a MIDI input on the shared JACK client: a port connected from SourcePort whose
 * messages reach Notify. Each process cycle copies the port's events into a TMidiInputRelay, whose
 * thread calls Deliver. The destructor takes this apart in order: no more cycles, then no relay,
 * then the closed notice and the port's release.
 */
#include "JackMidiInput.h"

#include "MidiInputDelivery.h"
#include "MidiInputRelay.h"

#include <jack/midiport.h>

#include <system_error>

namespace {

// The process cycle only queues what arrived; the input's relay thread delivers it.
class TJackMidiInput : public TDeliveringInput, private TJackCycleUser {
public:
    TJackMidiInput(std::shared_ptr<TJackClient> Client, TJackPort* Port, const std::string& SourcePort,
        TMidiNotify Notify, uintptr_t Instance)
        : TDeliveringInput(Notify, Instance), FClient(std::move(Client)), FPort(Port),
          FRelay(std::make_unique<TMidiInputRelay>(SourcePort, [this](const uint8_t* Bytes, size_t Count) { Deliver(Bytes, Count); }))
    {
    }

    ~TJackMidiInput() override
    {
        if (FAttached)
            FClient->Detach(*this); // after it no cycle queues
        FRelay.reset(); // after it nothing delivers
        if (FOpened)
            NotifyClosed();
        FClient->Unregister(FPort);
    }

    bool Connect(const std::string& SourcePort)
    {
        FAttached = FClient->Attach(*this);
        // Attach fails when all 64 slots are taken; either failure leaves FOpened false, so no
        // closed notice follows an open that never happened.
        if (!FAttached || !FClient->Connect(*FPort, SourcePort))
            return false;
        NotifyOpen();
        FOpened = true;
        return true;
    }

private:
    void Cycle(jack_nframes_t Frames) override
    {
        void* Buffer = FPort->Buffer(Frames);
        const uint32_t Count = jack_midi_get_event_count(Buffer);
        for (uint32_t I = 0; I < Count; ++I) {
            jack_midi_event_t Event;
            if (jack_midi_event_get(&Event, Buffer, I) == 0)
                FRelay->Push(Event.buffer, Event.size);
        }
        // The relay thread is woken only when a cycle queued something, so idle cycles cost it
        // nothing.
        if (Count > 0)
            FRelay->Wake();
    }

    std::shared_ptr<TJackClient> FClient;
    TJackPort* FPort;
    std::unique_ptr<TMidiInputRelay> FRelay;
    bool FAttached = false;
    bool FOpened = false;
};

} // namespace

std::unique_ptr<TMidiInputDevice> OpenJackMidiInput(std::shared_ptr<TJackClient> Client, const std::string& Role,
    const std::string& SourcePort, TMidiNotify Notify, uintptr_t Instance)
{
    TJackPort* Port = Client->Register(Role, JackPortIsInput);
    if (Port == nullptr)
        return nullptr;
    std::unique_ptr<TJackMidiInput> Input;
    try {
        Input = std::make_unique<TJackMidiInput>(Client, Port, SourcePort, Notify, Instance);
    } catch (const std::system_error&) { // no thread for the relay
        Client->Unregister(Port);
        return nullptr;
    }
    // Dropping Input here detaches it and unregisters the port through the destructor.
    if (!Input->Connect(SourcePort))
        return nullptr;
    return Input;
}
