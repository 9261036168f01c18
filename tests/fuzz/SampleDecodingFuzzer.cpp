// Fuzzes the decoding of sample images and the loading of a "sample" layer
// whose "data" holds them, as a restored state or preset hands them over:
// every input must decode or fall back to silence without a crash, a hang or
// an allocation out of proportion to its size.
#include "engine/sound/SamplePoolManager.h"
#include "state/Identifiers.h"
#include "state/ranges/ParameterRange.h"

#include <cstddef>
#include <cstdint>

namespace
{
struct Pool
{
    Pool()
    {
        sampler.appendChild (juce::ValueTree (murl::ids::slist), nullptr);
        root.appendChild (sampler, nullptr);
        manager.initialise (sampler, &undo, range);
    }

    juce::ValueTree root { murl::ids::plugindata };
    juce::ValueTree sampler { murl::ids::sampler };
    juce::UndoManager undo;
    murl::ParameterRange range { 0.0f, 1.0f, {} };
    SamplePoolManager manager;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static Pool pool;
    const juce::MemoryBlock image (data, size);

    juce::AudioBuffer<float> audio;
    int bits = 0;
    double rate = 0.0;
    pool.manager.decodeAudio (image, audio, bits, rate);

    auto list = pool.sampler.getChildWithName (murl::ids::slist);
    juce::ValueTree layer (murl::ids::sample);
    layer.setProperty (murl::ids::data, image, nullptr);
    list.appendChild (layer, nullptr);
    pool.manager.loadSample (layer);

    juce::MemoryBlock wav;
    if (const auto* sample = dynamic_cast<const murl::TriggerSample*> (pool.manager.getSoundOfLayer (layer)))
        murl::writeWavToMemory (sample->getAudio()->audio, sample->getBitsPerSample(), sample->getFileSampleRate(), wav);

    // As the pool rebuild does once the layer is gone.
    pool.manager.clearEntry ((int) layer[murl::ids::storage]);
    list.removeAllChildren (nullptr);
    pool.undo.clearUndoHistory();
    pool.manager.collectGarbage();
    return 0;
}
