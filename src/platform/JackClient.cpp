#include "JackClient.h"

#include "DeviceLog.h"
#include "JackServer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

using namespace std::chrono_literals;

constexpr auto RetryInterval = 500ms; // how often a gone server, or a connection's other port, is looked for
constexpr auto LastCycleLimit = 1s;   // how long a dead client's last cycle may take to end

// JACK names a port "client:port".
bool IsPortOf(const std::string& Client, const char* Port)
{
    return std::strncmp(Port, Client.c_str(), Client.size()) == 0 && Port[Client.size()] == ':';
}

} // namespace

std::shared_ptr<TJackClient> TJackClient::Open(const std::string& Name)
{
    jack_client_t* Client = OpenJackClient(Name);
    if (Client == nullptr)
        return nullptr;
    std::shared_ptr<TJackClient> Opened(new TJackClient(Name));
    const std::lock_guard<std::mutex> Guard(Opened->FLock);
    return Opened->Start(Client) ? Opened : nullptr;
}

TJackClient::TJackClient(std::string Name) : FRequestedName(std::move(Name))
{
    FSupervisor = std::thread(&TJackClient::Supervise, this);
}

TJackClient::~TJackClient()
{
    {
        const std::lock_guard<std::mutex> Guard(FWakeLock);
        FStopping = true;
    }
    FWake.notify_one();
    FSupervisor.join();
    if (jack_client_t* Client = FClient.load())
        CloseJackClient(Client);
}

// Under FLock. The server counts as back from here on, so that a shutdown reported
// meanwhile is not lost; a client that fails to start is closed.
bool TJackClient::Start(jack_client_t* Client)
{
    FServerGone.store(false);
    jack_set_process_callback(Client, &TJackClient::Process, this);
    jack_on_shutdown(Client, &TJackClient::Shutdown, this);
    jack_set_port_registration_callback(Client, &TJackClient::PortRegistered, this);
    jack_set_port_connect_callback(Client, &TJackClient::PortsConnected, this);
    FName = jack_get_client_name(Client);
    FClient.store(Client);
    FActive = false;
    if (RegisterAgain(Client) && ActivateWithPorts(Client))
        return true;
    FServerGone.store(true);
    CloseJackClient(Client);
    FClient.store(nullptr);
    ForgetHandles();
    return false;
}

// Each port under its own name again, on a client that is not active yet.
bool TJackClient::RegisterAgain(jack_client_t* Client)
{
    for (const auto& Port : FPorts) {
        jack_port_t* Handle = jack_port_register(Client, Port->FName.c_str(), JACK_DEFAULT_MIDI_TYPE, Port->FDirection, 0);
        if (Handle == nullptr)
            return false;
        Port->FHandle.store(Handle);
    }
    return true;
}

// Under FLock. A client without ports is left inactive, so that JACK does not wake
// its process thread every period for nothing; the first port activates it, the last
// one's going deactivates it. False when the activation fails.
bool TJackClient::ActivateWithPorts(jack_client_t* Client)
{
    const bool Wanted = !FPorts.empty();
    if (Wanted == FActive)
        return true;
    if (Wanted && jack_activate(Client) != 0)
        return false;
    if (!Wanted)
        jack_deactivate(Client);
    FActive = Wanted;
    return true;
}

void TJackClient::Supervise()
{
    bool Waiting = false; // the server, or the other port of a connection, is still awaited
    while (WaitForWork(Waiting)) {
        const std::lock_guard<std::mutex> Guard(FLock);
        if (FServerGone.load()) {
            CloseDeadClient();
            jack_client_t* Client = OpenJackClient(FRequestedName);
            Waiting = Client == nullptr || !Start(Client);
            if (Waiting)
                continue;
            DeviceLog("JACK: the server is back; the ports are registered again");
        }
        ConnectAgain();
        Waiting = std::any_of(FPorts.begin(), FPorts.end(),
            [](const auto& Port) { return !Port->FOther.empty() && !Port->FConnected.load(); });
    }
}

