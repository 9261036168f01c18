#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace murl
{
/** A read-only view of one sample layer node that converts its length, sample
    rate and active range into the units the command handler and the waveform
    and envelope views need. */
class SampleLayerRef
{
public:
    explicit SampleLayerRef (const juce::ValueTree& layerNode) : layer (layerNode) {}

    /** "len" in sample frames (0 when missing). */
    int getLength() const;

    /** "samplerate" in Hz; 44100 when missing, not above 0 or not a number. */
    double getSamplerate() const;

    /** The "actrange" child's "min" and "max" (frames) in ms at getSamplerate();
        the end never precedes the start. Missing values count as 0. */
    juce::Range<double> getActiveRangeMs() const;

    /** The layer node itself, for the properties without a converter here. */
    const juce::ValueTree& getNode() const noexcept { return layer; }

private:
    juce::ValueTree layer;
};
} // namespace murl
