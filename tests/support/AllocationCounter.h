#pragma once

#include <cstddef>

namespace drumvex3::test
{
/** Counts the heap allocations and frees made by the calling thread while it
    is alive (the test binaries replace the global allocation functions and
    wrap the C ones, so JUCE containers growing through realloc count too).

    Real-time tests wrap an audio call in one and expect both counts to be 0:
    the audio thread must neither allocate nor free.
*/
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter();

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    std::size_t allocations() const noexcept;
    std::size_t deallocations() const noexcept;
    /** Bytes requested by the allocations counted so far. */
    std::size_t bytesAllocated() const noexcept;

private:
    std::size_t allocationsAtStart, deallocationsAtStart, bytesAtStart;
    bool wasCounting;
};
} // namespace drumvex3::test

/** Runs a statement and fails the test if the calling thread allocated or freed. */
#define EXPECT_NO_ALLOCATION(statement)                                                      \
    do                                                                                        \
    {                                                                                         \
        ::drumvex3::test::ScopedAllocationCounter allocationCounter_;                         \
        statement;                                                                            \
        EXPECT_EQ (allocationCounter_.allocations(), 0u) << "allocated in: " #statement;      \
        EXPECT_EQ (allocationCounter_.deallocations(), 0u) << "freed in: " #statement;        \
    } while (false)
