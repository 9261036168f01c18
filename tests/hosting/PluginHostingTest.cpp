// Loads the shipped VST3 module through JUCE's VST3 hosting and checks what a
// host sees: identity, buses, parameters, programs, audio and state.
#include "support/BuildPaths.h"
#include "HostedModule.h"
#include "RenderSession.h"
#include "SyntheticDrumTrack.h"
#include "TriggerCheck.h"
#include "engine/sound/SamplePoolManager.h"
#include "platform/SignalKit.h"
#include "processor/GlobalSettings.h"
#include "processor/StateStream.h"
#include "support/AllocationCounter.h"
#include "support/DrumTrackDetectorSettings.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst/ivstunits.h>

#include <dlfcn.h>
#include <pmmintrin.h>
#include <xmmintrin.h>

namespace
{
using namespace drumvex3::test::hosting;

/** The chunk with one property of one child of the root changed. */
juce::MemoryBlock withProperty (const juce::MemoryBlock& chunk, const juce::Identifier& child,
                                const juce::Identifier& property, const juce::var& value)
{
    auto state = juce::ValueTree::readFromData (chunk.getData(), chunk.getSize());
    EXPECT_TRUE (state.hasType ("plugindata"));
    state.getChildWithName (child).setProperty (property, value, nullptr);
    juce::MemoryOutputStream changed;
    state.writeToStream (changed);
    return changed.getMemoryBlock();
}

class PluginHosting : public testing::Test
{
protected:
    void SetUp() override
    {
        plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr) << "could not load " << drumvex3::test::builtBundlePath();
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
        plugin.reset();
    }

    bool setLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        return plugin->setBusesLayout (layout);
    }

    // Runs `totalSamples` of a deterministic signal through the plug-in in
    // blocks of `blockSize` and returns the output. From the fourth block on,
    // the hosted plug-in must process without allocating or freeing.
    juce::AudioBuffer<float> process (int numChannels, int blockSize, int totalSamples, bool silent)
    {
        juce::AudioBuffer<float> input (numChannels, totalSamples);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < totalSamples; ++i)
                input.setSample (ch, i, silent ? 0.0f : 0.5f * std::sin (0.01f * (float) i * (float) (ch + 1)));
        plugin->prepareToPlay (sampleRate, blockSize);
        return process (input, blockSize);
    }

    /** Runs `input` through the prepared plug-in as above: the output has as
        many channels as the input. */
    juce::AudioBuffer<float> process (const juce::AudioBuffer<float>& input, int blockSize)
    {
        const auto numChannels = input.getNumChannels(), totalSamples = input.getNumSamples();
        juce::AudioBuffer<float> output (numChannels, totalSamples);
        juce::MidiBuffer midi;
        int checkedCalls = 0, callsThatAllocated = 0, callsThatFreed = 0;
        for (int start = 0; start < totalSamples; start += blockSize)
        {
            const auto n = std::min (blockSize, totalSamples - start);
            juce::AudioBuffer<float> block (numChannels, n);
            for (int ch = 0; ch < numChannels; ++ch)
                block.copyFrom (ch, 0, input, ch, start, n);

            if (start < 3 * blockSize)
            {
                plugin->processBlock (block, midi);
            }
            else
            {
                const drumvex3::test::ScopedAllocationCounter counter;
                plugin->processBlock (block, midi);
                ++checkedCalls;
                callsThatAllocated += counter.allocations() > 0 ? 1 : 0;
                callsThatFreed += counter.deallocations() > 0 ? 1 : 0;
            }

            for (int ch = 0; ch < numChannels; ++ch)
                output.copyFrom (ch, start, block, ch, 0, n);
        }

        EXPECT_EQ (callsThatAllocated, 0) << "of " << checkedCalls << " process calls";
        EXPECT_EQ (callsThatFreed, 0) << "of " << checkedCalls << " process calls";
        return output;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace

// Placed first so that it runs before any other test of the process has
// loaded the module: a module's start-up runs only at its first load.
TEST (PluginModuleLoad, StartsTheSignalKitOnTheLoadingThread)
{
    const auto library = juce::File (drumvex3::test::builtBundlePath()).getChildFile ("Contents/x86_64-linux/Drumvex3.so");
    ASSERT_TRUE (library.existsAsFile()) << library.getFullPathName();
    if (auto* alreadyLoaded = dlopen (library.getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_NOLOAD))
    {
        dlclose (alreadyLoaded);
        GTEST_SKIP() << "the module was loaded earlier in this process";
    }

    constexpr unsigned int flushModes = _MM_FLUSH_ZERO_MASK | _MM_DENORMALS_ZERO_MASK;
    _mm_setcsr (_mm_getcsr() & ~flushModes);
    ASSERT_FALSE (murl::denormalsAreFlushed());

    const auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    EXPECT_TRUE (murl::denormalsAreFlushed());
}

TEST_F (PluginHosting, ReportsProductIdentity)
{
    const auto description = plugin->getPluginDescription();
    EXPECT_EQ (description.name, "Drumvex3");
    EXPECT_EQ (description.manufacturerName, "Brumvale");
    EXPECT_EQ (description.version, "3.7.5");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_TRUE (plugin->acceptsMidi());
}

TEST_F (PluginHosting, AcceptsMonoAndStereoLayouts)
{
    EXPECT_TRUE (setLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (setLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono()));
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 1);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 1);
}

