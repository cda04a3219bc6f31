#include "JackMidiInput.h"

#include "MidiInputDelivery.h"

#include <jack/midiport.h>

namespace {

class TJackMidiInput : public TDeliveringInput, private TJackCycleUser {
public:
    TJackMidiInput(std::shared_ptr<TJackClient> Client, TJackPort* Port, TMidiNotify Notify, uintptr_t Instance)
        : TDeliveringInput(Notify, Instance), FClient(std::move(Client)), FPort(Port)
    {
    }

    ~TJackMidiInput() override
    {
        if (FAttached)
            FClient->Detach(*this); // after it no cycle delivers
        if (FOpened)
            NotifyClosed();
        FClient->Unregister(FPort);
    }

    bool Connect(const std::string& SourcePort)
    {
        FAttached = FClient->Attach(*this);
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
                Deliver(Event.buffer, Event.size);
        }
    }

    std::shared_ptr<TJackClient> FClient;
    TJackPort* FPort;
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
    auto Input = std::make_unique<TJackMidiInput>(std::move(Client), Port, Notify, Instance);
    if (!Input->Connect(SourcePort))
        return nullptr;
    return Input;
}
