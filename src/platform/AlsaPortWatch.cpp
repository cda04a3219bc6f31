/*
 * Watches ALSA ports from one thread: each LookInterval, it lists the ports of every direction
 * that has a watched port and has each watched port check itself against that list. A port missing
 * from the list is marked lost and logged once. A lost port is connected again to the first listed
 * port with its stable name that Reconnect accepts. FLock guards the port list through every look,
 * so Add and Remove wait out a look that is running.
 */
#include "AlsaPortWatch.h"

#include "DeviceLog.h"

#include <algorithm>

std::string AlsaStablePortName(const std::string& PortName)
{
    // Only a last word of the form digits:digits is cut: "Port 14" and "Keys 24:0:1" come back
    // whole.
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

TDeviceLink TAlsaWatchedPort::Link() const
{
    return {FLost.load() ? TDeviceLink::DeviceGone : TDeviceLink::Working, FReturns.load()};
}

// A port listed under the same numbers may still be a device plugged in again between
// two looks; that one is not noticed, as its numbers tell nothing.
void TAlsaWatchedPort::Look(const std::vector<std::string>& Listed)
{
    if (!FLost.load() && std::find(Listed.begin(), Listed.end(), FPortName) != Listed.end())
        return;
    // exchange logs the loss only on the first look that misses the port.
    if (!FLost.exchange(true))
        DeviceLog("MIDI: " + FPortName + " has gone; waiting for it to come back");
    const std::string Device = AlsaStablePortName(FPortName);
    for (const std::string& Port : Listed) {
        // The first listed port of the same device that Reconnect accepts wins, and FReturns
        // counts each return.
        if (AlsaStablePortName(Port) != Device || !Reconnect(Port))
            continue;
        DeviceLog("MIDI: " + Port + " is back; connected again");
        FPortName = Port;
        FLost.store(false);
        ++FReturns;
        return;
    }
}

TAlsaPortWatch::TAlsaPortWatch(TLister List) : FList(std::move(List))
{
    FThread = std::thread(&TAlsaPortWatch::Run, this);
}

TAlsaPortWatch::~TAlsaPortWatch()
{
    {
        const std::lock_guard<std::mutex> Guard(FLock);
        FStopping = true;
    }
    FWake.notify_one();
    FThread.join();
}

void TAlsaPortWatch::Add(TAlsaWatchedPort& Port, bool Output)
{
    const std::lock_guard<std::mutex> Guard(FLock);
    FPorts.push_back({&Port, Output});
}

void TAlsaPortWatch::Remove(TAlsaWatchedPort& Port)
{
    const std::lock_guard<std::mutex> Guard(FLock);
    std::erase_if(FPorts, [&Port](const TWatched& Watched) { return Watched.Port == &Port; });
}

void TAlsaPortWatch::Run()
{
    std::unique_lock<std::mutex> Guard(FLock);
    // wait_for returns false on each timeout, giving one look, and true once FStopping is set. The
    // lock is released only while waiting.
    while (!FWake.wait_for(Guard, LookInterval, [this] { return FStopping; }))
        LookAtAll();
}

// Under FLock; each direction is listed only when a port of it is watched.
void TAlsaPortWatch::LookAtAll()
{
    for (const bool Outputs : {true, false}) {
        const auto OfDirection = [Outputs](const TWatched& Watched) { return Watched.Output == Outputs; };
        if (std::none_of(FPorts.begin(), FPorts.end(), OfDirection))
            continue;
        const std::optional<std::vector<std::string>> Listed = FList(Outputs);
        if (!Listed)
            continue;
        for (const TWatched& Watched : FPorts)
            if (OfDirection(Watched))
                Watched.Port->Look(*Listed);
    }
}
