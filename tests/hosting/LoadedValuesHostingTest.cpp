// Values that reach the shipped VST3 module from a host or from a file: none
// may cost the user the project. A host value outside its range or not a
// number, or a preset text that reads as no finite number, never makes a
// saved state that the module then refuses to load.
#include "support/BuildPaths.h"
#include "HostedModule.h"
#include "RenderSession.h"
#include "SyntheticDrumTrack.h"
#include "processor/PluginProcessor.h"
#include "processor/StateStream.h"
#include "state/SampleListOperations.h"
#include "support/DrumTrackDetectorSettings.h"
#include "support/NonFiniteValues.h"
#include "support/TemporaryFolder.h"
#include "support/WavFiles.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
using namespace drumvex3::test::hosting;
constexpr int loadedValuesBlockSize = 256;

juce::ValueTree stateTreeOf (const juce::MemoryBlock& chunk)
{
    return murl::readStateTree (chunk.getData(), chunk.getSize());
}

juce::MemoryBlock chunkOf (const juce::ValueTree& state)
{
    juce::MemoryOutputStream stream;
    state.writeToStream (stream);
    return stream.getMemoryBlock();
}

/** The chunk with the root "params" "presetdesc" set to `text`: a mark that
    shows whether a later load took the chunk. */
juce::MemoryBlock withDescription (const juce::MemoryBlock& chunk, const juce::String& text)
{
    auto state = stateTreeOf (chunk);
    state.getChildWithName ("params").setProperty ("presetdesc", text, nullptr);
    return chunkOf (state);
}

juce::String descriptionIn (const juce::MemoryBlock& chunk)
{
    return stateTreeOf (chunk).getChildWithName ("params")["presetdesc"].toString();
}

float outputPeak (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input)
{
    juce::AudioBuffer<float> block (1, loadedValuesBlockSize);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    for (int start = 0; start < input.getNumSamples(); start += loadedValuesBlockSize)
    {
        const auto n = std::min (loadedValuesBlockSize, input.getNumSamples() - start);
        block.setSize (1, n, false, false, true);
        block.copyFrom (0, 0, input, 0, start, n);
        plugin.processBlock (block, midi);
        peak = std::max (peak, block.getMagnitude (0, 0, n));
    }
    return peak;
}
} // namespace

// Every product parameter, each value a host may send that lies outside
// 0..1: NaN is ignored, any other value counts as the nearest end. The state
// stored afterwards loads again, with that value.
TEST (LoadedValuesHosting, AHostValueOutsideItsRangeNeverCostsTheProject)
{
    using drumvex3::test::infinity;
    using drumvex3::test::notANumber;
    const float hostValues[] = { notANumber, infinity, -infinity, -1.0f, 2.0f, 1.0e30f };

    const auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr) << "could not load " << drumvex3::test::builtBundlePath();
    plugin->prepareToPlay (sampleRate, loadedValuesBlockSize);
    const auto original = readComponentState (*plugin);

    int parametersChecked = 0;
    for (auto* parameter : plugin->getParameters())
    {
        const auto name = parameter->getName (64);
        if (name.startsWith ("MIDI CC ") || name.startsWith ("reserve"))
            continue;
        ++parametersChecked;

        for (const auto value : hostValues)
        {
            SCOPED_TRACE (name + " set to " + juce::String (value));
            const auto mark = "stored with " + name + " at " + juce::String (value);
            writeComponentState (*plugin, withDescription (original, mark));
            const auto before = parameter->getDefaultValue();

            automate (*plugin, *parameter, value, loadedValuesBlockSize);
            juce::MemoryBlock stored;
            plugin->getStateInformation (stored);

            // The project is closed, then opened again.
            writeComponentState (*plugin, original);
            plugin->setStateInformation (stored.getData(), (int) stored.getSize());

            EXPECT_EQ (descriptionIn (readComponentState (*plugin)), mark) << "the stored state was refused";
            // JUCE's host limits what it sends to 0..1, which passes NaN on.
            const auto expected = std::isnan (value) ? before : juce::jlimit (0.0f, 1.0f, value);
            EXPECT_NEAR (parameter->getValue(), expected, 1.0e-6f);
        }
    }
    EXPECT_EQ (parametersChecked, 15);
    plugin->releaseResources();
}

// The Init preset, written as XML text as users exchange presets, with a
// threshold that reads as no number: the threshold is refused (the default
// stays), so every new instance still triggers, and what it saves loads again.
TEST (LoadedValuesHosting, ANotANumberThresholdInTheInitPresetIsRefused)
{
    const drumvex3::test::TemporaryFolder samples;
    const auto sampleFile = samples.folder.getChildFile ("click.wav");
    juce::AudioBuffer<float> click (1, 64);
    click.clear();
    click.setSample (0, 0, 1.0f);
    ASSERT_TRUE (drumvex3::test::writeWavFile (sampleFile, click, sampleRate, 24));

    // The preset starts from a fresh instance's own state.
    juce::ValueTree preset;
    {
        const auto plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr) << "could not load " << drumvex3::test::builtBundlePath();
        preset = stateTreeOf (readComponentState (*plugin));
    }
    ASSERT_TRUE (preset.isValid());
    auto list = preset.getChildWithName ("sampler").getChildWithName ("slist");
    list.removeAllChildren (nullptr);
    list.appendChild (murl::createSampleNode ("click", sampleFile.getFullPathName()), nullptr);
    std::vector<drumvex3::render::PropertyEdit> edits;
    for (const auto& [path, value] : drumvex3::test::drumTrackDetectorSettings())
        edits.push_back ({ path, value });
    ASSERT_EQ (drumvex3::render::applyEdits (preset, edits), "");
    preset.getChildWithName ("trig").getChildWithName ("params").setProperty ("thresholdmin", "nan", nullptr);

    const auto initPreset = murl::PluginProcessor::getInitPresetFile();
    ASSERT_NE (initPreset, juce::File());
    juce::MemoryBlock initBefore;
    const auto hadInit = initPreset.loadFileAsData (initBefore);
    ASSERT_TRUE (initPreset.replaceWithText (preset.createXml()->toString()));

    {
        const auto plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (plugin->setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } }));
        plugin->prepareToPlay (sampleRate, loadedValuesBlockSize);

        drumvex3::signals::DrumTrackSettings settings;
        settings.seconds = 2.0;
        EXPECT_GT (outputPeak (*plugin, drumvex3::signals::makeDrumTrack (settings).audio), 0.1f);

        const auto saved = readComponentState (*plugin);
        const auto savedTree = stateTreeOf (saved);
        ASSERT_TRUE (savedTree.isValid()) << "the module's own state does not read back";
        EXPECT_EQ ((double) savedTree.getChildWithName ("trig").getChildWithName ("params")["thresholdmin"], -40.0);

        const auto marked = withDescription (saved, "saved after a preset with a NaN threshold");
        writeComponentState (*plugin, marked);
        EXPECT_EQ (descriptionIn (readComponentState (*plugin)), "saved after a preset with a NaN threshold");
        plugin->releaseResources();
    }

    if (hadInit)
        initPreset.replaceWithData (initBefore.getData(), initBefore.getSize());
    else
        initPreset.deleteFile();
}
