// Real MIDI devices: ALSA sequencer ports through RtMidi, or JACK MIDI ports as ports
// of the program's own JACK client (RtMidi's JACK outputs wait while their buffer is full,
// and it would open a client for every port).
#include "MidiDevicesRtMidi.h"

#include "AlsaPortWatch.h"
#include "DeviceLog.h"
#include "JackClient.h"
#include "JackMidiInput.h"
#include "JackMidiOutput.h"
#include "MidiByteOutput.h"
#include "MidiInputDelivery.h"

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <mutex>
#include <optional>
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

// Every port of an ALSA client's listing, as "client:port client-number:port-number".
template <class TPort>
std::vector<std::string> ListedPorts(TPort& Client)
{
    std::vector<std::string> Names;
    const unsigned int Count = Client.getPortCount();
    for (unsigned int I = 0; I < Count; ++I)
        if (std::string Name = Client.getPortName(I); !Name.empty())
            Names.push_back(std::move(Name));
    return Names;
}

// Opens Client's port to the listed port Name, as the program's port Role; false when it does not open.
template <class TPort>
bool OpenPortNamed(TPort& Client, const std::string& Name, const std::string& Role)
{
    try {
        for (unsigned int I = 0; I < Client.getPortCount(); ++I) {
            if (Client.getPortName(I) != Name)
                continue;
            Client.openPort(I, Role);
            return Client.isPortOpen();
        }
    } catch (const RtMidiError&) {
    }
    return false;
}

// The ALSA port watch's own clients, made at its first look and asked at each.
class TAlsaListing {
public:
    std::optional<std::vector<std::string>> Ports(bool Outputs) { return Outputs ? Listed(FOutputs) : Listed(FInputs); }

private:
    template <class TPort>
    static std::optional<std::vector<std::string>> Listed(std::unique_ptr<TPort>& Client)
    {
        try {
            if (!Client) {
                Client = std::make_unique<TPort>(RtMidi::LINUX_ALSA, ClientName);
                Client->setErrorCallback(&LogRtMidiError, nullptr);
            }
            return ListedPorts(*Client);
        } catch (const RtMidiError&) {
            return std::nullopt;
        }
    }

    std::unique_ptr<RtMidiOut> FOutputs;
    std::unique_ptr<RtMidiIn> FInputs;
};

// Watched from its open until its close: a device unplugged and plugged in again is connected again.
class TRtOutput final : public TMidiByteOutput, private TAlsaWatchedPort {
public:
    TRtOutput(std::unique_ptr<RtMidiOut> Port, const std::string& PortName, const std::string& Role,
        std::shared_ptr<TAlsaPortWatch> Watch, TMidiNotify Notify, uintptr_t Instance)
        : TAlsaWatchedPort(PortName), FPort(std::move(Port)), FRole(Role), FWatch(std::move(Watch)), FNotify(Notify),
          FInstance(Instance)
    {
        FNotify(mnOutputOpen, FInstance, 0, 0);
        FWatch->Add(*this, true);
    }
    ~TRtOutput() override
    {
        FWatch->Remove(*this);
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

    TDeviceLink Link() const override { return TAlsaWatchedPort::Link(); }

protected:
    bool SendBytes(const uint8_t* Bytes, size_t Count) override
    {
        const std::lock_guard<std::mutex> Guard(FSendLock);
        FPort->sendMessage(Bytes, Count);
        return true;
    }

private:
    bool Reconnect(const std::string& PortName) override
    {
        const std::lock_guard<std::mutex> Guard(FSendLock);
        FPort->closePort();
        return OpenPortNamed(*FPort, PortName, FRole);
    }

    std::unique_ptr<RtMidiOut> FPort;
    const std::string FRole;
    std::shared_ptr<TAlsaPortWatch> FWatch;
    std::mutex FSendLock; // a send, or the watch connecting the port again
    TMidiNotify FNotify;
    uintptr_t FInstance;
};

class TRtInput final : public TDeliveringInput, private TAlsaWatchedPort {
public:
    TRtInput(std::unique_ptr<RtMidiIn> Port, const std::string& PortName, std::shared_ptr<TAlsaPortWatch> Watch,
        TMidiNotify Notify, uintptr_t Instance)
        : TDeliveringInput(Notify, Instance), TAlsaWatchedPort(PortName), FPort(std::move(Port)), FWatch(std::move(Watch))
    {
        FPort->setCallback(&TRtInput::Received, this);
        NotifyOpen();
        FWatch->Add(*this, false);
    }
    ~TRtInput() override
    {
        FWatch->Remove(*this);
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

    // Closing the port ends RtMidi's input thread once a delivery in progress has returned.
    bool Reconnect(const std::string& PortName) override
    {
        FPort->closePort();
        return OpenPortNamed(*FPort, PortName, InputRole);
    }

    std::unique_ptr<RtMidiIn> FPort;
    std::shared_ptr<TAlsaPortWatch> FWatch;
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
        return Port ? std::make_unique<TRtOutput>(std::move(Port), Name, Role, AlsaWatch(), Notify, Instance) : nullptr;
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
        return std::make_unique<TRtInput>(std::move(Port), Name, AlsaWatch(), Notify, Instance);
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

    // Made at the first open of an ALSA port; the ports hold it too, as they may close after the layer.
    std::shared_ptr<TAlsaPortWatch> AlsaWatch()
    {
        if (!FAlsaWatch)
            FAlsaWatch = std::make_shared<TAlsaPortWatch>(
                [Listing = std::make_shared<TAlsaListing>()](bool Outputs) { return Listing->Ports(Outputs); });
        return FAlsaWatch;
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
        std::vector<std::string> Names = ListedPorts(*Client);
        std::erase_if(Names, IsOwnAlsaPort);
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
        return Port && OpenPortNamed(*Port, Name, Role) ? std::move(Port) : nullptr;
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
    std::shared_ptr<TAlsaPortWatch> FAlsaWatch;
};

} // namespace

// ALSA names a port "client:port client-number:port-number"; all of the program's clients are ClientName.
bool IsOwnAlsaPort(const std::string& PortName)
{
    const size_t Length = std::char_traits<char>::length(ClientName);
    return PortName.compare(0, Length, ClientName) == 0 && PortName.size() > Length && PortName[Length] == ':';
}

std::unique_ptr<TMidiDeviceLayer> CreateRtMidiDevices(bool PreferJack)
{
    return std::make_unique<TRtMidiDevices>(PreferJack);
}
