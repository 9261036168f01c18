#pragma once

#include "dsp/filters/BiquadCascade.h"
#include "dsp/filters/Filter.h"

namespace murl
{
/** A Filter that runs a BiquadCascade of up to `maxStages` second-order stages
    on up to `maxChannels` channels in double precision, every coefficient change
    ramped linearly (32 samples unless changed).

    It is the base of the variable filters, the shelves and the spectral tilt:
    their updateCoefficients designs root sections and loads them into
    `cascade`. Until a kind loads sections the filter passes audio unchanged.
*/
template <int maxStages, int maxChannels>
class ConfigurableBiquadCascadeFilter : public Filter
{
public:
    static_assert (maxStages >= 1 && maxStages <= 64, "a cascade holds 1 to 64 stages");
    static_assert (maxChannels >= 1 && maxChannels <= 8, "a cascade runs 1 to 8 channels");

    ConfigurableBiquadCascadeFilter() = default;

    //==============================================================================
    void process (juce::AudioBuffer<double>& buffer) noexcept override { processBuffer (buffer); }
    void process (juce::AudioBuffer<float>& buffer) noexcept override { processBuffer (buffer); }

    BiquadCascade* cascadeForBlock() noexcept override
    {
        updateIfDirty();
        return &cascade;
    }

    void applyDigitalResponse (const float* cosW, const float* sinW, float* real, float* imaginary,
                               int numPoints) const noexcept override
    {
        cascade.applyDigitalResponse (cosW, sinW, real, imaginary, numPoints);
    }

    /** Values below 1 count as 1. */
    void setRampLength (int numSamples) noexcept override { cascade.setRampLength (numSamples); }

    /** At most maxChannels. */
    void setNumChannels (int newNumChannels) noexcept override
    {
        numChannels = juce::jlimit (0, maxChannels, newNumChannels);
        cascade.reset (numChannels);
    }

    void reset() noexcept override
    {
        Filter::reset();
        cascade.reset (numChannels);
    }

    void advanceRamps() noexcept override { cascade.advanceRamps(); }

    /** Each kind designs its sections and loads them into `cascade`. */
    void updateCoefficients() noexcept override = 0;

    double processSample (double sample, int channel) noexcept override { return cascade.processSample (sample, channel); }

    float processSample (float sample, int channel) noexcept override
    {
        return (float) cascade.processSample ((double) sample, channel);
    }

    //==============================================================================
    /** Channels whose state reset() clears. */
    int numChannels = 1;

    /** The stages, their state and the coefficient ramp. */
    BiquadCascade cascade { maxStages, maxChannels };

private:
    template <typename Sample>
    void processBuffer (juce::AudioBuffer<Sample>& buffer) noexcept
    {
        updateIfDirty();
        buffer.setNotClear();
        cascade.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
    }
};
} // namespace murl
