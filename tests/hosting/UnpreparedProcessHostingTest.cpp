// A host that calls process before it has prepared the shipped module's VST3
// audio processor: before any set-up, or after a set-up without activation.
#include "support/BuildPaths.h"
#include "HostedModule.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
using namespace drumvex3::test::hosting;

constexpr int unpreparedBlock = 256;
} // namespace

// Until a usable prepare, every process call (blocks of any length, with
// note-ons, a parameter flush without samples) returns with the outputs
// silent and allocates nothing, whether the instance has sample layers or
// not; the activation that follows processes as usual.
TEST (UnpreparedProcessHosting, ProcessBeforeTheInstanceWasPreparedPassesSilence)
{
    const auto input = drumTrackInStereo();
    const auto plugin = loadPluginPassingDry();
    ASSERT_NE (plugin, nullptr) << "could not load " << drumvex3::test::builtBundlePath();
    const auto clickLayerState = readComponentState (*plugin);
    ComponentFactory factory;
    ASSERT_TRUE (factory.isValid());

    struct Case { const char* name; bool setUp, withSampleLayer; };
    const Case cases[] = {
        { "never set up, no sample layer", false, false },
        { "never set up, a sample layer", false, true },
        { "set up, never activated, no sample layer", true, false },
        { "set up, never activated, a sample layer", true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto component = factory.createComponent();
        ASSERT_NE (component, nullptr);
        ASSERT_EQ (component->initialize (nullptr), Steinberg::kResultOk);
        if (c.withSampleLayer)
        {
            ReservedStream state (clickLayerState);
            EXPECT_EQ (component->setState (&state), Steinberg::kResultOk);
        }
        {
            DirectHost host (component.get());
            ASSERT_TRUE (host.isValid());
            host.activateBuses();
            if (c.setUp)
            {
                Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, unpreparedBlock, sampleRate };
                EXPECT_EQ (host.audioProcessor().setupProcessing (setup), Steinberg::kResultOk);
            }

            HostEventList notes (1);
            notes.add (noteOnEvent (0, 38));
            for (const auto length : { unpreparedBlock, 1, 0, 4 * unpreparedBlock })
            {
                SCOPED_TRACE (testing::Message() << "a block of " << length);
                HostBlock block (input, 0, length);
                block.data.inputEvents = &notes;
                Steinberg::tresult result = Steinberg::kResultFalse;
                EXPECT_NO_ALLOCATION (result = host.process (block.data));
                EXPECT_EQ (result, Steinberg::kResultOk);
                EXPECT_EQ (block.outputPeak(), 0.0f);
            }

            if (c.withSampleLayer)
            {
                host.start (sampleRate, unpreparedBlock);
                EXPECT_GT (peakOf (host.run (input, unpreparedBlock)), 0.1f) << "the activation that follows processes";
            }
        }
        component->terminate();
    }
}
