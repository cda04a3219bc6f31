// The ALSA ports the program has open, watched for their device going away and
// coming back. ALSA ends a connection when the device's port goes, and a device
// plugged in again comes back as a port of its own, often under other numbers: a
// thread lists the ports every second while any is watched, and the program's port
// of a device that is back under the same name is connected to it again.
#pragma once

#include "MidiDeviceLayer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// An ALSA port name without its trailing "client:port" numbers, which change
// between boots and replugs: "Synth:Synth MIDI 1 20:0" gives "Synth:Synth MIDI 1".
std::string AlsaStablePortName(const std::string& PortName);

// A port of the program connected with a device's port, which it follows.
class TAlsaWatchedPort {
public:
    virtual ~TAlsaWatchedPort() = default;

    // Working, or lost while the device's port is not listed.
    TDeviceLink Link() const;
    // One look at the ports listed now ("client:port c:p"): a device whose port is not
    // listed is lost; a lost one listed again under its stable name is connected again.
    void Look(const std::vector<std::string>& Listed);

protected:
    // Connected with the device's port PortName.
    explicit TAlsaWatchedPort(std::string PortName) : FPortName(std::move(PortName)) {}
    // Connects the program's port with the device's port PortName again; false when it cannot.
    virtual bool Reconnect(const std::string& PortName) = 0;

private:
    std::string FPortName; // the watch's thread only, once watched
    std::atomic<bool> FLost{false};
    std::atomic<uint32_t> FReturns{0};
};

class TAlsaPortWatch {
public:
    // The ports listed now of one direction, ports that take data (Outputs) or give it;
    // nothing when the sequencer cannot be asked. Called on the watch's thread only.
    using TLister = std::function<std::optional<std::vector<std::string>>(bool Outputs)>;
    static constexpr std::chrono::seconds LookInterval{1};

    explicit TAlsaPortWatch(TLister List);
    ~TAlsaPortWatch();
    TAlsaPortWatch(const TAlsaPortWatch&) = delete;
    TAlsaPortWatch& operator=(const TAlsaPortWatch&) = delete;

    // Port is an output's (Output) or an input's; it is watched until Remove.
    void Add(TAlsaWatchedPort& Port, bool Output);
    // Returns once no look at Port runs, nor will.
    void Remove(TAlsaWatchedPort& Port);

private:
    struct TWatched {
        TAlsaWatchedPort* Port;
        bool Output;
    };
    void Run();
    void LookAtAll();

    TLister FList;
    std::mutex FLock; // the watched ports, held through each look
    std::condition_variable FWake;
    std::vector<TWatched> FPorts;
    bool FStopping = false;
    std::thread FThread; // last: it starts once the rest is made
};
