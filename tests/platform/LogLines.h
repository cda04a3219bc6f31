// The lines that reach the device log while a TLogLines lives; the sink runs on
// whichever thread logs.
#pragma once

#include "platform/DeviceLog.h"

#include <mutex>
#include <string>
#include <vector>

class TLogLines {
public:
    TLogLines()
    {
        SetDeviceLogSink([this](const std::string& Line) {
            std::lock_guard<std::mutex> Guard(FLock);
            FLines.push_back(Line);
        });
    }
    ~TLogLines() { Close(); }
    TLogLines(const TLogLines&) = delete;
    TLogLines& operator=(const TLogLines&) = delete;

    // Removes the sink: what was logged until now has reached it.
    void Close() { SetDeviceLogSink({}); }

    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> Guard(FLock);
        return FLines;
    }

private:
    std::mutex FLock;
    std::vector<std::string> FLines;
};
