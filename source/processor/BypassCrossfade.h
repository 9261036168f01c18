#pragma once

#include "dsp/LinearRamp.h"
#include "processor/LatencyDelayLine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace murl
{
/** Crossfades between the processed signal and the input delayed by the
    reported latency when the plug-in is bypassed or un-bypassed.

    `prepare` (message thread) sizes everything; `process` (audio thread) never
    allocates as long as blocks stay within the prepared size and the latency
    within the reserved one. While fully bypassed the wet pass is not run; after
    un-bypassing, the fade waits until the wet pass has run for `latency`
    samples, so its output is valid before it is heard.
*/
template <typename Sample>
class BypassCrossfade
{
public:
    /** Supported channel count: the dry path keeps one delay line per channel. */
    static constexpr int maxChannels = 2;

    /** `maxLatency`: the largest latency (samples) the processor can report. */
    void prepare (double sampleRate, int maxBlockSize, int maxLatency, bool bypassed)
    {
        for (auto& line : delayLines)
        {
            line.reserve (maxLatency);
            line.restart();
        }
        dry.setSize (maxChannels, maxBlockSize, true, false, true);
        rampLength = std::max (1.0, std::round (crossfadeSeconds * std::max (1.0, sampleRate)));
        gain.setValue (bypassed ? 0.0 : 1.0);
        samplesSinceWetResumed = 0;
    }

    /** Makes the dry copy follow the reported latency; a change restarts the
        delay, so the dry copy is silent for the new latency. */
    void setLatency (int newLatency)
    {
        if (newLatency == latency)
            return;
        latency = newLatency;
        for (auto& line : delayLines)
            line.setDelay (newLatency);
    }

    /** Processes one block (at most the prepared size, at most two channels).
        `wetPass()` processes `block` in place; `onRampFinished()` is called when a
        crossfade ends. */
    template <typename WetPass, typename RampFinished>
    void process (juce::AudioBuffer<Sample>& block, bool bypassed, WetPass&& wetPass, RampFinished&& onRampFinished)
    {
        const auto numChannels = std::min (block.getNumChannels(), maxChannels);
        const auto numSamples = block.getNumSamples();

        // Dry copy, delayed by the latency. The copy keeps its prepared size:
        // resizing it to a longer block than the last one would reallocate.
        jassert (numSamples <= dry.getNumSamples());
        for (int ch = 0; ch < numChannels; ++ch)
            dry.copyFrom (ch, 0, block, ch, 0, numSamples);
        LatencyDelayLine<Sample>::processChannels (delayLines, dry.getArrayOfWritePointers(), numChannels, numSamples);

        // A change in mid-fade starts a new fade of full length from where it stands.
        if (const auto target = bypassed ? 0.0 : 1.0; target != gain.target)
            gain.rampTo (target, rampLength);

        const auto remaining = (int) gain.remaining;
        if (remaining <= 0)
        {
            if (bypassed)
            {
                samplesSinceWetResumed = 0;
                copyDryInto (block, numChannels, numSamples);
            }
            else
            {
                wetPass();
                samplesSinceWetResumed += numSamples;
            }
            return;
        }

        wetPass();
        const auto wetSamplesBefore = samplesSinceWetResumed;
        samplesSinceWetResumed += numSamples;
        if (wetSamplesBefore < latency)
        {
            // The wet signal is not valid yet: play the delayed input and hold the fade.
            copyDryInto (block, numChannels, numSamples);
            return;
        }

        const auto n = std::min (remaining, numSamples);
        const auto startGain = gain.current;
        gain.advance (n);
        const auto endGain = gain.current;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* wet = block.getWritePointer (ch);
            auto* delayed = dry.getWritePointer (ch);
            for (int i = 0; i < n; ++i)
            {
                const auto g = startGain + (endGain - startGain) * i / n;
                wet[i] = (Sample) (wet[i] * g);
                delayed[i] = (Sample) (delayed[i] * (1.0 - g));
            }
            auto* silenced = bypassed ? wet : delayed;
            std::fill (silenced + n, silenced + numSamples, Sample());
            juce::FloatVectorOperations::add (wet, delayed, numSamples);
        }

        if (n == remaining)
        {
            onRampFinished();
            if (bypassed)
                samplesSinceWetResumed = 0;
        }
    }

    /** Gain of the processed signal now (0 fully bypassed, 1 fully processing). */
    double getCurrentGain() const noexcept { return gain.current; }
    /** Length of a crossfade in samples. */
    double getRampLength() const noexcept { return rampLength; }

private:
    void copyDryInto (juce::AudioBuffer<Sample>& block, int numChannels, int numSamples)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            block.copyFrom (ch, 0, dry, ch, 0, numSamples);
    }

    static constexpr double crossfadeSeconds = 0.05;

    LatencyDelayLine<Sample> delayLines[maxChannels];
    juce::AudioBuffer<Sample> dry;
    int latency = 0;
    int samplesSinceWetResumed = 0;
    LinearRamp<double> gain { 1.0, 1.0 }; // of the processed signal; the dry copy gets 1 - gain
    double rampLength = 1024.0;
};

//==============================================================================
/** Replaces samples that are infinite, not a number or subnormal (and zeros)
    by 0 and clamps the rest to +-1000, so a faulty input or a runaway stage can
    never hand the host a dangerous value. */
void sanitiseSamples (float* samples, int n) noexcept;
void sanitiseSamples (double* samples, int n) noexcept;

template <typename Sample>
void sanitiseSignal (juce::AudioBuffer<Sample>& buffer) noexcept
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        sanitiseSamples (buffer.getWritePointer (ch), buffer.getNumSamples());
}
} // namespace murl
