#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <utility>

namespace murl
{
/** A fixed-capacity single-producer single-consumer queue of small records:
    the one shape for streams of requests from the message thread to the audio
    thread (previews, test triggers) and for records going the other way
    (finished takes, objects to retire).

    Both sides only move records in and out of a fixed array sized at
    construction; neither ever allocates, locks or waits. A full queue refuses
    the newest record (push returns false) instead of blocking.

    Threads: push() on one producer thread, pop() on one consumer thread.
    juce::AbstractFifo publishes the indices with release/acquire ordering, so
    a record's contents are visible to the consumer before its index.

    T must be default-constructible and move-assignable.
*/
template <typename T, int capacity>
class SpscFifo
{
public:
    static_assert (capacity > 0, "a queue needs room for at least one record");

    SpscFifo() = default;

    /** Producer: appends `record`; false (and `record` untouched) when full. */
    bool push (T&& record) noexcept
    {
        const auto scope = fifo.write (1);
        if (scope.blockSize1 + scope.blockSize2 != 1)
            return false;
        slotFor (scope) = std::move (record);
        return true;
    }

    bool push (const T& record) noexcept
    {
        auto copy = record;
        return push (std::move (copy));
    }

    /** Consumer: moves the oldest record into `record`; false when empty. */
    bool pop (T& record) noexcept
    {
        const auto scope = fifo.read (1);
        if (scope.blockSize1 + scope.blockSize2 != 1)
            return false;
        record = std::move (slotFor (scope));
        return true;
    }

    /** Either side: how many records wait (a snapshot; may change at once). */
    int getNumReady() const noexcept { return fifo.getNumReady(); }

    /** Only while neither side runs: forgets every waiting record. */
    void clear() noexcept
    {
        T discarded;
        while (pop (discarded)) {}
    }

private:
    // The one slot a scope of one record covers. The clamp only tells the
    // compiler what AbstractFifo guarantees (indices below its size).
    template <typename Scope>
    T& slotFor (const Scope& scope) noexcept
    {
        return slots[(size_t) std::min (scope.blockSize1 == 1 ? scope.startIndex1 : scope.startIndex2, capacity)];
    }

    // AbstractFifo keeps one slot free to tell full from empty.
    juce::AbstractFifo fifo { capacity + 1 };
    std::array<T, (size_t) capacity + 1> slots {};

    JUCE_DECLARE_NON_COPYABLE (SpscFifo)
};
} // namespace murl
