// Helpers for tests against the loopback devices.
#pragma once

#include "cmpMidiOutput.h"
#include "platform/MidiDevices.h"
#include "platform/MidiDevicesLoopback.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

using TMessages = std::vector<std::vector<uint8_t>>;

inline TLoopbackMidiDevices& Loopback() { return *LoopbackMidiDevices(); }

// A port of its own, open on device Id, that hands system-exclusive data over at once.
inline std::unique_ptr<TMidiOutputPort> OpenPort(int32_t Id)
{
    auto Port = std::make_unique<TMidiOutputPort>(nullptr);
    Port->SetSysexLatency(0);
    Port->SetPortId(Id);
    Port->SetActive(true);
    return Port;
}

// Starts every test with empty recordings.
class LoopbackTest : public testing::Test {
protected:
    void SetUp() override { Loopback().ClearRecords(); }
    static TMessages Sent(int Device) { return Loopback().RecordedBytes(Device); }
};