TEST_F (PluginHosting, ExposesItsParameters)
{
    // The VST3 wrapper adds one parameter per MIDI controller and channel so
    // that controllers reach the plug-in; those are not the product's own.
    juce::StringArray ownNames;
    for (auto* parameter : plugin->getParameters())
        if (! parameter->getName (64).startsWith ("MIDI CC "))
            ownNames.add (parameter->getName (64));

    EXPECT_EQ (ownNames, juce::StringArray ({ "Dry Level", "Volume", "Threshold", "Trig Max Level", "Hysteresis",
                                              "Retrig Level", "Bypass", "Holdtime", "Crossfade", "Dynamics", "Tuning",
                                              "Trans Sens", "Mod a", "Mod b", "reserve14", "reserve15", "reserve16",
                                              "reserve17", "Output Mix" }));

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (64), "Bypass");
    EXPECT_EQ (bypass->getValue(), 0.0f);
}

// The one program of the VST3 program list always has a name: a state whose
// "progname" is empty shows the Init preset's.
TEST_F (PluginHosting, ProgramListNamesItsProgram)
{
    auto* component = getComponent (*plugin);
    ASSERT_NE (component, nullptr);
    Steinberg::Vst::IUnitInfo* units = nullptr;
    ASSERT_EQ (component->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**) &units), Steinberg::kResultOk);
    ASSERT_NE (units, nullptr);

    const auto programName = [units]
    {
        Steinberg::Vst::ProgramListInfo list {};
        EXPECT_EQ (units->getProgramListCount(), 1);
        EXPECT_EQ (units->getProgramListInfo (0, list), Steinberg::kResultOk);
        EXPECT_EQ (list.programCount, 1);
        Steinberg::Vst::String128 name {};
        EXPECT_EQ (units->getProgramName (list.id, 0, name), Steinberg::kResultOk);
        return juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) name));
    };

    EXPECT_EQ (programName(), "Init");

    const auto saved = readComponentState (*plugin);
    struct Case { const char* progname; const char* shown; };
    for (const auto& c : { Case { "Drums/Kick", "Drums|Kick" }, Case { "", "Init" } })
    {
        SCOPED_TRACE (c.progname);
        writeComponentState (*plugin, withProperty (saved, "params", "progname", c.progname));
        EXPECT_EQ (programName(), c.shown);
    }

    units->release();
}