// Until JACK's graph changes or the server shuts down, and no longer than the retry
// interval while something is awaited; false once the client closes.
bool TJackClient::WaitForWork(bool Waiting)
{
    std::unique_lock<std::mutex> Guard(FWakeLock);
    const auto Woken = [this] { return FStopping || FGraphChanged; };
    if (Waiting)
        FWake.wait_for(Guard, RetryInterval, Woken);
    else
        FWake.wait(Guard, Woken);
    FGraphChanged = false;
    return !FStopping;
}

// Under FLock. The client of a server that has gone runs no new cycle: the one in
// progress is let end, and the close ends its thread. It is closed before the next
// client opens: an attempt to open one, even one that fails, makes libjack free every
// client of a server that has gone, and a close after that would free it twice.
void TJackClient::CloseDeadClient()
{
    jack_client_t* Dead = FClient.load();
    if (Dead == nullptr)
        return;
    DeviceLog("JACK: the server has shut down; the ports wait for it to come back");
    const auto Deadline = std::chrono::steady_clock::now() + LastCycleLimit;
    while (FCyclesEnded.load() < FCyclesBegun.load() && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(1ms);
    CloseJackClient(Dead);
    FClient.store(nullptr);
    FCyclesEnded.store(FCyclesBegun.load()); // a cycle the close cut short has ended too
    ForgetHandles();
}

// Under FLock: the ports of a client that has closed, not connected.
void TJackClient::ForgetHandles()
{
    for (const auto& Port : FPorts) {
        Port->FHandle.store(nullptr);
        Port->FConnected.store(false);
    }
}

// Under FLock. Connects each port that lost its connection again once the other port is there.
void TJackClient::ConnectAgain()
{
    jack_client_t* Client = FClient.load();
    for (const auto& Port : FPorts) {
        if (Port->FOther.empty())
            continue;
        bool Connected = jack_port_connected_to(Port->FHandle.load(), Port->FOther.c_str()) != 0;
        if (!Connected && jack_port_by_name(Client, Port->FOther.c_str()) != nullptr)
            Connected = ConnectPorts(Client, *Port);
        if (Connected && !Port->FConnected.exchange(true))
            ++Port->FReturns;
        else if (!Connected)
            Port->FConnected.store(false);
    }
}

std::chrono::microseconds TJackClient::CyclePeriod()
{
    const std::lock_guard<std::mutex> Guard(FLock);
    jack_client_t* Client = FClient.load();
    const jack_nframes_t Rate = Client != nullptr && !FServerGone.load() ? jack_get_sample_rate(Client) : 0;
    if (Rate == 0)
        return std::chrono::microseconds(0);
    return std::chrono::microseconds(1000000ull * jack_get_buffer_size(Client) / Rate);
}

std::vector<std::string> TJackClient::OtherPorts(unsigned long Direction)
{
    std::vector<std::string> Names;
    const std::lock_guard<std::mutex> Guard(FLock);
    jack_client_t* Client = FClient.load();
    if (Client == nullptr || FServerGone.load())
        return Names;
    const char** Ports = jack_get_ports(Client, nullptr, JACK_DEFAULT_MIDI_TYPE, Direction);
    if (Ports == nullptr)
        return Names;
    for (const char** Port = Ports; *Port != nullptr; ++Port)
        if (!IsPortOf(FName, *Port))
            Names.emplace_back(*Port);
    jack_free(Ports);
    return Names;
}

TJackPort* TJackClient::Register(const std::string& Role, unsigned long Direction)
{
    const std::lock_guard<std::mutex> Guard(FLock);
    jack_client_t* Client = FClient.load();
    if (Client == nullptr || FServerGone.load())
        return nullptr;
    for (int Number = 1; Number <= 64; ++Number) {
        std::string Name = Role;
        if (Number > 1)
            Name.append(" ").append(std::to_string(Number));
        if (jack_port_by_name(Client, (FName + ":" + Name).c_str()) != nullptr)
            continue;
        jack_port_t* Handle = jack_port_register(Client, Name.c_str(), JACK_DEFAULT_MIDI_TYPE, Direction, 0);
        if (Handle == nullptr)
            return nullptr;
        FPorts.push_back(std::unique_ptr<TJackPort>(new TJackPort(Name, Direction)));
        FPorts.back()->FHandle.store(Handle);
        if (!ActivateWithPorts(Client)) {
            jack_port_unregister(Client, Handle);
            FPorts.pop_back();
            return nullptr;
        }
        return FPorts.back().get();
    }
    return nullptr;
}

// A dead client's ports go with its close.
void TJackClient::Unregister(TJackPort* Port)
{
    const std::lock_guard<std::mutex> Guard(FLock);
    jack_client_t* Client = FClient.load();
    const bool Live = Client != nullptr && !FServerGone.load();
    if (Live)
        jack_port_unregister(Client, Port->FHandle.load());
    std::erase_if(FPorts, [Port](const auto& Kept) { return Kept.get() == Port; });
    if (Live)
        ActivateWithPorts(Client);
}

bool TJackClient::ConnectPorts(jack_client_t* Client, const TJackPort& Port) const
{
    const char* Own = jack_port_name(Port.FHandle.load());
    const bool Sends = (Port.FDirection & JackPortIsOutput) != 0;
    const char* Other = Port.FOther.c_str();
    const int Result = Sends ? jack_connect(Client, Own, Other) : jack_connect(Client, Other, Own);
    return Result == 0 || Result == EEXIST;
}

bool TJackClient::Connect(TJackPort& Own, const std::string& Other)
{
    const std::lock_guard<std::mutex> Guard(FLock);
    jack_client_t* Client = FClient.load();
    Own.FOther = Other;
    if (Client == nullptr || FServerGone.load() || !ConnectPorts(Client, Own)) {
        Own.FOther.clear();
        return false;
    }
    Own.FConnected.store(true);
    return true;
}

TDeviceLink TJackClient::Link(const TJackPort& Own) const
{
    TDeviceLink Link;
    Link.Returns = Own.FReturns.load();
    if (FServerGone.load())
        Link.State = TDeviceLink::ServerGone;
    else if (!Own.FConnected.load())
        Link.State = TDeviceLink::DeviceGone;
    return Link;
}

bool TJackClient::Attach(TJackCycleUser& User)
{
    for (auto& Slot : FUsers) {
        TJackCycleUser* Free = nullptr;
        if (Slot.compare_exchange_strong(Free, &User))
            return true;
    }
    return false;
}

void TJackClient::Detach(TJackCycleUser& User)
{
    for (auto& Slot : FUsers) {
        TJackCycleUser* Attached = &User;
        Slot.compare_exchange_strong(Attached, nullptr);
    }
    const uint64_t Begun = FCyclesBegun.load();
    while (FCyclesEnded.load() < Begun && !FServerGone.load())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

int TJackClient::Process(jack_nframes_t Frames, void* Self)
{
    auto& Client = *static_cast<TJackClient*>(Self);
    const TDeviceCallbackScope Scope;
    ++Client.FCyclesBegun;
    for (auto& Slot : Client.FUsers)
        if (TJackCycleUser* User = Slot.load())
            User->Cycle(Frames);
    ++Client.FCyclesEnded;
    return 0;
}

// JACK's callbacks run on its threads: they only wake the supervising thread.
void TJackClient::Wake()
{
    {
        const std::lock_guard<std::mutex> Guard(FWakeLock);
        FGraphChanged = true;
    }
    FWake.notify_one();
}

void TJackClient::Shutdown(void* Self)
{
    auto& Client = *static_cast<TJackClient*>(Self);
    ReportJackServerGone();
    Client.FServerGone.store(true);
    Client.Wake();
}

void TJackClient::PortRegistered(jack_port_id_t, int, void* Self) { static_cast<TJackClient*>(Self)->Wake(); }

void TJackClient::PortsConnected(jack_port_id_t, jack_port_id_t, int, void* Self)
{
    static_cast<TJackClient*>(Self)->Wake();
}
