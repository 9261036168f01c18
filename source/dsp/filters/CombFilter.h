#pragma once

#include "dsp/LinearRamp.h"
#include "dsp/filters/Filter.h"
#include "platform/ZeroedPages.h"

#include <vector>

namespace murl
{
/** The base of the comb filters: a ring of past samples per channel read at a
    fractional delay, and the linear ramps (100 samples) that move the delay
    and the comb coefficient `a` so that sweeps do not click.

    The rings are sized off the audio thread: prepare() makes room for its
    channel count and makes them long enough for the lowest frequency a comb
    takes (lowestFrequency) at its sample rate. setNumChannels() and
    updateCoefficients() only use that room (the delay is kept inside the ring
    instead of growing it), so nothing on the audio path allocates. A rate
    raised later through setSampleRate() without a new prepare() only lifts the
    lowest reachable frequency.

    Processing is the base per-sample loop of Filter; channels beyond the
    active ones pass unchanged.
*/
class CombFilter : public Filter
{
public:
    /** Hz: the bottom of the filter frequency range; lower settings are
        treated as this one. */
    static constexpr double lowestFrequency = 10.0;

    /** Samples the interpolation reaches beyond the delay. */
    static constexpr int interpolationMargin = 12;

    //==============================================================================
    /** Sets the sample rate and channel count and sizes the rings for them
        (allocating when they must grow), then updates the coefficients and
        resets. Not on the audio thread. */
    void prepare (double newSampleRate, int newNumChannels) override;

    /** Zeroed rings for `numChannels` channels, at most as many as prepare()
        (or the constructor, one) made room for. Never allocates. */
    void setNumChannels (int numChannels) noexcept override;

    /** Zeroes the rings, jumps to the target delay and ends the delay ramp; a
        running coefficient ramp continues. */
    void reset() noexcept override;

    /** One step along the coefficient and delay ramps. */
    void advanceRamps() noexcept override;

    //==============================================================================
    /** The channels in use, and those prepare() made room for. */
    int getNumChannels() const noexcept { return numActiveChannels; }
    int getChannelCapacity() const noexcept { return (int) writeIndex.size(); }
    int getLineLength() const noexcept { return lineLength; }

    /** Samples of delay the current ring can hold with its interpolation margin. */
    double getLongestDelay() const noexcept { return (double) (lineLength - interpolationMargin - 1); }

    /** Steps (samples) of the delay and coefficient ramps. */
    static constexpr double rampLength = 100.0;

    /** The delay in samples, ramping to its target. */
    LinearRamp<double> delay { 1.0, 1.0 };

    /** The comb coefficient `a`, ramping to its target. */
    LinearRamp<double> coefficient;

protected:
    /** One channel with a 4096-sample ring. */
    CombFilter();

    /** Starts a ramp of the delay to `delay` samples, kept within 1..getLongestDelay(). */
    void aimDelayAt (double delay) noexcept;

    /** Starts a ramp of `a` to `newA` when it differs from the target. */
    void aimCoefficientAt (double newA) noexcept;

    /** The ring of `channel` at the current delay behind its write position,
        interpolated with up to 12 points (fewer where fewer samples follow). */
    double readDelayed (int channel) const noexcept;

    /** Writes `value` at the channel's write position and moves it on. */
    void write (int channel, double value) noexcept;

    bool isPreparedChannel (int channel) const noexcept { return (unsigned) channel < (unsigned) numActiveChannels; }

private:
    void sizeLines (int numChannels, int length);

    int lineLength = 0;
    int numActiveChannels = 0;
    // Fresh zero pages: a comb that never runs (most voices' ready comb)
    // keeps its rings out of resident memory, and a reset clears them only
    // when something was written since the last clear.
    ZeroedPages lineMemory;
    double* lines = nullptr; // channel c at [c * lineLength, (c + 1) * lineLength)
    bool linesWritten = false;
    std::vector<int> writeIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CombFilter)
};

//==============================================================================
/** Comb with notches (negative `gain`) or peaks (positive `gain`) of `gain` dB
    at the odd multiples of `frequency`, 0 dB midway and at DC: a feed-forward
    comb for notches, a feedback comb for peaks. Only frequency and gain take
    part.
*/
class Comb1Filter : public CombFilter
{
public:
    Comb1Filter() = default;

    /** a from the gain, delay = half a period of `frequency` (at least 1 sample). */
    void updateCoefficients() noexcept override;

    double processSample (double sample, int channel) noexcept override;
    float processSample (float sample, int channel) noexcept override;

    //==============================================================================
    void applyAnalogResponse (const float* frequencies, float* real, float* imaginary, int numPoints) const noexcept override;
    void applyPowerResponse (const float* frequencies, float* power, int numPoints) const noexcept override;

    /** The comb's magnitude in dB, with each notch or peak that the grid can
        resolve drawn at its exact depth; beyond the point where the grid gets
        too coarse (a phase step above pi/2), and at the last point, `gain`. */
    void getMagnitudeResponse (std::span<float> frequencies) noexcept override;

    /** The same values per channel; where the grid can no longer resolve a
        notch or peak the pairs span the band from 0 dB to `gain`. */
    void getStereoMagnitudeResponse (std::span<float> frequencies, std::span<MagnitudePair> pairs) noexcept override;

    //==============================================================================
    std::unique_ptr<Filter> createInstance() const override { return std::make_unique<Comb1Filter>(); }

    /** From another comb: ramps to its delay and takes its `a` at once; false otherwise. */
    bool copyParametersFrom (const Filter& other) noexcept override;

    const char* getName() const noexcept override { return "Comb"; }
    unsigned getTypeCode() const noexcept override { return hasGain; }

private:
    template <bool stereo>
    void drawResponse (std::span<float> frequencies, std::span<MagnitudePair> pairs) noexcept;
};
} // namespace murl