// The allocation checks of the processing tests rely on this: what the module
// allocates goes through the test's counting allocation functions.
TEST_F (PluginHosting, AllocationCounterSeesTheModulesAllocations)
{
    auto* component = getComponent (*plugin);
    ASSERT_NE (component, nullptr);
    ReservedStream stream (1 << 22);

    drumvex3::test::ScopedAllocationCounter counter;
    ASSERT_EQ (component->getState (&stream), Steinberg::kResultOk);
    const auto allocations = counter.allocations();
    EXPECT_GT (stream.getContents().getSize(), 0u);
    EXPECT_GT (allocations, 0u);
}

TEST_F (PluginHosting, SilenceStaysSilentWithoutAllocating)
{
    struct Case { juce::AudioChannelSet layout; int blockSize; };
    const Case cases[] = { { juce::AudioChannelSet::stereo(), 1 },
                           { juce::AudioChannelSet::stereo(), 37 },
                           { juce::AudioChannelSet::stereo(), 4096 },
                           { juce::AudioChannelSet::stereo(), 5000 },
                           { juce::AudioChannelSet::mono(), 37 },
                           { juce::AudioChannelSet::mono(), 5000 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.layout.getDescription() + " block " + juce::String (c.blockSize));
        ASSERT_TRUE (setLayout (c.layout, c.layout));
        const auto numChannels = c.layout.size();

        const auto silence = process (numChannels, c.blockSize, 10000, true);
        for (int ch = 0; ch < numChannels; ++ch)
            EXPECT_EQ (silence.getMagnitude (ch, 0, silence.getNumSamples()), 0.0f);

        // Signal takes the same path; only the allocations are checked here.
        process (numChannels, c.blockSize, 10000, false);
        plugin->releaseResources();
    }
}

TEST_F (PluginHosting, StateSurvivesASaveAndRestore)
{
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    auto other = loadPlugin();
    ASSERT_NE (other, nullptr);
    other->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock restored;
    other->getStateInformation (restored);
    EXPECT_EQ (restored, saved);

    // A changed setting travels with the module's chunk into another instance.
    const auto chunk = readComponentState (*plugin);
    auto changed = withProperty (chunk, "params", "presetdesc", "Tight kick");
    auto changedTree = juce::ValueTree::readFromData (changed.getData(), changed.getSize());
    changedTree.getChildWithName ("trig").getChildWithName ("params").setProperty ("thresholdmin", -20.0, nullptr);
    juce::MemoryOutputStream changedChunk;
    changedTree.writeToStream (changedChunk);

    writeComponentState (*other, changedChunk.getMemoryBlock());
    const auto back = juce::ValueTree::readFromData (readComponentState (*other).getData(), readComponentState (*other).getSize());
    ASSERT_TRUE (back.hasType ("plugindata"));
    EXPECT_EQ (back.getChildWithName ("params")["presetdesc"].toString(), "Tight kick");
    EXPECT_EQ (static_cast<double> (back.getChildWithName ("trig").getChildWithName ("params")["thresholdmin"]), -20.0);
    EXPECT_EQ (back["magic"].toString(), "Drumvex3");
}

TEST_F (PluginHosting, EditorOpensAtTheBaseSizeTimesGuiScale)
{
    ASSERT_TRUE (plugin->hasEditor());

    // Every instance of the module reads the shared settings file; the
    // instance loaded by SetUp saves its own (default) settings when it goes.
    plugin.reset();
    struct Case { int guiScale; int width, height; };
    for (const auto& c : { Case { 150, 960, 405 }, Case { 125, 800, 338 } })
    {
        SCOPED_TRACE (c.guiScale);
        {
            juce::PropertiesFile settings (murl::GlobalSettings::getFileLocation(), murl::GlobalSettings::getFileOptions());
            settings.setValue ("guiscale", c.guiScale);
            ASSERT_TRUE (settings.save());
        }

        plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr);

        // Opened and closed twice: the second editor must come up the same way.
        for (int round = 0; round < 2; ++round)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            EXPECT_EQ (editor->getWidth(), c.width);
            EXPECT_EQ (editor->getHeight(), c.height);

            // The editor sizes itself again 100 ms after opening: still the same size.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
            EXPECT_EQ (editor->getWidth(), c.width);
            EXPECT_EQ (editor->getHeight(), c.height);
        }

        plugin.reset();
    }
}

