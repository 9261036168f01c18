/*
 * Multiplies audio by one linear factor, shared by the channels, that moves to its target in small
 * steps after a gain change. updateCoefficients turns decibels into the target, and rampActive
 * then picks the path: sample by sample while the factor may move, one vector multiply per channel
 * once it rests. The response methods read the target instead of the moving factor, so curves show
 * the end state at once.
 */
#include "dsp/filters/GainFilter.h"

#include <algorithm>
#include <cmath>

namespace murl
{
//==============================================================================
void GainFilter::process (juce::AudioBuffer<double>& buffer) noexcept { processBuffer (buffer); }
void GainFilter::process (juce::AudioBuffer<float>& buffer) noexcept { processBuffer (buffer); }

template <typename Sample>
void GainFilter::processBuffer (juce::AudioBuffer<Sample>& buffer) noexcept
{
    // Must precede the rampActive test, because updating the coefficients sets that flag and this
    // block then has to take the stepping path.
    updateIfDirty();

    // While the factor moves, the base per-sample loop steps it (advanceRamps)
    // and applies it (processSample).
    if (rampActive)
    {
        Filter::process (buffer);
        return;
    }

    buffer.setNotClear();

    // Both precisions use the factor rounded to float, so they agree exactly.
    const auto steady = (Sample) (float) factor.current;

    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        juce::FloatVectorOperations::multiply (channels[c], steady, buffer.getNumSamples());
}

float GainFilter::processSample (float sample, int) noexcept
{
    return (float) ((double) sample * factor.current);
}

double GainFilter::processSample (double sample, int) noexcept
{
    return sample * factor.current;
}

void GainFilter::advanceRamps() noexcept
{
    if (! rampActive)
        return;

    // The flag outlives the ramp by one call: the step that reaches the target leaves it set, and
    // the following call clears it.
    if (factor.isRunning())
        factor.advance();
    else
        rampActive = false;
}

//==============================================================================
void GainFilter::applyAnalogResponse (const float*, float* real, float* imaginary, int numPoints) const noexcept
{
    const auto target = (float) factor.target;

    for (int i = 0; i < numPoints; ++i)
    {
        real[i] *= target;
        imaginary[i] *= target;
    }
}

void GainFilter::applyPowerResponse (const float*, float* power, int numPoints) const noexcept
{
    // Power scales with the square of the factor: a factor of 2 multiplies it by 4.
    const auto targetPower = (float) (factor.target * factor.target);

    for (int i = 0; i < numPoints; ++i)
        power[i] *= targetPower;
}

void GainFilter::applyDigitalResponse (const float*, const float*, float* real, float* imaginary,
                                       int numPoints) const noexcept
{
    applyAnalogResponse (nullptr, real, imaginary, numPoints);
}

void GainFilter::getMagnitudeResponse (std::span<float> frequencies) noexcept
{
    const auto silent = gain == lowestGain;
    std::fill (frequencies.begin(), frequencies.end(), (float) (silent ? silenceDb : gain));
}

//==============================================================================
bool GainFilter::copyParametersFrom (const Filter& other) noexcept
{
    // Comparing targets, not current values, keeps a repeated copy during a ramp from restarting
    // it.
    if (const auto* source = dynamic_cast<const GainFilter*> (&other))
        if (source->factor.target != factor.target)
            startRampTo (source->factor.target);

    return true;
}

void GainFilter::reset() noexcept
{
    Filter::reset();
    factor.finish();
}

void GainFilter::updateCoefficients() noexcept
{
    // The 0.05 is 1/20: -40 dB gives 10^-2 = 0.01, and 0 dB gives exactly 1.
    const auto target = std::pow (10.0, gain * 0.05);

    if (target != factor.target)
        startRampTo (target);

    // Set even when the target is unchanged; if no ramp runs, the next advanceRamps call clears it
    // again.
    rampActive = true;
}

void GainFilter::startRampTo (double target) noexcept
{
    factor.rampTo (target, rampLength);
    rampActive = true;
}

void GainFilter::resetToDefaults() noexcept
{
    applyDefaults (2.0, 1000.0, 0.0, 0.71, 2.0);
}

void GainFilter::setRampLength (int numSamples) noexcept
{
    rampLength = (double) std::max (1, numSamples);
}
} // namespace murl
