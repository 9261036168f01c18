#pragma once

#include "dsp/filters/Filter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cmath>

namespace murl
{
/** The white and brown noise sources of the noise kernels, and the bookkeeping
    of the noise high pass that every noise kernel runs over its source.

    White and brown draw from the voice's own randomly seeded generator, one
    draw per rendered sample, so a note's noise does not depend on how it is
    cut into blocks. Pink noise is `PinkNoise`.

    Audio thread, allocation-free.
*/

/** One white-noise sample, uniform in [-0.5, 0.49999988]. */
inline float whiteNoiseSample (juce::Random& random) noexcept { return random.nextFloat() - 0.5f; }

/** One step of the brown-noise walk (double, kept within [-0.5, 0.5]) for a
    uniform draw u in [0, 1): the step u / 8 - 1/16 is taken, or, when it would
    carry the walk beyond +-0.5 (strictly), taken the other way instead. */
inline void stepBrownWalk (double& walk, double u) noexcept
{
    walk += u * 0.125 - 0.0625;
    if (std::abs (walk) > 0.5)
        walk -= u * 0.25 - 0.125;
}

/** One brown-noise sample: one draw moves `walk` (stepBrownWalk), whose new
    value is the sample. */
inline float brownNoiseSample (juce::Random& random, double& walk) noexcept
{
    stepBrownWalk (walk, random.nextDouble());
    return (float) walk;
}

/** The noise high pass of one kernel call. The high pass follows the voice's
    pitch (its cutoff is the base frequency times the pitch factor) on the
    32-sample control grid only, so the kernel hands it the samples in as few
    runs as possible: the samples written since the last run are filtered at
    a check whose cutoff changed (with the new cutoff, which the filter glides
    to), and whatever is left after the loop in one last run.

    The kernel calls sampleWritten() after each source sample, check() at each
    sample whose control counter is 0, and finish() after the loop. The runs
    are one-channel views of `signal`, filtered in place.
*/
class NoiseHighpassRuns
{
public:
    /** Quality factor the noise high pass is given (its design ignores it). */
    static constexpr double q = 0.71;

    NoiseHighpassRuns (Filter& highpassToUse, float* signalToFilter) noexcept
        : highpass (highpassToUse), signal (signalToFilter)
    {
    }

    /** Counts the source sample just written. */
    void sampleWritten() noexcept { ++pending; }

    /** The check at sample `index` (the newest written): a cutoff `target` (Hz)
        that differs from the filter's (a NaN never does) is set, and the pending
        samples, up to and including `index`, are filtered with it. */
    void check (int index, double target) noexcept
    {
        if (! (target < highpass.frequency || target > highpass.frequency))
            return;

        highpass.frequency = target;
        highpass.gainDb = 0.0;
        highpass.q = q;
        highpass.bandwidth = 1.0;
        highpass.dirty = true;
        filterPending (index + 1);
    }

    /** After the loop over `numSamples` samples: filters what is still pending
        with the current setting (nothing when nothing is). */
    void finish (int numSamples) noexcept
    {
        if (pending > 0)
            filterPending (numSamples);
    }

    /** Samples written and not yet filtered. */
    int getNumPending() const noexcept { return pending; }

private:
    void filterPending (int end) noexcept
    {
        float* channel = signal + (end - pending);
        juce::AudioBuffer<float> view (&channel, 1, pending);
        highpass.process (view);
        pending = 0;
    }

    Filter& highpass;
    float* signal;
    int pending = 0;
};
} // namespace murl
