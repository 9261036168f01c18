#pragma once

#include "processor/Drumvex3AudioProcessor.h"

#include "engine/sound/SamplePoolManager.h"
#include "state/Identifiers.h"
#include "state/SampleListOperations.h"
#include "support/SampleLayers.h"

#include <vector>

namespace drumvex3::test
{
/** Helpers for tests that listen to what the product's sound engine plays:
    layers of known audio, MIDI hits and blocks of silent input. */
struct SoundingProduct
{
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;

    /** Prepares `processor` at `rate` with blocks of `blockSize` and no look-ahead. */
    static void prepare (Drumvex3AudioProcessor& processor)
    {
        processor.getTrigParams().setProperty (murl::ids::latencymode, 0, nullptr);
        processor.prepareToPlay (rate, blockSize);
    }

    /** Appends a "sample" layer holding `numSamples` of a constant `level`
        (mono, at `rate`) and lets the pool load it. */
    static juce::ValueTree addLayer (Drumvex3AudioProcessor& processor, const juce::String& label,
                                     float level = 0.5f, int numSamples = (int) rate)
    {
        juce::AudioBuffer<float> audio (1, numSamples);
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (0, i, level);

        auto layer = drumvex3::test::storedSampleLayer (audio, rate, 32, label);
        processor.getRootGrandchild (murl::ids::sampler, murl::ids::slist).appendChild (layer, nullptr);
        processor.getGenerator().rebuildSoundPool (false);
        return layer;
    }

    /** A note-on that opens a hit at full level (velocity 127, channel 1). */
    static juce::MidiBuffer hitAt (int offset)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 38, (juce::uint8) 127), offset);
        return midi;
    }

    /** Runs `numBlocks` blocks of silent stereo input, `midi` in the first,
        and returns output channel 0. */
    static std::vector<float> process (Drumvex3AudioProcessor& processor, int numBlocks, const juce::MidiBuffer& midi = {})
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int b = 0; b < numBlocks; ++b)
        {
            buffer.clear();
            auto blockMidi = b == 0 ? midi : juce::MidiBuffer();
            processor.processBlock (buffer, blockMidi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
        return out;
    }

    /** The largest magnitude of `samples` from `from` on. */
    static float peak (const std::vector<float>& samples, size_t from = 0)
    {
        float p = 0.0f;
        for (auto i = from; i < samples.size(); ++i)
            p = std::max (p, std::abs (samples[i]));
        return p;
    }
};
} // namespace drumvex3::test
