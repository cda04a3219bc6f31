// Real MIDI devices: ALSA sequencer ports through RtMidi, or JACK MIDI ports as ports
// of the program's own JACK client (RtMidi's JACK outputs wait while their buffer is full,
// and it would open a client for every port).
#include "MidiDevicesRtMidi.h"

#include "DeviceLog.h"
#include "JackClient.h"
#include "JackMidiInput.h"
#include "JackMidiOutput.h"
#include "MidiByteOutput.h"
#include "MidiInputDelivery.h"

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <unistd.h>

namespace {

const char* const ClientName = "Bivoxa";
const char* const InputRole = "MIDI In";

// Warnings only say that a probe found nothing; errors go to the log.
void LogRtMidiError(RtMidiError::Type Type, const std::string& Text, void*)
{
    if (Type != RtMidiError::WARNING && Type != RtMidiError::DEBUG_WARNING)
        DeviceLog("MIDI: " + Text);
}

void IgnoreJackMessage(const char*) {}

// Without these checks RtMidi and the libraries below it print their failures
// to standard error on a machine that has no MIDI system at all.
bool AlsaSequencerPresent() { return ::access("/dev/snd/seq", R_OK | W_OK) == 0; }

class TRtOutput : public TMidiByteOutput {
public:
    TRtOutput(std::unique_ptr<RtMidiOut> Port, TMidiNotify Notify, uintptr_t Instance)
        : FPort(std::move(Port)), FNotify(Notify), FInstance(Instance)
    {
        FNotify(mnOutputOpen, FInstance, 0, 0);
    }
    ~TRtOutput() override
    {
        FPort->closePort();
        FPort.reset();
        FNotify(mnOutputClose, FInstance, 0, 0);
    }

    // RtMidi says nothing of a failed send but through its error callback.
    void LongMessage(TMidiBuffer& Buffer) override
    {
        if (Buffer.Length > 0)
            SendBytes(Buffer.Data, Buffer.Length);
        Buffer.Flags.fetch_or(mbDone);
        FNotify(mnOutputDone, FInstance, reinterpret_cast<uintptr_t>(&Buffer), 0);
    }

protected:
    bool SendBytes(const uint8_t* Bytes, size_t Count) override
    {
        FPort->sendMessage(Bytes, Count);
        return true;
    }

private:
    std::unique_ptr<RtMidiOut> FPort;
    TMidiNotify FNotify;
    uintptr_t FInstance;
};

class TRtInput : public TDeliveringInput {
public:
    TRtInput(std::unique_ptr<RtMidiIn> Port, TMidiNotify Notify, uintptr_t Instance)
        : TDeliveringInput(Notify, Instance), FPort(std::move(Port))
    {
        FPort->setCallback(&TRtInput::Received, this);
        NotifyOpen();
    }
    ~TRtInput() override
    {
        FPort.reset(); // closes the client, after which no callback runs
        NotifyClosed();
    }

private:
    // Runs on RtMidi's input thread.
    static void Received(double, std::vector<unsigned char>* Message, void* Self)
    {
        const TDeviceCallbackScope Scope;
        static_cast<TRtInput*>(Self)->Deliver(Message->data(), Message->size());
    }

    std::unique_ptr<RtMidiIn> FPort;
};

class TRtMidiDevices : public TMidiDeviceLayer {
public:
    explicit TRtMidiDevices(bool PreferJack) : FApi(PreferJack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA)
    {
        jack_set_error_function(&IgnoreJackMessage);
        jack_set_info_function(&IgnoreJackMessage);
        if (FApi == RtMidi::LINUX_ALSA && !AlsaSequencerPresent())
            FApi = RtMidi::UNIX_JACK;
    }

    std::vector<std::string> OutputNames() override
    {
        std::lock_guard<std::mutex> Guard(FLock);
        FOutputPorts = PortNames<RtMidiOut>();
        return StableNames(FOutputPorts);
    }

    std::vector<std::string> InputNames() override
    {
        std::lock_guard<std::mutex> Guard(FLock);
        FInputPorts = PortNames<RtMidiIn>();
        return StableNames(FInputPorts);
    }

    std::unique_ptr<TMidiOutputDevice> OpenOutput(int Id, const std::string& Role, TMidiNotify Notify, uintptr_t Instance) override
    {
        std::lock_guard<std::mutex> Guard(FLock);
        const std::string Name = KnownPortName<RtMidiOut>(Id, FOutputPorts);
        if (Name.empty())
            return nullptr;
        if (FApi == RtMidi::UNIX_JACK) {
            auto Client = Jack();
            return WaitedAfterOpen(Client ? OpenJackMidiOutput(Client, Role, Name, Notify, Instance) : nullptr);
        }
        auto Port = OpenPort<RtMidiOut>(Name, Role);
        return Port ? std::make_unique<TRtOutput>(std::move(Port), Notify, Instance) : nullptr;
    }

