#pragma once

#include <algorithm>
#include <vector>

namespace murl
{
/** Delays one channel by a whole number of samples, with a ring whose size is
    the smallest power of two not below the delay.

    After every (re)start the first `delay` outputs are silence, so stale ring
    content never reaches the output. `reserve` sizes the ring's storage in
    advance (on the message thread, in prepareToPlay), so that `setDelay` on the
    audio thread never allocates for delays up to the reserved one.
*/
template <typename Sample>
class LatencyDelayLine
{
public:
    /** Makes room for delays up to `maxDelay` samples without changing the delay. */
    void reserve (int maxDelay)
    {
        ring.reserve ((size_t) ringSizeFor (std::max (maxDelay, delay)));
    }

    /** Changes the delay (samples, >= 0) and restarts the line; 0 passes the
        channel unchanged. Allocates only beyond the reserved size. */
    void setDelay (int newDelay)
    {
        newDelay = std::max (0, newDelay);
        if (newDelay == delay)
            return;

        delay = newDelay;
        const auto size = newDelay > 0 ? ringSizeFor (newDelay) : 0;
        ring.resize ((size_t) size);
        mask = std::max (0, size - 1);
        restart();
    }

    /** Outputs silence for the next `delay` samples while the ring refills. */
    void restart() noexcept
    {
        silentRemaining = delay;
        writePos = 0;
    }

    int getDelay() const noexcept { return delay; }

    /** Delays `numSamples` of channel c in place with lines[c], for every c below
        `numChannels`. */
    static void processChannels (LatencyDelayLine* lines, Sample* const* channels, int numChannels, int numSamples) noexcept
    {
        for (int c = 0; c < numChannels; ++c)
            lines[c].process (channels[c], numSamples);
    }

    void process (Sample* samples, int numSamples) noexcept
    {
        if (delay == 0)
            return;

        const auto silent = std::min (silentRemaining, numSamples);
        for (int i = 0; i < silent; ++i)
        {
            ring[(size_t) writePos] = samples[i];
            writePos = (writePos + 1) & mask;
            samples[i] = Sample();
        }
        silentRemaining -= silent;

        // Read before write, so a ring exactly as long as the delay still delays by it.
        for (int i = silent; i < numSamples; ++i)
        {
            const auto delayed = ring[(size_t) ((writePos - delay) & mask)];
            ring[(size_t) writePos] = samples[i];
            writePos = (writePos + 1) & mask;
            samples[i] = delayed;
        }
    }

private:
    static int ringSizeFor (int n) noexcept
    {
        int size = 1;
        while (size < n)
            size <<= 1;
        return size;
    }

    int delay = 0;
    int mask = 0;
    int silentRemaining = 0;
    int writePos = 0;
    std::vector<Sample> ring;
};
} // namespace murl
