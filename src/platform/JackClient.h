// The program's one JACK client: every MIDI port the program opens on JACK is a
// port of it, named by its role ("Bivoxa:MIDI In", "Bivoxa:Port A", ...), and
// one process callback serves them all. It outlives its server: when the server
// shuts down, its supervising thread closes the dead client and looks for the
// server every half second; once it is back, the client opens again with the
// same ports under the same names and connects them again. A port whose peer
// goes away is connected again as soon as the peer's port is back. While it has no
// port the client stays inactive, and JACK runs no process cycle of it.
#pragma once

#include "MidiDeviceLayer.h"

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A port's work in each process cycle; runs on JACK's process thread, where it may not wait.
class TJackCycleUser {
public:
    virtual ~TJackCycleUser() = default;
    virtual void Cycle(jack_nframes_t Frames) = 0;
};

// A MIDI port of the program's client, kept by the client under its name across
// restarts of the server, with the port of another client it is connected with.
class TJackPort {
public:
    // The port's MIDI buffer in this cycle; process thread only.
    void* Buffer(jack_nframes_t Frames) const { return jack_port_get_buffer(FHandle.load(), Frames); }

private:
    friend class TJackClient;
    TJackPort(std::string Name, unsigned long Direction) : FName(std::move(Name)), FDirection(Direction) {}

    const std::string FName; // without the client's name
    const unsigned long FDirection;
    std::atomic<jack_port_t*> FHandle{nullptr}; // the port on the client open now
    std::string FOther;                         // the other client's port, once connected
    std::atomic<bool> FConnected{false};
    std::atomic<uint32_t> FReturns{0}; // connected again after it was lost
};

class TJackClient {
public:
    // nullptr when no JACK server runs; the probe never starts one.
    static std::shared_ptr<TJackClient> Open(const std::string& Name);
    // Closes the client, whether its server runs or has gone.
    ~TJackClient();
    TJackClient(const TJackClient&) = delete;
    TJackClient& operator=(const TJackClient&) = delete;

    // The client whose process cycle runs; read by that cycle only.
    jack_client_t* Handle() const { return FClient.load(); }
    // From the server's shutdown until the client has opened again on a server that came back.
    bool ServerGone() const { return FServerGone.load(); }
    // One process cycle's duration; zero while the server is gone.
    std::chrono::microseconds CyclePeriod();

    // The MIDI ports of other clients that take data (JackPortIsInput) or give it (JackPortIsOutput).
    std::vector<std::string> OtherPorts(unsigned long Direction);

    // A MIDI port called Role, or "Role 2", "Role 3", ... while that name is taken; nullptr when it fails.
    TJackPort* Register(const std::string& Role, unsigned long Direction);
    void Unregister(TJackPort* Port);

    // Connects Own with another client's port Other, in the direction of Own's data;
    // they are connected again whenever the connection is lost and Other is back.
    bool Connect(TJackPort& Own, const std::string& Other);
    // The connection of Own as it stands: working, or waiting for Other or the server.
    TDeviceLink Link(const TJackPort& Own) const;

    // User runs in every process cycle from now until Detach; false when too many are attached.
    bool Attach(TJackCycleUser& User);
    // Returns once the process callback no longer runs User. Main thread only, as Attach.
    void Detach(TJackCycleUser& User);

private:
    explicit TJackClient(std::string Name);
    // Sets the callbacks up, registers the ports again and activates; false when it fails.
    bool Start(jack_client_t* Client);
    bool RegisterAgain(jack_client_t* Client);
    bool ActivateWithPorts(jack_client_t* Client);
    void Supervise();
    bool WaitForWork(bool Waiting);
    void CloseDeadClient();
    void ForgetHandles();
    void ConnectAgain();
    bool ConnectPorts(jack_client_t* Client, const TJackPort& Port) const;
    void Wake();

    static int Process(jack_nframes_t Frames, void* Self);
    static void Shutdown(void* Self);
    static void PortRegistered(jack_port_id_t, int, void* Self);
    static void PortsConnected(jack_port_id_t, jack_port_id_t, int, void* Self);

    const std::string FRequestedName;
    // The client open now (none between a dead one's close and the server's return),
    // its name and its ports: used and changed under FLock.
    std::mutex FLock;
    std::atomic<jack_client_t*> FClient{nullptr};
    std::string FName;
    std::vector<std::unique_ptr<TJackPort>> FPorts;
    bool FActive = false; // the client open now is active: it has ports
    std::atomic<bool> FServerGone{false};
    // What wakes the supervising thread: JACK's callbacks and the destructor, under FWakeLock,
    // which is never held while JACK is called.
    std::mutex FWakeLock;
    std::condition_variable FWake;
    bool FGraphChanged = false;
    bool FStopping = false;
    // Slots the process callback reads without waiting; the counts of cycles begun and
    // ended tell Detach when a cycle that may have seen a cleared slot is over.
    std::array<std::atomic<TJackCycleUser*>, 64> FUsers{};
    std::atomic<uint64_t> FCyclesBegun{0};
    std::atomic<uint64_t> FCyclesEnded{0};
    std::thread FSupervisor; // last: it starts once the rest is made
};
