#pragma once

#include <algorithm>
#include <utility>
#include <vector>

namespace murl
{
/** The maximum of the last W + 1 values of a signal (the hold of the detector's
    level): a queue made of two stacks of (value, running maximum) pairs, so
    every sample costs amortised constant time whatever the window.

    The window keeps its content across blocks; a longer window fills over the
    next samples, a shorter one drops its oldest values at once.

    Threads: reserve() off the audio thread (prepare); process() and clear() on
    the audio thread, allocation-free while W does not exceed the reserved length.
*/
class SlidingMaximum
{
public:
    /** Makes room for a window of `maxWindow` samples and empties the window. */
    void reserve (int maxWindow)
    {
        const auto entries = (size_t) std::max (0, maxWindow) + 1;
        inStack.reserve (entries);
        outStack.reserve (entries);
        clear();
    }

    /** Empties the window. */
    void clear() noexcept
    {
        inStack.clear();
        outStack.clear();
    }

    /** Replaces each of the n samples by the maximum of itself and the
        `window` samples before it (W <= 0 leaves them alone). The caller keeps
        W within the reserved length. */
    void process (float* samples, int n, int window) noexcept
    {
        if (n <= 0 || window <= 0)
            return;

        auto held = (int) (inStack.size() + outStack.size());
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
            if (outStack.empty())
                moveOver();

            push (samples[i]);
            samples[i] = currentMaximum();
            outStack.pop_back();
        }
    }

    /** The number of values in the window. */
    int size() const noexcept { return (int) (inStack.size() + outStack.size()); }

private:
    using Entry = std::pair<float, float>; // value, running maximum

    void push (float x) noexcept
    {
        inStack.emplace_back (x, inStack.empty() ? x : std::max (x, inStack.back().second));
    }

    float currentMaximum() const noexcept
    {
        if (inStack.empty())
            return outStack.empty() ? 0.0f : outStack.back().second;
        if (outStack.empty())
            return inStack.back().second;
        return std::max (inStack.back().second, outStack.back().second);
    }

    void popOldest() noexcept
    {
        if (outStack.empty())
            moveOver();
        if (! outStack.empty())
            outStack.pop_back();
    }

    // The newest in-stack entry goes first, so the out-stack's top ends as the
    // oldest value carrying the maximum of the whole out-stack.
    void moveOver() noexcept
    {
        while (! inStack.empty())
        {
            const auto x = inStack.back().first;
            inStack.pop_back();
            outStack.emplace_back (x, outStack.empty() ? x : std::max (x, outStack.back().second));
        }
    }

    std::vector<Entry> inStack, outStack;
};
} // namespace murl
