// What a host waits for when it opens a project with many layers: one
// setStateInformation of a state chunk holding N sample layers, on a new
// instance (made and destroyed outside the timing), as a host restores a
// session. The message thread is held for as long as this takes.
//
//   layerLoad/N   N layers, each a complete saved layer (envelopes, filter,
//       modulation list, ranges) holding its own 256-frame stereo 24-bit WAV
//       image: half of them stand alone, the other half in velocity groups of
//       four. The images are short so that the figure is the product's own
//       work (reading the chunk, laying it over the live tree, the pool's
//       rebuild, the group table); their decoding is a few microseconds per
//       layer.
//
//   layerLoadEditorOpen/N   the same with the product's editor open (made
//       outside the timing; needs a display: run under xvfb-run), as when a
//       host restores a session or the preset bar loads a preset while the
//       editor shows: the editor's pages follow the tree as it changes.
//
// Counters: per_layer (time per layer), layers (layers in the list after the
// last load, read from the instance, so a load that fell short shows).

#include "BenchProcessor.h"
#include "processor/StateStream.h"

#include <benchmark/benchmark.h>

#include <map>

namespace
{
using namespace bench_processor;
namespace ids = murl::ids;

constexpr int layerLoadGroupSize = 4;

/** One layer as an instance saves it, completed by its load: a short stereo sample. */
juce::ValueTree savedLayer()
{
    const auto processor = makeMonoToStereoProcessor();
    addSampleLayer (*processor, stereoSample (256.0 / rate));
    processor->getGenerator().rebuildSoundPool (false);

    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);
    const auto state = murl::readStateTree (chunk.getData(), chunk.getSize());
    return state.getChildWithName (ids::sampler).getChildWithName (ids::slist).getChild (0).createCopy();
}

/** A new instance's state chunk with `numLayers` copies of savedLayer(), the
    second half in groups, each layer labelled with its number. */
juce::MemoryBlock stateWithLayers (int numLayers)
{
    static std::map<int, juce::MemoryBlock> made;
    if (const auto found = made.find (numLayers); found != made.end())
        return found->second;

    const auto layer = savedLayer();
    const auto processor = makeMonoToStereoProcessor();
    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);
    auto state = murl::readStateTree (chunk.getData(), chunk.getSize());
    auto list = state.getChildWithName (ids::sampler).getChildWithName (ids::slist);
    list.removeAllChildren (nullptr);

    juce::ValueTree group;
    for (int i = 0; i < numLayers; ++i)
    {
        auto copy = layer.createCopy();
        copy.setProperty (ids::label, "Layer " + juce::String (i + 1), nullptr);
        if (i < numLayers / 2)
        {
            list.appendChild (copy, nullptr);
            continue;
        }
        if (! group.isValid() || group.getNumChildren() == layerLoadGroupSize)
        {
            group = murl::createSampleGroup (0);
            list.appendChild (group, nullptr);
        }
        group.appendChild (copy, nullptr);
    }

    juce::MemoryOutputStream stream;
    state.writeToStream (stream);
    return made[numLayers] = stream.getMemoryBlock();
}

int layersIn (Drumvex3AudioProcessor& processor)
{
    std::vector<juce::ValueTree> layers;
    return murl::collectLayers (processor.getRootGrandchild (ids::sampler, ids::slist), layers, false);
}

void loadLayers (benchmark::State& state, bool withEditor)
{
    const auto numLayers = (int) state.range (0);
    const auto chunk = stateWithLayers (numLayers);
    int loaded = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        auto processor = makeMonoToStereoProcessor();
        std::unique_ptr<juce::AudioProcessorEditor> editor (withEditor ? processor->createEditor() : nullptr);
        state.ResumeTiming();

        processor->setStateInformation (chunk.getData(), (int) chunk.getSize());

        state.PauseTiming();
        loaded = layersIn (*processor);
        editor.reset();
        processor.reset();
        state.ResumeTiming();
    }

    state.counters["layers"] = loaded;
    state.counters["per_layer"] = benchmark::Counter ((double) numLayers,
                                                      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

static void layerLoad (benchmark::State& state) { loadLayers (state, false); }
static void layerLoadEditorOpen (benchmark::State& state) { loadLayers (state, true); }

BENCHMARK (layerLoad)->Arg (100)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (layerLoadEditorOpen)->Arg (100)->Arg (300)->Arg (1000)->Unit (benchmark::kMillisecond);
