#pragma once

#include <algorithm>
#include <vector>

namespace murl
{
/** The maximum of the last W + 1 values of a signal (the hold of the detector's
    level): a queue made of two stacks, so every sample costs amortised
    constant time whatever the window. The incoming stack keeps plain values
    and their running maximum in one number; when the outgoing stack runs
    empty, the incoming values move over as suffix maxima (each entry the
    maximum of itself and every newer value moved with it), the oldest on top.
    A sample's result is the larger of the incoming maximum and the outgoing
    top.

    The samples between two move-overs are a run: their incoming maxima are a
    running maximum and their outgoing tops consecutive entries, so where the
    processor has AVX2 a run (and a move-over) goes eight samples at a time,
    with a running maximum across the lanes. Every maximum there takes the
    same operands in the same roles as one sample at a time (an older and a
    newer value, the tie going to the same one), so the results are the same
    bits; only not-a-number depends on the grouping, and while one is in the
    block or still held, the block runs one sample at a time.

    The window keeps its content across blocks; a longer window fills over the
    next samples, a shorter one drops its oldest values at once.

    Threads: reserve() off the audio thread (prepare); process() and clear() on
    the audio thread, never allocating.
*/
class SlidingMaximum
{
public:
    /** Makes room for a window of `maxWindow` samples and empties the window. */
    void reserve (int maxWindow)
    {
        const auto entries = (size_t) std::max (0, maxWindow) + 1;
        if (entries > incoming.size())
        {
            incoming.resize (entries);
            outgoing.resize (entries);
        }
        clear();
    }

    /** Empties the window. */
    void clear() noexcept
    {
        numIncoming = numOutgoing = 0;
        valuesSinceUnordered = (int) incoming.size();
    }

    /** Replaces each of the n samples by the maximum of itself and the
        `window` samples before it (W <= 0 leaves them alone). A window longer
        than the reserved length counts as the reserved length. */
    void process (float* samples, int n, int window) noexcept;

    /** The number of values in the window. */
    int size() const noexcept { return numIncoming + numOutgoing; }

private:
    struct Stacks;

    std::vector<float> incoming, outgoing; ///< reserved length + 1 each
    int numIncoming = 0, numOutgoing = 0;
    float incomingMaximum = 0.0f;
    /** Values pushed after the newest not-a-number (at most the reserved
        length + 1): one is still held while this is below size(). */
    int valuesSinceUnordered = 0;
};
} // namespace murl
