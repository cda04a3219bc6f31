/*
 * Replaces the program's global operator new and operator delete so that each allocation or
 * non-null release made while InDeviceCallback() holds adds one to an atomic counter. The memory
 * itself still comes from malloc and goes back to free.
 */
#include "CallbackHeapUse.h"

#include "platform/DeviceLog.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<uint64_t> HeapCalls{0};

void NoteHeapCall()
{
    if (InDeviceCallback())
        HeapCalls.fetch_add(1, std::memory_order_relaxed);
}

void* Allocate(std::size_t Size)
{
    NoteHeapCall();
    // A zero-size request asks malloc for one byte, so new never returns null for it.
    if (void* Memory = std::malloc(Size == 0 ? 1 : Size))
        return Memory;
    throw std::bad_alloc();
}

void Release(void* Memory)
{
    if (Memory == nullptr)
        return;
    NoteHeapCall();
    std::free(Memory);
}

} // namespace

uint64_t HeapCallsInDeviceCallbacks() { return HeapCalls.load(); }

void* operator new(std::size_t Size) { return Allocate(Size); }
void* operator new[](std::size_t Size) { return Allocate(Size); }
void operator delete(void* Memory) noexcept { Release(Memory); }
void operator delete[](void* Memory) noexcept { Release(Memory); }
void operator delete(void* Memory, std::size_t) noexcept { Release(Memory); }
void operator delete[](void* Memory, std::size_t) noexcept { Release(Memory); }
