/*
 * Checks that a flat gain given in dB reaches the audio as a factor that moves in a straight line
 * over a set number of samples. An update turns the gain field into a target factor, and
 * processing walks the current factor towards it, unless a reset puts it there at once. The ramp
 * checks feed ones, so each output sample is the factor at that moment. The other checks cover the
 * response functions, the limits of the gain range and copying from another filter.
 */
#include "dsp/filters/GainFilter.h"
#include "dsp/filters/VariFilter.h"
#include "state/ranges/ParameterRangeCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// A gain filter at 0 dB after its defaults, as an owner leaves it before use.
void settleAtZeroDb (murl::GainFilter& filter)
{
    filter.resetToDefaults();
    // Has to come last: it moves the current factor onto the target the defaults have set, so no
    // ramp runs on into the test.
    filter.reset();
}

template <typename Sample>
juce::AudioBuffer<Sample> noise (int numChannels, int numSamples)
{
    juce::AudioBuffer<Sample> buffer (numChannels, numSamples);
    // The generator starts from the same seed on each call, so a failure repeats with the same
    // samples.
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, (Sample) dist (rng));

    return buffer;
}

// Runs a buffer of ones through the filter in blocks of the given lengths and
// returns channel 0.
template <typename Sample>
std::vector<double> rampOfOnes (murl::GainFilter& filter, std::initializer_list<int> blockLengths)
{
    std::vector<double> out;

    for (const auto length : blockLengths)
    {
        juce::AudioBuffer<Sample> buffer (2, length);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                buffer.setSample (c, i, (Sample) 1);

        filter.process (buffer);

        for (int i = 0; i < length; ++i)
        {
            // Both channels must get the same factor in each frame. A ramp stepped per channel
            // would make them differ.
            EXPECT_EQ (buffer.getSample (0, i), buffer.getSample (1, i));
            out.push_back ((double) buffer.getSample (0, i));
        }
    }

    return out;
}
} // namespace

TEST (GainFilter, ZeroDbAfterItsDefaultsPassesAudioUnchanged)
{
    murl::GainFilter filter;
    settleAtZeroDb (filter);
    EXPECT_EQ (filter.gain, 0.0);
    EXPECT_EQ (filter.bandwidth, 2.0);

    const auto floatInput = noise<float> (2, 300);
    auto floatBuffer = floatInput;
    filter.process (floatBuffer);

    const auto doubleInput = noise<double> (2, 300);
    auto doubleBuffer = doubleInput;
    filter.process (doubleBuffer);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 300; ++i)
        {
            // Exact equality is fair here: 0 dB is a factor of exactly 1, and multiplying by 1
            // changes no bits.
            ASSERT_EQ (floatBuffer.getSample (c, i), floatInput.getSample (c, i));
            ASSERT_EQ (doubleBuffer.getSample (c, i), doubleInput.getSample (c, i));
        }
}

TEST (GainFilter, ChangeReachesTheNewFactorAfterExactly32SamplesInAStraightLine)
{
    const auto target = std::pow (10.0, 6.0 / 20.0);
    // About (1.9953 - 1) / 32 = 0.0311 per sample. The first sample already has one step, so the
    // target falls on index 31.
    const auto step = (target - 1.0) / 32.0;

    // Float and double buffers, split across blocks at odd places, and the
    // per-sample path all follow the same ramp.
    std::vector<std::vector<double>> runs;

    // The blocks of 10, 30 and 24 let the ramp cross one boundary and end inside the second block;
    // those of 1, 31 and 32 let it end exactly on a boundary.
    for (int variant = 0; variant < 3; ++variant)
    {
        murl::GainFilter filter;
    settleAtZeroDb (filter);
        filter.gain = 6.0;
        filter.dirty = true;

        if (variant == 0)
            runs.push_back (rampOfOnes<float> (filter, { 10, 30, 24 }));
        else if (variant == 1)
            runs.push_back (rampOfOnes<double> (filter, { 1, 31, 32 }));
        else
        {
            // Without process nothing acts on the dirty flag, so the update is called by hand.
            // Each frame then steps the ramp before its sample, as the block path does.
            filter.updateCoefficients();
            std::vector<double> out;
            for (int i = 0; i < 64; ++i)
            {
                filter.advanceRamps();
                out.push_back (filter.processSample (1.0, 0));
            }
            runs.push_back (out);
        }
    }

    for (const auto& run : runs)
    {
        ASSERT_EQ (run.size(), 64u);

        for (int k = 0; k < 31; ++k)
            EXPECT_NEAR (run[(size_t) k], 1.0 + (k + 1) * step, 1.0e-6) << "sample " << k;

        EXPECT_NEAR (run[31], target, 1.0e-6);
        EXPECT_LT (run[30], target - step / 2.0); // not there one sample early

        for (int k = 32; k < 64; ++k)
            EXPECT_NEAR (run[(size_t) k], target, 1.0e-6) << "sample " << k;
    }
}

