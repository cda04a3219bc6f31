// The due time of the messages the sequencer sends ahead. The step sets it on its
// own thread around each event it hands on; the output ports read it where they
// reach the device and use the device's send-at form. Messages sent on any other
// thread, or outside a scope (MIDI In, a seek's chase, Stop's Note Offs), carry no
// due time and go out at once. A thread-local value, so it costs no lock.
#pragma once

#include <cstdint>

constexpr int64_t NotStamped = INT64_MIN;

// The due time of what this thread sends now, or NotStamped.
int64_t CurrentDueNs();

// Stamps what this thread sends with DueNs until the scope ends; scopes nest.
class TSendAtScope {
public:
    explicit TSendAtScope(int64_t DueNs);
    ~TSendAtScope();
    TSendAtScope(const TSendAtScope&) = delete;
    TSendAtScope& operator=(const TSendAtScope&) = delete;

private:
    int64_t FOuter;
};
