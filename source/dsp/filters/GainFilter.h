#pragma once

#include "dsp/LinearRamp.h"
#include "dsp/filters/Filter.h"

namespace murl
{
/** A pure gain of `gain` dB: the gain stage of the detector's side-chain EQ.

    A gain change moves the factor linearly over the ramp length (32 samples
    unless changed), so that level edits do not click; reset() jumps to the
    target. Frequency, bandwidth, q and the pole count play no part. The
    steady state costs one multiply per sample.

    The bottom of the filter gain range (lowestGain) is drawn as silence
    (silenceDb) but still processed as 10^(-40/20).
*/
class GainFilter : public Filter
{
public:
    /** The base defaults, a factor of 1 and no ramp running. */
    GainFilter() = default;

    //==============================================================================
    void process (juce::AudioBuffer<double>& buffer) noexcept override;
    void process (juce::AudioBuffer<float>& buffer) noexcept override;

    /** Samples of the float input times the factor, rounded to float. */
    float processSample (float sample, int channel) noexcept override;

    /** Samples of the double input times the factor. */
    double processSample (double sample, int channel) noexcept override;

    /** One step along a running gain ramp. */
    void advanceRamps() noexcept override;

    //==============================================================================
    void applyAnalogResponse (const float* frequencies, float* real, float* imaginary, int numPoints) const noexcept override;
    void applyPowerResponse (const float* frequencies, float* power, int numPoints) const noexcept override;
    void applyDigitalResponse (const float* cosW, const float* sinW, float* real, float* imaginary,
                               int numPoints) const noexcept override;

    /** Every entry becomes `gain` (or silenceDb at the silent bottom of the range). */
    void getMagnitudeResponse (std::span<float> frequencies) noexcept override;

    //==============================================================================
    std::unique_ptr<Filter> createInstance() const override { return std::make_unique<GainFilter>(); }

    /** From another gain filter: ramps to its target factor; true for any filter. */
    bool copyParametersFrom (const Filter& other) noexcept override;

    const char* getName() const noexcept override { return "gain"; }
    unsigned getTypeCode() const noexcept override { return hasGain | hasNoFrequency | notOfferedAsBand; }

    /** The gain keeps no per-channel state. */
    void setNumChannels (int) noexcept override {}

    /** Jumps to the target factor and ends the ramp. */
    void reset() noexcept override;

    /** Aims the factor at 10^(gain / 20), starting a ramp when it changes. */
    void updateCoefficients() noexcept override;

    /** 2 poles, 1000 Hz, 0 dB, q 0.71, bandwidth 2. */
    void resetToDefaults() noexcept override;

    /** Values below 1 count as 1. */
    void setRampLength (int numSamples) noexcept override;

    //==============================================================================
    /** The linear factor, ramping to the one the gain asks for. */
    LinearRamp<double> factor { 1.0, 1.0 };
    /** Samples a gain change takes. */
    double rampLength = 32.0;

private:
    void startRampTo (double target) noexcept;

    template <typename Sample>
    void processBuffer (juce::AudioBuffer<Sample>& buffer) noexcept;
};
} // namespace murl
