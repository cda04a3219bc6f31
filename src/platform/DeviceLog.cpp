#include "DeviceLog.h"

#include <mutex>

namespace {

std::mutex SinkLock;
TDeviceLogSink Sink;
thread_local bool InCallback = false;

} // namespace

void SetDeviceLogSink(TDeviceLogSink Value)
{
    std::lock_guard<std::mutex> Guard(SinkLock);
    Sink = std::move(Value);
}

// The sink runs under the lock, so that it cannot be replaced (and what it refers to
// be destroyed) while a line is on its way.
void DeviceLog(const std::string& Line)
{
    std::lock_guard<std::mutex> Guard(SinkLock);
    if (Sink)
        Sink(Line);
}

TDeviceCallbackScope::TDeviceCallbackScope() : FOuter(InCallback) { InCallback = true; }

TDeviceCallbackScope::~TDeviceCallbackScope() { InCallback = FOuter; }

bool InDeviceCallback() { return InCallback; }