TEST (GainFilter, ResetJumpsToTheTargetAndRampLengthHasAFloorOfOne)
{
    murl::GainFilter filter;
    settleAtZeroDb (filter);
    // A length of 0 counts as 1, so the first sample is already at the target.
    filter.setRampLength (0);
    filter.gain = -6.0;
    filter.dirty = true;

    const auto out = rampOfOnes<double> (filter, { 3 });
    EXPECT_NEAR (out[0], std::pow (10.0, -0.3), 1.0e-12); // a one-sample ramp

    filter.setRampLength (32);
    filter.gain = 12.0;
    // Sets the new target and starts a ramp while the current factor stays behind; the reset below
    // then closes the gap.
    filter.updateCoefficients();
    EXPECT_TRUE (filter.rampActive);
    filter.reset();
    EXPECT_FALSE (filter.rampActive);
    EXPECT_EQ (filter.factor.current, filter.factor.target);
    EXPECT_NEAR (rampOfOnes<double> (filter, { 1 })[0], std::pow (10.0, 0.6), 1.0e-6);
}

TEST (GainFilter, ResponsesAreTheFlatGain)
{
    murl::GainFilter filter;
    filter.gain = -12.0;
    filter.updateCoefficients();
    const auto factor = std::pow (10.0, -0.6);

    std::vector<float> frequencies { 20.0f, 1000.0f, 20000.0f };
    filter.getMagnitudeResponse (frequencies);
    for (const auto v : frequencies)
        EXPECT_EQ (v, -12.0f);

    float power[] = { 1.0f, 2.0f };
    // The factors are multiplied into the array, so the entry holding 2 becomes 2 * 0.0631. A flat
    // gain needs no frequencies, hence the null pointer.
    filter.applyPowerResponse (nullptr, power, 2);
    EXPECT_NEAR (power[0], factor * factor, 1.0e-6);
    EXPECT_NEAR (power[1], 2.0 * factor * factor, 1.0e-6);

    float re[] = { 1.0f }, im[] = { -2.0f }, cosW[] = { 1.0f }, sinW[] = { 0.0f };
    filter.applyDigitalResponse (cosW, sinW, re, im, 1);
    EXPECT_NEAR (re[0], factor, 1.0e-6);
    EXPECT_NEAR (im[0], -2.0 * factor, 1.0e-6);

    // The bottom of the range is drawn as silence but still processed as -40 dB.
    filter.gain = -40.0;
    filter.updateCoefficients();
    filter.reset();
    // The array still holds the -12 dB results of the earlier call. That does no harm, as a flat
    // gain ignores the frequencies passed in.
    filter.getMagnitudeResponse (frequencies);
    for (const auto v : frequencies)
        EXPECT_EQ (v, -175.0f);
    EXPECT_NEAR (rampOfOnes<double> (filter, { 1 })[0], 0.01, 1.0e-8);
}

TEST (GainFilter, TheFiltersGainRangeIsTheEditorsOne)
{
    // The DSP keeps its own limits; the editor's ranges must offer the same,
    // or the editor's bottom would no longer be the filters' silence.
    for (const auto* range : { &murl::pr::gainDb40, &murl::pr::gainDb40Silence })
    {
        EXPECT_EQ ((double) range->getMinimum(), murl::Filter::lowestGain);
        EXPECT_EQ ((double) range->getMaximum(), murl::Filter::highestGain);
    }
}

TEST (GainFilter, CopiesRampToTheOtherGainOnly)
{
    murl::GainFilter filter;
    settleAtZeroDb (filter);
    rampOfOnes<double> (filter, { 1 }); // the owner's first block takes the pending update
    murl::GainFilter source;
    source.gain = 20.0;
    source.updateCoefficients();

    EXPECT_TRUE (filter.copyParametersFrom (source));
    EXPECT_EQ (filter.factor.target, source.factor.target);
    EXPECT_EQ (filter.factor.current, 1.0); // ramps there, does not jump
    const auto out = rampOfOnes<double> (filter, { 40 });
    // Index 15 has taken 16 of the 32 steps from 1 to 10: 1 + 16 * 9 / 32 = 5.5.
    EXPECT_NEAR (out[15], 1.0 + 16.0 * (10.0 - 1.0) / 32.0, 1.0e-9);
    EXPECT_NEAR (out[39], 10.0, 1.0e-6);

    murl::VariFilterPeak other;
    // The call returns true for another kind as well, though the target stays, so the result does
    // not tell whether a gain was taken over.
    EXPECT_TRUE (filter.copyParametersFrom (other));
    EXPECT_EQ (filter.factor.target, source.factor.target);
}
