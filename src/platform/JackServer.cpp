#include "JackServer.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

// Held through each open and close, so that no open frees a client while it closes.
std::mutex ClientsLock;
std::vector<jack_client_t*> OpenClients;
// Set by shutdown callbacks, which may run while a close holds the lock and waits for their thread.
std::atomic<bool> ServerGone{false};

} // namespace

jack_client_t* OpenJackClient(const std::string& Name)
{
    const std::lock_guard<std::mutex> Guard(ClientsLock);
    if (ServerGone.exchange(false))
        OpenClients.clear(); // this open frees them
    jack_client_t* Client = jack_client_open(Name.c_str(), JackNoStartServer, nullptr);
    if (Client != nullptr)
        OpenClients.push_back(Client);
    return Client;
}

void CloseJackClient(jack_client_t* Client)
{
    const std::lock_guard<std::mutex> Guard(ClientsLock);
    const auto Found = std::find(OpenClients.begin(), OpenClients.end(), Client);
    if (Found == OpenClients.end())
        return;
    OpenClients.erase(Found);
    jack_client_close(Client);
}

void ReportJackServerGone() { ServerGone.store(true); }

bool JackServerRunning()
{
    jack_client_t* Client = OpenJackClient("Bivoxa probe");
    if (Client == nullptr)
        return false;
    CloseJackClient(Client);
    return true;
}
