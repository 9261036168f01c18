#pragma once

#include "engine/sound/SamplePoolManager.h"
#include "state/Identifiers.h"
#include "state/ranges/ParameterRange.h"
#include "support/TemporaryFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace drumvex3::test
{
/** A state tree with a sample list bound to a pool manager, as the generator
    binds it: "plugindata" > "globalparams", "sampler" > "slist". */
struct SamplerFixture
{
    SamplerFixture()
    {
        root.appendChild (globalParams, nullptr);
        root.appendChild (sampler, nullptr);
        sampler.appendChild (sampleList, nullptr);
        pool.initialise (sampler, &undo, range);
    }

    /** Appends a layer of `type` to the list (or to `parent`) without undo. */
    juce::ValueTree addLayer (const juce::Identifier& type, juce::ValueTree parent = {})
    {
        juce::ValueTree layer (type);
        (parent.isValid() ? parent : sampleList).appendChild (layer, nullptr);
        return layer;
    }

    juce::ValueTree root { murl::ids::plugindata };
    juce::ValueTree globalParams { murl::ids::globalparams };
    juce::ValueTree sampler { murl::ids::sampler };
    juce::ValueTree sampleList { murl::ids::slist };
    juce::UndoManager undo;
    murl::ParameterRange range { 0.0f, 1.0f, {} };
    SamplePoolManager pool;
};

/** `channels` x `length` of a ramp-shaped test signal within -0.9 ... 0.9. */
inline juce::AudioBuffer<float> testSignal (int channels, int length)
{
    juce::AudioBuffer<float> audio (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            audio.setSample (ch, i, 0.9f * std::sin (0.05f * (float) (i + 1) * (float) (ch + 1)));
    return audio;
}

/** Writes `audio` with `format` into a file. */
inline bool writeAudioFile (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio,
                            double rate, int bits)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (new juce::FileOutputStream (file));
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}
} // namespace drumvex3::test
