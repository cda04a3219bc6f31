#include "JackClient.h"

#include "DeviceLog.h"

#include <cerrno>
#include <cstring>
#include <thread>

namespace {

// JACK names a port "client:port".
bool IsPortOf(const std::string& Client, const char* Port)
{
    return std::strncmp(Port, Client.c_str(), Client.size()) == 0 && Port[Client.size()] == ':';
}

} // namespace

std::shared_ptr<TJackClient> TJackClient::Open(const std::string& Name)
{
    jack_client_t* Client = jack_client_open(Name.c_str(), JackNoStartServer, nullptr);
    if (Client == nullptr)
        return nullptr;
    std::shared_ptr<TJackClient> Opened(new TJackClient(Client));
    if (jack_activate(Client) != 0)
        return nullptr;
    return Opened;
}

TJackClient::TJackClient(jack_client_t* Client) : FClient(Client), FName(jack_get_client_name(Client))
{
    jack_set_process_callback(FClient, &TJackClient::Process, this);
    jack_on_shutdown(FClient, &TJackClient::Shutdown, this);
}

TJackClient::~TJackClient() { jack_client_close(FClient); }

std::chrono::microseconds TJackClient::CyclePeriod() const
{
    const jack_nframes_t Rate = jack_get_sample_rate(FClient);
    if (Rate == 0)
        return std::chrono::microseconds(0);
    return std::chrono::microseconds(1000000ull * jack_get_buffer_size(FClient) / Rate);
}

std::vector<std::string> TJackClient::OtherPorts(unsigned long Direction) const
{
    std::vector<std::string> Names;
    const char** Ports = jack_get_ports(FClient, nullptr, JACK_DEFAULT_MIDI_TYPE, Direction);
    if (Ports == nullptr)
        return Names;
    for (const char** Port = Ports; *Port != nullptr; ++Port)
        if (!IsPortOf(FName, *Port))
            Names.emplace_back(*Port);
    jack_free(Ports);
    return Names;
}

jack_port_t* TJackClient::Register(const std::string& Role, unsigned long Direction)
{
    for (int Number = 1; Number <= 64; ++Number) {
        std::string Name = Role;
        if (Number > 1)
            Name.append(" ").append(std::to_string(Number));
        std::string FullName = FName;
        FullName.append(":").append(Name);
        if (jack_port_by_name(FClient, FullName.c_str()) == nullptr)
            return jack_port_register(FClient, Name.c_str(), JACK_DEFAULT_MIDI_TYPE, Direction, 0);
    }
    return nullptr;
}

void TJackClient::Unregister(jack_port_t* Port)
{
    {
        const std::lock_guard<std::mutex> Guard(FConnectionsLock);
        std::erase_if(FConnections, [Port](const TConnection& Connection) { return Connection.Own == Port; });
    }
    jack_port_unregister(FClient, Port);
}

bool TJackClient::ConnectPorts(const TConnection& Connection) const
{
    const char* Own = jack_port_name(Connection.Own);
    const bool Sends = (jack_port_flags(Connection.Own) & JackPortIsOutput) != 0;
    const int Result = Sends ? jack_connect(FClient, Own, Connection.Other.c_str()) : jack_connect(FClient, Connection.Other.c_str(), Own);
    return Result == 0 || Result == EEXIST;
}

bool TJackClient::Connect(jack_port_t* Own, const std::string& Other)
{
    const TConnection Connection{Own, Other};
    if (!ConnectPorts(Connection))
        return false;
    const std::lock_guard<std::mutex> Guard(FConnectionsLock);
    FConnections.push_back(Connection);
    return true;
}

void TJackClient::RestoreConnections()
{
    const std::lock_guard<std::mutex> Guard(FConnectionsLock);
    for (const TConnection& Connection : FConnections)
        if (!jack_port_connected_to(Connection.Own, Connection.Other.c_str()) &&
            jack_port_by_name(FClient, Connection.Other.c_str()) != nullptr)
            ConnectPorts(Connection);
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

void TJackClient::Shutdown(void* Self) { static_cast<TJackClient*>(Self)->FServerGone.store(true); }
