// Lines of the device layer for the program's log, and a mark for threads that
// must not log. No Qt here: the program installs the sink that reaches its log.
#pragma once

#include <functional>
#include <string>

using TDeviceLogSink = std::function<void(const std::string& Line)>;

// Installs the sink; an empty one discards the lines. One thread at a time (the main
// thread). Once this returns, the previous sink is no longer running, and the lines
// of real-time threads logged before the call have reached it.
void SetDeviceLogSink(TDeviceLogSink Sink);
// Hands Line to the sink. Any thread may call it, except inside a device callback.
void DeviceLog(const std::string& Line);
// Logs "Source: Text" from a thread that may neither wait nor allocate (FluidSynth's
// audio thread, for one): the line is copied into a slot set aside for such lines
// (TRealTimeLines), and the device log's own thread, which runs while a sink is
// installed, hands it to the sink. A line equal to the one handed on before it is
// left out: a failing callback fails in every cycle. A line that finds every slot
// taken is lost, and the number lost is logged.
void DeviceLogFromRealTime(const char* Source, const char* Text);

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
