#pragma once

#include "engine/sound/SamplePoolManager.h"
#include "state/Identifiers.h"
#include "state/SampleListOperations.h"

namespace drumvex3::test
{
/** A "sample" layer that stores `audio` in the state (storage location 0) as
    a WAV image of the given rate and bit depth, as a saved layer holds it. */
inline juce::ValueTree storedSampleLayer (const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample = 32,
                                          const juce::String& label = "layer")
{
    juce::MemoryBlock image;
    murl::writeWavToMemory (audio, bitsPerSample, sampleRate, image);
    auto layer = murl::createSampleNode (label, {});
    layer.setProperty (murl::ids::storloc, 0, nullptr);
    layer.setProperty (murl::ids::data, image, nullptr);
    return layer;
}
} // namespace drumvex3::test
