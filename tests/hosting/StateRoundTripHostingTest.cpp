// A host's state round trip through the shipped VST3 module: what a parameter
// held when the host stored the state is what the edit controller reads after
// the host loads it again, even when no message loop ran in between.
#include "support/BuildPaths.h"
#include "HostedModule.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
using drumvex3::test::hosting::automate;
using drumvex3::test::hosting::loadPlugin;
using drumvex3::test::hosting::sampleRate;
constexpr int roundTripBlockSize = 64;

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (64) == name)
            return parameter;
    return nullptr;
}
} // namespace

// JUCE's host stores the component's and the controller's state; loading gives
// the component its state, then the controller the component's state
// (setComponentState), and reads every parameter back from the controller.
// Each step follows the one before at once, as a validating host's do: sooner
// than the module's timer writes host values into its state.
TEST (StateRoundTripHosting, TheControllerReadsBackWhatTheStoredStateHeld)
{
    struct Case
    {
        const char* parameter;
        float stored, changedAfterwards;
    };
    const Case cases[] = { { "Bypass", 1.0f, 0.0f },
                           { "Bypass", 0.0f, 1.0f },
                           { "Volume", 0.25f, 0.75f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.parameter) + " stored at " + juce::String (c.stored));
        const auto plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr) << "could not load " << drumvex3::test::builtBundlePath();
        auto* parameter = findParameter (*plugin, c.parameter);
        ASSERT_NE (parameter, nullptr);
        if (juce::String (c.parameter) == "Bypass")
        {
            EXPECT_EQ (parameter, plugin->getBypassParameter());
        }

        plugin->prepareToPlay (sampleRate, roundTripBlockSize);
        automate (*plugin, *parameter, c.stored, roundTripBlockSize);
        juce::MemoryBlock state;
        plugin->getStateInformation (state);

        automate (*plugin, *parameter, c.changedAfterwards, roundTripBlockSize);
        plugin->setStateInformation (state.getData(), (int) state.getSize());

        EXPECT_FLOAT_EQ (parameter->getValue(), c.stored);
        plugin->releaseResources();
    }
}
