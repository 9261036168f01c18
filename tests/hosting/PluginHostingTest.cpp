// Loads the shipped VST3 module through JUCE's VST3 hosting and checks what a
// host sees: identity, buses, parameters, audio and state.
#include "platform/SignalKit.h"
#include "processor/GlobalSettings.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <dlfcn.h>
#include <pmmintrin.h>
#include <xmmintrin.h>

namespace
{
constexpr double sampleRate = 48000.0;

std::unique_ptr<juce::AudioPluginInstance> loadPlugin()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, DRUMVEX3_VST3_BUNDLE);
    if (descriptions.isEmpty())
        return {};

    juce::String error;
    auto instance = format.createInstanceFromDescription (*descriptions[0], sampleRate, 512, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

class PluginHosting : public testing::Test
{
protected:
    void SetUp() override
    {
        plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr) << "could not load " << DRUMVEX3_VST3_BUNDLE;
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
    // blocks of `blockSize` and returns the output.
    juce::AudioBuffer<float> process (int numChannels, int blockSize, int totalSamples, bool silent)
    {
        plugin->prepareToPlay (sampleRate, blockSize);
        juce::AudioBuffer<float> input (numChannels, totalSamples), output (numChannels, totalSamples);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < totalSamples; ++i)
                input.setSample (ch, i, silent ? 0.0f : 0.5f * std::sin (0.01f * (float) i * (float) (ch + 1)));

        juce::MidiBuffer midi;
        for (int start = 0; start < totalSamples; start += blockSize)
        {
            const auto n = std::min (blockSize, totalSamples - start);
            juce::AudioBuffer<float> block (numChannels, n);
            for (int ch = 0; ch < numChannels; ++ch)
                block.copyFrom (ch, 0, input, ch, start, n);
            plugin->processBlock (block, midi);
            for (int ch = 0; ch < numChannels; ++ch)
                output.copyFrom (ch, start, block, ch, 0, n);
        }
        lastInput = input;
        return output;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::AudioBuffer<float> lastInput;
};
} // namespace

// Placed first so that it runs before any other test of the process has
// loaded the module: a module's start-up runs only at its first load.
TEST (PluginModuleLoad, StartsTheSignalKitOnTheLoadingThread)
{
    const auto library = juce::File (DRUMVEX3_VST3_BUNDLE).getChildFile ("Contents/x86_64-linux/Drumvex3.so");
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

    EXPECT_EQ (ownNames, juce::StringArray ({ "Bypass" }));
}

TEST_F (PluginHosting, SilenceStaysSilentAndAudioPassesUnchanged)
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

        const auto output = process (numChannels, c.blockSize, 10000, false);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (ch, i), lastInput.getSample (ch, i)) << "channel " << ch << " sample " << i;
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
