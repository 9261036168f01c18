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
    }

    /** Replaces each of the n samples by the maximum of itself and the
        `window` samples before it (W <= 0 leaves them alone). A window longer
        than the reserved length counts as the reserved length. */
    void process (float* samples, int n, int window) noexcept
    {
        window = std::min (window, (int) incoming.size() - 1);
        if (n <= 0 || window <= 0)
            return;

        auto held = size();
        int i = 0;

        for (; held > window; --held)
            popOldest();

        for (; held < window && i < n; ++held, ++i)
        {
            push (samples[i]);
            samples[i] = currentMaximum();
        }

        for (; i < n; ++i)
        {
            if (numOutgoing == 0)
                moveOver();

            push (samples[i]);
            samples[i] = currentMaximum();
            --numOutgoing;
        }
    }

    /** The number of values in the window. */
    int size() const noexcept { return numIncoming + numOutgoing; }

private:
    void push (float x) noexcept
    {
        incomingMaximum = numIncoming == 0 ? x : std::max (x, incomingMaximum);
        incoming[(size_t) numIncoming++] = x;
    }

    float currentMaximum() const noexcept
    {
        if (numIncoming == 0)
            return numOutgoing == 0 ? 0.0f : outgoing[(size_t) numOutgoing - 1];
        if (numOutgoing == 0)
            return incomingMaximum;
        return std::max (incomingMaximum, outgoing[(size_t) numOutgoing - 1]);
    }

    void popOldest() noexcept
    {
        if (numOutgoing == 0)
            moveOver();
        if (numOutgoing > 0)
            --numOutgoing;
    }

    // Only while the outgoing stack is empty. The newest value goes first, so
    // the top ends as the oldest value carrying the maximum of them all.
    void moveOver() noexcept
    {
        auto running = 0.0f;
        for (int k = numIncoming; --k >= 0;)
        {
            const auto x = incoming[(size_t) k];
            running = numOutgoing == 0 ? x : std::max (x, running);
            outgoing[(size_t) numOutgoing++] = running;
        }
        numIncoming = 0;
    }

    std::vector<float> incoming, outgoing; ///< reserved length + 1 each
    int numIncoming = 0, numOutgoing = 0;
    float incomingMaximum = 0.0f;
};
} // namespace murl