// The product's promise through the shipped module: a drum-like signal with
// known hits, one sample layer and the dry signal off. Every hit plays the
// sample once, at the hit's loudest input sample delayed by the reported
// latency, and nothing else sounds; processing allocates nothing.
TEST_F (PluginHosting, EveryHitPlaysTheSampleAtItsTimeAndNothingElse)
{
    ASSERT_TRUE (setLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono()));

    drumvex3::signals::DrumTrackSettings settings;
    settings.seconds = 4.0;
    settings.quietestHit = 0.3f;
    settings.loudestHit = 0.95f;
    const auto track = drumvex3::signals::makeDrumTrack (settings);
    ASSERT_GT (track.hits.size(), 6u);

    // A short sample whose shape shows in the output: each sound is a copy of
    // it, scaled by the hit's level.
    const float shape[] = { 1.0f, -0.5f, 0.25f };
    juce::AudioBuffer<float> sample (1, 3);
    for (int i = 0; i < 3; ++i)
        sample.setSample (0, i, shape[i]);
    juce::MemoryBlock image;
    murl::writeWavToMemory (sample, 32, sampleRate, image);

    struct Case
    {
        int mode;
        int lookAhead; ///< the detection part of the mode's latency at 48 kHz
        int latency;
    };
    for (const auto& c : { Case { 1, 96, 96 }, Case { 2, 240, 1200 }, Case { 3, 480, 24000 } })
    {
        SCOPED_TRACE ("latency mode " + std::to_string (c.mode));
        const auto chunk = readComponentState (*plugin);
        auto state = murl::readStateTree (chunk.getData(), chunk.getSize());
        ASSERT_TRUE (drumvex3::render::setOnlySampleLayer (state, image, "shape"));
        std::vector<drumvex3::render::PropertyEdit> edits;
        for (const auto& [path, value] : drumvex3::test::drumTrackDetectorSettings())
            edits.push_back ({ path, value });
        edits.push_back ({ "trig/params/latencymode", juce::String (c.mode) });
        ASSERT_EQ (drumvex3::render::applyEdits (state, edits), "");
        juce::MemoryOutputStream changed;
        state.writeToStream (changed);
        writeComponentState (*plugin, changed.getMemoryBlock());

        plugin->prepareToPlay (sampleRate, 512);
        const auto latency = drumvex3::render::reportedLatency (*plugin);
        EXPECT_EQ (latency, c.latency);

        juce::AudioBuffer<float> input (1, track.audio.getNumSamples() + latency);
        input.clear();
        input.copyFrom (0, 0, track.audio, 0, 0, track.audio.getNumSamples());
        const auto output = process (input, 512);

        const auto triggers = drumvex3::signals::findTriggers (output, 48);
        const auto check = drumvex3::signals::checkTriggers (track, triggers, latency, c.lookAhead, 480);
        EXPECT_TRUE (check.everyHitOnceAndNothingElse (1)) << check.describe (1);
        EXPECT_GE (check.levelRankCorrelation(), 0.95) << check.describe (1);

        for (const auto& trigger : triggers)
        {
            const auto start = (int) trigger.start;
            ASSERT_LE (start + 4, output.getNumSamples());
            const auto gain = output.getSample (0, start);
            EXPECT_GT (gain, 0.0f) << "sound at " << start;
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR (output.getSample (0, start + i), gain * shape[i], 1.0e-6f) << "sound at " << start << ", sample " << i;
            EXPECT_EQ (output.getSample (0, start + 3), 0.0f) << "sound at " << start;
        }
        plugin->releaseResources();
    }
}