    std::unique_ptr<TMidiInputDevice> OpenInput(int Id, TMidiNotify Notify, uintptr_t Instance) override
    {
        std::lock_guard<std::mutex> Guard(FLock);
        const std::string Name = KnownPortName<RtMidiIn>(Id, FInputPorts);
        if (Name.empty())
            return nullptr;
        if (FApi == RtMidi::UNIX_JACK) {
            auto Client = Jack();
            return WaitedAfterOpen(Client ? OpenJackMidiInput(Client, InputRole, Name, Notify, Instance) : nullptr);
        }
        auto Port = OpenPort<RtMidiIn>(Name, InputRole);
        if (!Port)
            return nullptr;
        Port->ignoreTypes(false, false, false); // system-exclusive, timing clock and active sensing too
        return std::make_unique<TRtInput>(std::move(Port), Notify, Instance);
    }

private:
    // The program's JACK client, opened at the first use that finds a server; it follows the
    // server's restarts by itself. nullptr while no server has been found.
    std::shared_ptr<TJackClient> Jack()
    {
        if (!FJack)
            FJack = TJackClient::Open(ClientName);
        return FJack;
    }

    // An ALSA client; when the sequencer cannot be opened, JACK is used from then on.
    template <class TPort>
    std::unique_ptr<TPort> NewAlsaClient()
    {
        try {
            auto Port = std::make_unique<TPort>(RtMidi::LINUX_ALSA, ClientName);
            Port->setErrorCallback(&LogRtMidiError, nullptr);
            return Port;
        } catch (const RtMidiError&) {
            FApi = RtMidi::UNIX_JACK;
            return nullptr;
        }
    }

    // Other programs' ports only: the program's own are left out.
    template <class TPort>
    std::vector<std::string> PortNames()
    {
        auto Client = FApi == RtMidi::LINUX_ALSA ? NewAlsaClient<TPort>() : nullptr;
        if (!Client)
            return JackPortNames<TPort>();
        std::vector<std::string> Names;
        const unsigned int Count = Client->getPortCount();
        for (unsigned int I = 0; I < Count; ++I) {
            const std::string Name = Client->getPortName(I);
            if (!Name.empty() && !IsOwnAlsaPort(Name))
                Names.push_back(Name);
        }
        return Names;
    }

    // Outputs are the ports that take data, inputs the ones that give it.
    template <class TPort>
    std::vector<std::string> JackPortNames()
    {
        auto Client = FApi == RtMidi::UNIX_JACK ? Jack() : nullptr;
        if (!Client)
            return {};
        return Client->OtherPorts(std::is_same_v<TPort, RtMidiOut> ? JackPortIsInput : JackPortIsOutput);
    }

    std::vector<std::string> StableNames(const std::vector<std::string>& Ports) const
    {
        std::vector<std::string> Names;
        for (const std::string& Port : Ports)
            Names.push_back(FApi == RtMidi::LINUX_ALSA ? AlsaStablePortName(Port) : Port);
        return Names;
    }

    // The port that had index Id when the list was read (-1: the first one), empty if
    // none; ports are opened by name, since opening ports of our own shifts the indexes.
    template <class TPort>
    std::string KnownPortName(int Id, std::vector<std::string>& Known)
    {
        if (Known.empty())
            Known = PortNames<TPort>();
        if (Id == -1 && !Known.empty())
            Id = 0;
        if (Id < 0 || Id >= static_cast<int>(Known.size()))
            return {};
        return Known[static_cast<size_t>(Id)];
    }

    template <class TPort>
    std::unique_ptr<TPort> OpenPort(const std::string& Name, const std::string& Role)
    {
        auto Port = NewAlsaClient<TPort>();
        if (!Port)
            return nullptr;
        try {
            for (unsigned int I = 0; I < Port->getPortCount(); ++I) {
                if (Port->getPortName(I) != Name)
                    continue;
                Port->openPort(I, Role);
                return Port->isPortOpen() ? std::move(Port) : nullptr;
            }
        } catch (const RtMidiError&) {
        }
        return nullptr;
    }

    // A JACK port carries data only from a later process cycle; after an open we wait
    // for a few cycles so that messages sent at once are not lost.
    template <class TDevice>
    TDevice WaitedAfterOpen(TDevice Device)
    {
        if (Device && FJack)
            std::this_thread::sleep_for(FJack->CyclePeriod() * 3);
        return Device;
    }

    std::mutex FLock;
    RtMidi::Api FApi;
    std::vector<std::string> FOutputPorts;
    std::vector<std::string> FInputPorts;
    std::shared_ptr<TJackClient> FJack;
};

} // namespace

// ALSA names a port "client:port client-number:port-number"; all of the program's clients are ClientName.
bool IsOwnAlsaPort(const std::string& PortName)
{
    const size_t Length = std::char_traits<char>::length(ClientName);
    return PortName.compare(0, Length, ClientName) == 0 && PortName.size() > Length && PortName[Length] == ':';
}

std::string AlsaStablePortName(const std::string& PortName)
{
    const size_t Blank = PortName.find_last_of(' ');
    if (Blank == std::string::npos)
        return PortName;
    const std::string Numbers = PortName.substr(Blank + 1);
    const size_t Colon = Numbers.find(':');
    const auto IsDigits = [](const std::string& Text) {
        return !Text.empty() && Text.find_first_not_of("0123456789") == std::string::npos;
    };
    if (Colon == std::string::npos || !IsDigits(Numbers.substr(0, Colon)) || !IsDigits(Numbers.substr(Colon + 1)))
        return PortName;
    return PortName.substr(0, Blank);
}

std::unique_ptr<TMidiDeviceLayer> CreateRtMidiDevices(bool PreferJack)
{
    return std::make_unique<TRtMidiDevices>(PreferJack);
}
