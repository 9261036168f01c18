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

        // The stacks' state lives in a local for the loop: stored in the
        // object, every sample written back through `samples` (a float that
        // could be `incomingMaximum`) would make the compiler reload it.
        Stacks stacks { incoming.data(), outgoing.data(), numIncoming, numOutgoing, incomingMaximum };
        auto held = stacks.size();
        int i = 0;

        for (; held > window; --held)
            stacks.popOldest();

        for (; held < window && i < n; ++held, ++i)
        {
            stacks.push (samples[i]);
            samples[i] = stacks.currentMaximum();
        }

        for (; i < n; ++i)
        {
            if (stacks.numOutgoing == 0)
                stacks.moveOver();

            stacks.push (samples[i]);
            samples[i] = stacks.currentMaximum();
            --stacks.numOutgoing;
        }

        numIncoming = stacks.numIncoming;
        numOutgoing = stacks.numOutgoing;
        incomingMaximum = stacks.incomingMaximum;
    }

    /** The number of values in the window. */
    int size() const noexcept { return numIncoming + numOutgoing; }

private:
    struct Stacks
    {
        float* incoming;
        float* outgoing;
        int numIncoming, numOutgoing;
        float incomingMaximum;

        int size() const noexcept { return numIncoming + numOutgoing; }

        void push (float x) noexcept
        {
            incomingMaximum = numIncoming == 0 ? x : std::max (x, incomingMaximum);
            incoming[numIncoming++] = x;
        }

        float currentMaximum() const noexcept
        {
            if (numIncoming == 0)
                return numOutgoing == 0 ? 0.0f : outgoing[numOutgoing - 1];
            if (numOutgoing == 0)
                return incomingMaximum;
            return std::max (incomingMaximum, outgoing[numOutgoing - 1]);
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
                const auto x = incoming[k];
                running = numOutgoing == 0 ? x : std::max (x, running);
                outgoing[numOutgoing++] = running;
            }
            numIncoming = 0;
        }
    };

    std::vector<float> incoming, outgoing; ///< reserved length + 1 each
    int numIncoming = 0, numOutgoing = 0;
    float incomingMaximum = 0.0f;
};
} // namespace murl
