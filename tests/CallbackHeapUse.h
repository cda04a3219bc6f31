// The heap inside device callbacks: the test program's own operator new and
// operator delete count every call made on a thread marked by TDeviceCallbackScope
// (JACK's process thread, for one), where nothing may allocate or free.
#pragma once

#include <cstdint>

// Allocations and releases made inside device callbacks since the program started.
uint64_t HeapCallsInDeviceCallbacks();
