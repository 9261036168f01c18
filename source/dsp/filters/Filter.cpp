/*
 * Supplies the behaviour filter kinds inherit: block processing built on the per-sample virtuals,
 * response hooks that do nothing, and parameter bookkeeping. A block redesigns first when the
 * dirty flag is set, then walks the frames, stepping ramps before the channels. A new pole count
 * also clears the running state, while the other parameters wait in their fields for the next
 * design.
 */
#include "dsp/filters/Filter.h"

#include <cmath>

namespace murl
{
//==============================================================================
void Filter::process (juce::AudioBuffer<double>& buffer) noexcept { processPerSample (buffer); }
void Filter::process (juce::AudioBuffer<float>& buffer) noexcept { processPerSample (buffer); }

template <typename Sample>
void Filter::processPerSample (juce::AudioBuffer<Sample>& buffer) noexcept
{
    updateIfDirty();
    buffer.setNotClear();

    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // Stepped once per frame, outside the channel loop, so all channels of a frame share one
        // ramp position.
        advanceRamps();

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            channels[c][i] = processSample (channels[c][i], c);
    }
}

void Filter::updateIfDirty() noexcept
{
    if (dirty)
    {
        // Cleared before the design runs, so a flag raised during it survives to the next block.
        dirty = false;
        updateCoefficients();
    }
}

double Filter::processSample (double, int) noexcept { return 0.0; }
float Filter::processSample (float, int) noexcept { return 0.0f; }

//==============================================================================
void Filter::applyAnalogResponse (const float*, float*, float*, int) const noexcept {}
void Filter::applyPowerResponse (const float*, float*, int) const noexcept {}
void Filter::applyDigitalResponse (const float*, const float*, float*, float*, int) const noexcept {}
void Filter::setRampLength (int) noexcept {}
bool Filter::copyParametersFrom (const Filter&) noexcept { return false; }

void Filter::prepare (double newSampleRate, int numChannels)
{
    // The design reads the new rate; the reset comes last to end any ramp the design starts.
    setSampleRate (newSampleRate);
    setNumChannels (numChannels);
    updateCoefficients();
    reset();
}

void Filter::setSampleRate (double newSampleRate) noexcept
{
    jassert (newSampleRate > 0.0);
    sampleRate = newSampleRate;
    sampleInterval = 1.0 / newSampleRate;
}

void Filter::reset() noexcept
{
    rampActive = false;
}

void Filter::setPoles (double count) noexcept
{
    // NaN never equals the stored count, so it would reset the filter state on every call.
    if (! std::isfinite (count))
        return;

    // Rounding precedes the comparison: with 4 stored, a request for 3 becomes 4 and changes
    // nothing.
    if ((getTypeCode() & evenPolesOnly) != 0 && std::fmod (std::trunc (count), 2.0) != 0.0)
        count += 1.0;

    if (count == poles)
        return;

    poles = count;
    dirty = true;
    reset();
}

void Filter::getStereoMagnitudeResponse (std::span<float> frequencies, std::span<MagnitudePair> pairs) noexcept
{
    jassert (pairs.size() >= frequencies.size());
    getMagnitudeResponse (frequencies);

    for (size_t i = 0; i < std::min (frequencies.size(), pairs.size()); ++i)
        pairs[i] = { frequencies[i], frequencies[i] };
}

//==============================================================================
void Filter::resetToDefaults() noexcept
{
    // A new filter holds q 0.7071067812, so this marks even an untouched one dirty.
    applyDefaults (2.0, 1000.0, 6.0205999132796, 0.71, 1.0);
}

void Filter::applyDefaults (double defaultPoles, double defaultFrequency, double defaultGain, double defaultQ,
                            double defaultBandwidth) noexcept
{
    setPoles (defaultPoles);

    if (frequency != defaultFrequency || gain != defaultGain || q != defaultQ || bandwidth != defaultBandwidth)
    {
        frequency = defaultFrequency;
        gain = defaultGain;
        q = defaultQ;
        bandwidth = defaultBandwidth;
        dirty = true;
    }

    updateCoefficients();
}
} // namespace murl
