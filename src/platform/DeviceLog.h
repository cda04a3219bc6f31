// Lines of the device layer for the program's log, and a mark for threads that
// must not log. No Qt here: the program installs the sink that reaches its log.
#pragma once

#include <functional>
#include <string>

using TDeviceLogSink = std::function<void(const std::string& Line)>;

// Installs the sink; an empty one discards the lines. Once this returns, the
// previous sink is no longer running.
void SetDeviceLogSink(TDeviceLogSink Sink);
// Hands Line to the sink. Any thread may call it, except inside a device callback.
void DeviceLog(const std::string& Line);

// Marks the calling thread, while the object lives, as running a device's
// callback (JACK's process thread, for one), where nothing may wait or log.
class TDeviceCallbackScope {
public:
    TDeviceCallbackScope();
    ~TDeviceCallbackScope();
    TDeviceCallbackScope(const TDeviceCallbackScope&) = delete;
    TDeviceCallbackScope& operator=(const TDeviceCallbackScope&) = delete;

private:
    bool FOuter;
};

bool InDeviceCallback();
