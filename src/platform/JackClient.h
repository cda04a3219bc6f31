// The program's one JACK client: every MIDI port the program opens on JACK is a
// port of it, named by its role ("Bivoxa:MIDI In", "Bivoxa:Port A", ...), and
// one process callback serves them all.
#pragma once

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A port's work in each process cycle; runs on JACK's process thread, where it may not wait.
class TJackCycleUser {
public:
    virtual ~TJackCycleUser() = default;
    virtual void Cycle(jack_nframes_t Frames) = 0;
};

class TJackClient {
public:
    // nullptr when no JACK server runs; the probe never starts one.
    static std::shared_ptr<TJackClient> Open(const std::string& Name);
    ~TJackClient();
    TJackClient(const TJackClient&) = delete;
    TJackClient& operator=(const TJackClient&) = delete;

    jack_client_t* Handle() const { return FClient; }
    // The name JACK gave the client: Name, or Name with a number when another client has it.
    const std::string& Name() const { return FName; }
    bool ServerGone() const { return FServerGone.load(); }
    // One process cycle's duration.
    std::chrono::microseconds CyclePeriod() const;

    // The MIDI ports of other clients that take data (JackPortIsInput) or give it (JackPortIsOutput).
    std::vector<std::string> OtherPorts(unsigned long Direction) const;

    // A MIDI port called Role, or "Role 2", "Role 3", ... while that name is taken; nullptr when it fails.
    jack_port_t* Register(const std::string& Role, unsigned long Direction);
    // Forgets the port's connection too.
    void Unregister(jack_port_t* Port);

    // Connects Own, a port of this client, with another client's port Other, in the
    // direction of Own's data; the connection is kept for RestoreConnections.
    bool Connect(jack_port_t* Own, const std::string& Other);
    // Connects again what JACK dropped when the other port went away and is now back.
    void RestoreConnections();

    // User runs in every process cycle from now until Detach; false when too many are attached.
    bool Attach(TJackCycleUser& User);
    // Returns once the process callback no longer runs User. Main thread only, as Attach.
    void Detach(TJackCycleUser& User);

private:
    TJackClient(jack_client_t* Client);
    static int Process(jack_nframes_t Frames, void* Self);
    static void Shutdown(void* Self);

    struct TConnection {
        jack_port_t* Own;
        std::string Other;
    };
    bool ConnectPorts(const TConnection& Connection) const;

    jack_client_t* FClient;
    std::string FName;
    std::mutex FConnectionsLock;
    std::vector<TConnection> FConnections;
    std::atomic<bool> FServerGone{false};
    // Slots the process callback reads without waiting; the counts of cycles begun and
    // ended tell Detach when a cycle that may have seen a cleared slot is over.
    std::array<std::atomic<TJackCycleUser*>, 64> FUsers{};
    std::atomic<uint64_t> FCyclesBegun{0};
    std::atomic<uint64_t> FCyclesEnded{0};
};
