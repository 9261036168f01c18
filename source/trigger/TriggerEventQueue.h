#pragma once

#include "trigger/TriggerEvent.h"

#include <cstdint>
#include <vector>

namespace murl
{
/** Holds the trigger processor's events back by the detection look-ahead, so
    that a hit can be played at the position and with the level of the loudest
    peak that followed it within that time.

    The detector reports a hit the moment the input crosses the threshold and
    reports later rises of the same hit as peak events. Every event is delayed
    by the look-ahead (a hit by one sample less, so it comes before any other
    event of the same input position); a due hit looks at the queued events
    within the merge window up to the next hit or release, swallows every peak
    it passes and moves to the loudest one that is strictly louder than itself
    (the earliest of equal ones). Other kinds are only delayed.

    Threads: audio thread only; prepare() and reset() come from the host's
    prepare and reset, never during a block.
*/
class TriggerEventQueue
{
public:
    TriggerEventQueue() = default;

    /** Empties the queue, gives it a fixed room of 2 x maximumBlockSize + 40000
        events and zeroes the refused count. */
    void prepare (int maximumBlockSize);

    /** Forgets every queued event. */
    void reset() noexcept;

    /** Runs one block: `events` holds the block's new events on entry (in
        time order, offsets from the block start, without the end marker) and
        the events that fall due in this block on return. `lookAhead` and
        `window` are in samples (the processor passes the detection latency as
        both), `blockLength` is the block's sample count. A look-ahead of 0
        leaves the list and the queue untouched.

        Offsets on return lie in 0 .. blockLength - 1, except a hit that was
        held back behind a not yet due event of its own input position, which
        comes out at -1 in the next block.

        Never allocates: a new event that finds the queue full, and a due event
        that finds `events` at its capacity, is refused (the earliest events
        stay, in order) and counted. */
    void process (std::vector<TriggerEvent>& events, int lookAhead, int window, int blockLength) noexcept;

    /** Events refused since prepare() for want of room. Audio thread, or
        while no block runs. */
    std::uint64_t getRefusedCount() const noexcept { return refused; }

    /** The events still queued, offsets relative to the next block's start. */
    const std::vector<TriggerEvent>& getPending() const noexcept { return pending; }

private:
    // Merges the due hit at `position` with its window; true when it moved.
    bool mergeWithLoudestPeak (std::size_t position, int window) noexcept;

    std::vector<TriggerEvent> pending;
    std::uint64_t refused = 0;
};
} // namespace murl
