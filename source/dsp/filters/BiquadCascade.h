#pragma once

#include "dsp/filters/RootSectionList.h"
#include "dsp/filters/SectionConversion.h"
#include "platform/AlignedAllocator.h"

#include <juce_core/juce_core.h>

namespace murl
{
/** A cascade of second-order stages in double precision, with every
    coefficient change ramped linearly over a set number of samples so that
    parameter moves do not click.

    Each stage runs the direct-form-I recurrence
    y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2 per channel. Loading new sections
    starts a ramp from the coefficients in use at that moment (also in the
    middle of a running ramp); only reset() jumps to the targets.

    Blocks run several stages at once (each still sees exactly the samples it
    would see alone): a few per group in scalar code, or, for one channel
    holding its coefficients on a processor with AVX-512 or AVX2 (checked at
    run time), up to eight across the lanes of wide registers.

    The stage records and the channel state are 64-byte aligned blocks taken
    once by the constructor (which throws std::bad_alloc when memory runs out);
    nothing afterwards allocates, locks or handles denormals (the block
    framework runs audio with flush-to-zero set). One thread at a time.
*/
class BiquadCascade
{
public:
    /** A stage's coefficients in use, their per-sample increments while a ramp
        runs, and the coefficients it ramps to. */
    struct Stage
    {
        BiquadCoefficients current;
        BiquadCoefficients increment { 0.0, 0.0, 0.0, 0.0, 0.0 };
        BiquadCoefficients target;
    };

    /** Room for `maxStages` stages on `maxChannels` channels (both at least 1). */
    BiquadCascade (int maxStages, int maxChannels);

    //==============================================================================
    /** Loads digital root sections as the new targets and starts a ramp of the
        ramp length. Section i of n goes to stage n - 1 - i. At most maxStages
        sections are taken. */
    void setSections (const RootSection* sections, int numSections) noexcept;

    /** Converts every analog section in use into its matched and correction
        sections and loads the list (twice as many stages as sections). */
    void setFromAnalog (const RootSectionList& analog) noexcept;

    /** Tells the cascade that the sections it holds make up an identity as a
        whole and one by one (a peak at 0 dB): once no ramp runs and every
        stage's output has settled on its input, a block passes unchanged and
        the stages only keep their last inputs as state, which differs from
        running them by rounding alone. Loading sections clears the mark; a
        ramp towards an identity, and the ringing after it, still run. */
    void markIdentity() noexcept;

    /** Samples over which a coefficient change is ramped; values below 1 count as 1. */
    void setRampLength (int numSamples) noexcept;

    /** Zeroes the state of channels 0..numChannels-1, sets the stages in use to
        their targets and ends the ramp. */
    void reset (int numChannels) noexcept;

    /** Takes over another cascade's stage count and the targets of its stages in
        use; this cascade's coefficients in use, ramp and state stay. */
    void copyTargetsFrom (const BiquadCascade& other) noexcept;

    //==============================================================================
    /** Filters a block in place: a ramp segment for the rest of a running ramp,
        then the steady rest with the coefficients held. Channels beyond
        maxChannels are left untouched. Audio thread. */
    void process (double* const* channels, int numChannels, int numSamples) noexcept;

    /** The same for single-precision buffers: each stage reads samples widened
        to double and writes its output rounded to float, while its state keeps
        the unrounded output. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** Runs `numCascades` cascades one after the other over the same
        channels and gives exactly the samples that calling process() on each
        in turn gives; the stages of cascades that hold their coefficients are
        grouped across cascade bounds, so a chain of short cascades (the bands
        of an equaliser) overlaps as well as one long cascade. Audio thread. */
    static void processInSeries (BiquadCascade* const* cascades, int numCascades, float* const* channels,
                                 int numChannels, int numSamples) noexcept;

    /** The register width, in lanes of doubles, across which steady
        single-channel stages run: 8 (one AVX-512 register), 4 (two AVX2
        registers) or 0 (groups of scalar stages). The default is the widest
        the processor has; the samples are the same either way. A width the
        processor lacks falls back to 4 where it has that, else 0; returns
        what is in use after the call. For tests and benchmarks that compare
        the kernels; not while audio runs. */
    static int setWideLanes (int lanes) noexcept;

    /** The widest lane count the processor offers: 8, 4 or 0. */
    static int getWidestLanes() noexcept;

    /** Per-sample path: moves every stage one step along a running ramp. Call
        once per sample frame, before processSample for each channel. */
    void advanceRamps() noexcept;

    /** Per-sample path: one sample of one channel through all stages in use
        (last stage first). */
    double processSample (double x, int channel) noexcept;

    //==============================================================================
    /** Multiplies a split complex spectrum by the response of the target
        coefficients at unit-circle points given as cos w and sin w. */
    void applyDigitalResponse (const float* cosW, const float* sinW, float* real, float* imaginary,
                               int numPoints) const noexcept;

    int getNumStages() const noexcept { return numStages; }
    int getRampRemaining() const noexcept { return rampRemaining; }
    int getRampLength() const noexcept { return rampLength; }
    const Stage& getStage (int index) const noexcept { return stages[(size_t) index]; }

    /** x1, x2, y1, y2 of one stage and channel. */
    double getState (int stage, int channel, int which) const noexcept;

private:
    template <typename Sample>
    void processBlock (Sample* const* channels, int numChannels, int numSamples) noexcept;

    template <typename Sample>
    bool passIdentity (Sample* const* channels, int numChannels, int numSamples) noexcept;

    template <typename Sample, bool ramping>
    void processSegment (Sample* const* channels, int numChannels, int start, int length) noexcept;

    template <typename Sample, bool ramping>
    static void runStages (BiquadCascade* const* cascades, int numCascades, Sample* const* channels, int numChannels,
                           int start, int length) noexcept;

    bool passesUnchanged (const Stage& stage, bool ramping) const noexcept;

    /** A pass-through stage's state (x1 = y1, x2 = y2: its last inputs) after
        a segment, from the buffer holding its input. */
    template <typename Sample>
    static void followUnchanged (double* state, int stride, Sample* const* channels, int numChannels, int start,
                                 int length) noexcept;

    /** The same from the state of the (single-channel) stage whose input was
        this stage's input throughout the segment. */
    static void followLane (double* state, int stride, const double* lane, int laneStride, int length) noexcept;

    double* stateOf (int stage, int channel) noexcept;

    const int maxStages, maxChannels;
    int numStages = 0;
    int rampRemaining = 0;
    bool identity = false;
    int rampLength = 32;
    double rampStep = 1.0 / 32.0;
    AlignedVector<Stage> stages;
    AlignedVector<double> state; // [stage][x1, x2, y1, y2][channel]

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BiquadCascade)
};
} // namespace murl
