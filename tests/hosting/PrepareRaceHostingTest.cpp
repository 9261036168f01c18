// A host that activates the module's component on an engine thread of its
// own, without the module's message lock, while its main thread builds more
// instances. Every new instance re-reads the shared settings file and the
// module's message thread copies it into every live instance's tree, while the
// activation prepares the first instance on the host's thread. Under
// ThreadSanitizer a prepare that reads the tree, or writes what the message
// thread reads, shows as a data race; in any build a freed setting read by
// the prepare may crash.
#include "support/BuildPaths.h"
#include "HostedModule.h"
#include "processor/GlobalSettings.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using namespace drumvex3::test::hosting;

/** Writes "guirate" into the shared settings file, as another program (or a
    settings page of another instance) would; the next instance re-reads it. */
void writeSharedGuiRate (double rate)
{
    juce::PropertiesFile settings (murl::GlobalSettings::getFileLocation(), murl::GlobalSettings::getFileOptions());
    settings.setValue ("guirate", rate);
    EXPECT_TRUE (settings.save());
}
} // namespace

TEST (PrepareRaceHosting, ActivationOnAHostThreadBesideInstancesBuiltOnTheMainThread)
{
    const auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr) << "could not load " << drumvex3::test::builtBundlePath();
    auto* component = getComponent (*plugin);
    ASSERT_NE (component, nullptr);
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    ASSERT_EQ (component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processor), Steinberg::kResultOk);
    Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, 512, sampleRate };
    ASSERT_EQ (processor->setupProcessing (setup), Steinberg::kResultOk);
    ComponentFactory factory;
    ASSERT_TRUE (factory.isValid());

    std::atomic<bool> stop { false };
    std::atomic<int> activations { 0 }, refusedActivations { 0 };
    std::thread engine ([&]
    {
        while (! stop.load (std::memory_order_relaxed))
        {
            if (component->setActive (true) != Steinberg::kResultOk)
                refusedActivations.fetch_add (1, std::memory_order_relaxed);
            component->setActive (false);
            activations.fetch_add (1, std::memory_order_relaxed);
        }
    });

    // Each new instance finds another "guirate" in the file, so each
    // broadcast replaces the setting in the first instance's tree.
    int instances = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (3);
    while (std::chrono::steady_clock::now() < end)
    {
        writeSharedGuiRate (instances % 2 == 0 ? 25.0 : 30.0);
        if (factory.createComponent() == nullptr)
        {
            ADD_FAILURE() << "the module built no instance";
            break;
        }
        ++instances;
    }

    stop.store (true, std::memory_order_relaxed);
    engine.join();
    writeSharedGuiRate (30.0); // the default, for the tests that follow
    processor->release();

    EXPECT_GE (instances, 2);
    EXPECT_GE (activations.load(), 2);
    EXPECT_EQ (refusedActivations.load(), 0);
}
