/*
 * Counts heap allocations, frees and requested bytes per thread, but only while a
 * ScopedAllocationCounter has switched counting on for that thread. The C++ operators go through
 * allocate, allocateAligned and release, the C calls through the __wrap_ functions; both note the
 * request and then call the __real_ function. The totals are not reset: a scope remembers their
 * values at its start and reports the difference.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

// The test executables link with --wrap for the C allocation functions, so the
// allocations that JUCE's containers make through malloc and realloc (arrays,
// MIDI and audio buffers, heap blocks) are counted like those made with new.
extern "C"
{
    // With --wrap these names reach the original functions. Calling malloc from allocate instead
    // would pass through __wrap_malloc and count one new twice.
    void* __real_malloc (std::size_t);
    void* __real_calloc (std::size_t, std::size_t);
    void* __real_realloc (void*, std::size_t);
    void* __real_aligned_alloc (std::size_t, std::size_t);
    int __real_posix_memalign (void**, std::size_t, std::size_t);
    void __real_free (void*);
}

namespace
{
// Plain thread-local counters: each thread only ever touches its own.
thread_local bool counting = false;
thread_local std::size_t allocationCount = 0;
thread_local std::size_t deallocationCount = 0;
thread_local std::size_t allocatedBytes = 0;

void noteAllocation (std::size_t size) noexcept
{
    if (counting)
    {
        ++allocationCount;
        allocatedBytes += size;
    }
}

// Freeing null releases nothing, so it is not counted.
void noteDeallocation (void* p) noexcept
{
    if (counting && p != nullptr)
        ++deallocationCount;
}

void* allocate (std::size_t size)
{
    noteAllocation (size);
    // malloc may return null for size 0, which would look like a failure here, so one byte is
    // requested; the byte count still grows by 0.
    if (auto* p = __real_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteAllocation (size);
    const auto align = static_cast<std::size_t> (alignment);
    // Rounds up to a multiple of the alignment, as aligned_alloc expects: 100 bytes at alignment
    // 64 become 163 / 64 * 64 = 128, and 0 bytes become 64. The count keeps the size the caller
    // asked for.
    const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    if (auto* p = __real_aligned_alloc (align, rounded))
        return p;
    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    noteDeallocation (p);
    __real_free (p);
}
} // namespace

namespace drumvex3::test
{
ScopedAllocationCounter::ScopedAllocationCounter() noexcept
    : allocationsAtStart (allocationCount),
      deallocationsAtStart (deallocationCount),
      bytesAtStart (allocatedBytes),
      wasCounting (counting)
{
    counting = true;
}

// Restoring the earlier state rather than switching off lets an outer scope go on counting after
// an inner one ends; the outer one includes the inner one's counts.
ScopedAllocationCounter::~ScopedAllocationCounter() { counting = wasCounting; }

std::size_t ScopedAllocationCounter::allocations() const noexcept { return allocationCount - allocationsAtStart; }
std::size_t ScopedAllocationCounter::deallocations() const noexcept { return deallocationCount - deallocationsAtStart; }
std::size_t ScopedAllocationCounter::bytesAllocated() const noexcept { return allocatedBytes - bytesAtStart; }
} // namespace drumvex3::test

//==============================================================================
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow form reports failure as null, and an exception leaving a noexcept function would
    // end the program.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }

// One release serves all forms, aligned ones included, because free also takes blocks from
// aligned_alloc.
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }

//==============================================================================
extern "C"
{
    void* __wrap_malloc (std::size_t size)
    {
        noteAllocation (size);
        return __real_malloc (size);
    }

    void* __wrap_calloc (std::size_t count, std::size_t size)
    {
        noteAllocation (count * size);
        return __real_calloc (count, size);
    }

    // Growing or shrinking a block may move it, so it counts as an allocation
    // (and as a free, for an existing block).
    void* __wrap_realloc (void* p, std::size_t size)
    {
        // Resizing a block to 64 bytes counts one free and one allocation, a null pointer only an
        // allocation, and size 0 on an existing block only a free.
        noteDeallocation (p);
        if (size != 0 || p == nullptr)
            noteAllocation (size);
        return __real_realloc (p, size);
    }

    void* __wrap_aligned_alloc (std::size_t alignment, std::size_t size)
    {
        noteAllocation (size);
        return __real_aligned_alloc (alignment, size);
    }

    int __wrap_posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        noteAllocation (size);
        return __real_posix_memalign (result, alignment, size);
    }

    void __wrap_free (void* p)
    {
        noteDeallocation (p);
        __real_free (p);
    }
}
