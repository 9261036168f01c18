// Drives the shipped module's VST3 audio processor directly, as hosts do,
// including hosts whose buffers do not match the layout they agreed to.
#include "support/BuildPaths.h"
#include "HostedModule.h"
#include "RenderSession.h"
#include "SyntheticDrumTrack.h"
#include "TriggerCheck.h"
#include "processor/StateStream.h"
#include "support/AllocationCounter.h"
#include "support/DrumTrackDetectorSettings.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <optional>

namespace
{
using namespace drumvex3::test::hosting;
using Steinberg::Vst::SpeakerArrangement;
namespace speakers = Steinberg::Vst::SpeakerArr;

constexpr int latencyMode = 2, latency = 1200, lookAhead = 240;
constexpr int hostedBlockSize = 1024;

/** What a host asks for and what it then passes. */
struct HostCase
{
    const char* name;
    std::optional<std::pair<SpeakerArrangement, SpeakerArrangement>> arrangement; ///< none: the default layout
    int hostInputs, hostOutputs; ///< channels of the buffers passed to process
    bool trackOnEveryInput;      ///< else only the first input channel carries it, the others are silent
};

// Ardour 7 reads the buses' channel counts once (2 in, 2 out); on a mono
// track it then asks for mono in / stereo out and gets it, but still passes
// two input channels, the second one silent.
const HostCase hostCases[] = {
    { "mono track in Ardour: mono/stereo agreed, 2 inputs passed", std::pair { speakers::kMono, speakers::kStereo }, 2, 2, false },
    { "mono in / stereo out", std::pair { speakers::kMono, speakers::kStereo }, 1, 2, false },
    { "stereo / stereo", std::pair { speakers::kStereo, speakers::kStereo }, 2, 2, true },
    { "mono / mono", std::pair { speakers::kMono, speakers::kMono }, 1, 1, false },
    { "default layout fed 1 input, 2 outputs", std::nullopt, 1, 2, false },
    { "default layout fed 1 input, 1 output", std::nullopt, 1, 1, false },
};

class ChannelLayoutHosting : public testing::Test
{
protected:
    void SetUp() override
    {
        const auto plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr) << "could not load " << drumvex3::test::builtBundlePath();
        defaultState = readComponentState (*plugin);

        drumvex3::signals::DrumTrackSettings settings;
        settings.seconds = 3.0;
        settings.quietestHit = 0.3f;
        track = drumvex3::signals::makeDrumTrack (settings);
    }

    /** The default state with a one-sample click as the only layer, the
        detector set for the track and the dry signal at `dryLevel` dB. */
    juce::MemoryBlock stateWithDryLevel (const juce::String& dryLevel) const
    {
        auto state = murl::readStateTree (defaultState.getData(), defaultState.getSize());
        setClickAsOnlyLayer (state);

        std::vector<drumvex3::render::PropertyEdit> edits;
        for (const auto& [path, value] : drumvex3::test::drumTrackDetectorSettings())
            edits.push_back ({ path, value });
        edits.push_back ({ "trig/params/latencymode", juce::String (latencyMode) });
        edits.push_back ({ "params/leveldry", dryLevel });
        EXPECT_EQ (drumvex3::render::applyEdits (state, edits), "");
        juce::MemoryOutputStream chunk;
        state.writeToStream (chunk);
        return chunk.getMemoryBlock();
    }

    /** Runs the track through a new instance of the module with the host's
        calls of `c` (set-up, bus activation, arrangement, activation, then
        process) and returns what the host's output channels received. Every
        output channel starts each block holding a value the plug-in must
        overwrite. From the fourth block on, processing must not allocate or
        free. */
    juce::AudioBuffer<float> runHost (const HostCase& c, const juce::MemoryBlock& state)
    {
        const auto plugin = loadPlugin();
        auto* component = plugin != nullptr ? getComponent (*plugin) : nullptr;
        Steinberg::Vst::IAudioProcessor* processor = nullptr;
        if (component == nullptr || component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processor) != Steinberg::kResultOk)
        {
            ADD_FAILURE() << "no VST3 audio processor in " << drumvex3::test::builtBundlePath();
            return {};
        }
        writeComponentState (*plugin, state);

        Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, hostedBlockSize, sampleRate };
        EXPECT_EQ (processor->setupProcessing (setup), Steinberg::kResultOk);
        EXPECT_EQ (component->activateBus (Steinberg::Vst::kAudio, Steinberg::Vst::kInput, 0, true), Steinberg::kResultOk);
        EXPECT_EQ (component->activateBus (Steinberg::Vst::kAudio, Steinberg::Vst::kOutput, 0, true), Steinberg::kResultOk);
        if (c.arrangement)
        {
            auto [in, out] = *c.arrangement;
            EXPECT_EQ (processor->setBusArrangements (&in, 1, &out, 1), Steinberg::kResultOk);
        }
        EXPECT_EQ (component->setActive (true), Steinberg::kResultOk);
        EXPECT_EQ ((int) processor->getLatencySamples(), latency);
        processor->setProcessing (true);

        const auto total = track.audio.getNumSamples() + latency;
        juce::AudioBuffer<float> input (c.hostInputs, hostedBlockSize), block (c.hostOutputs, hostedBlockSize);
        juce::AudioBuffer<float> output (c.hostOutputs, total);
        std::vector<float*> inputChannels (input.getArrayOfWritePointers(), input.getArrayOfWritePointers() + c.hostInputs);
        std::vector<float*> outputChannels (block.getArrayOfWritePointers(), block.getArrayOfWritePointers() + c.hostOutputs);
        Steinberg::Vst::AudioBusBuffers inBus {}, outBus {};
        inBus.numChannels = c.hostInputs;
        inBus.channelBuffers32 = inputChannels.data();
        outBus.numChannels = c.hostOutputs;
        outBus.channelBuffers32 = outputChannels.data();

        Steinberg::Vst::ProcessData data {};
        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;

        int calls = 0, callsThatAllocated = 0, callsThatFreed = 0;
        for (int start = 0; start < total; start += hostedBlockSize, ++calls)
        {
            const auto n = std::min (hostedBlockSize, total - start);
            const auto fromTrack = std::clamp (track.audio.getNumSamples() - start, 0, n);
            input.clear();
            for (int ch = 0; ch < (c.trackOnEveryInput ? c.hostInputs : 1); ++ch)
                input.copyFrom (ch, 0, track.audio, 0, start, fromTrack);
            for (int ch = 0; ch < c.hostOutputs; ++ch)
                juce::FloatVectorOperations::fill (block.getWritePointer (ch), 0.25f, n);
            data.numSamples = n;

            const drumvex3::test::ScopedAllocationCounter counter;
            EXPECT_EQ (processor->process (data), Steinberg::kResultOk);
            if (calls >= 3)
            {
                callsThatAllocated += counter.allocations() > 0 ? 1 : 0;
                callsThatFreed += counter.deallocations() > 0 ? 1 : 0;
            }

            for (int ch = 0; ch < c.hostOutputs; ++ch)
                output.copyFrom (ch, start, block, ch, 0, n);
        }

        processor->setProcessing (false);
        component->setActive (false);
        processor->release();
        EXPECT_EQ (callsThatAllocated, 0) << "of " << calls << " process calls";
        EXPECT_EQ (callsThatFreed, 0) << "of " << calls << " process calls";
        return output;
    }

    drumvex3::signals::DrumTrack track;
    juce::MemoryBlock defaultState;
};
} // namespace

// Whatever the host agreed to and passes, every output channel it gets plays
// each hit once at its time (the replacement) and, with the dry level at
// 0 dB, the track delayed by the latency on top.
TEST_F (ChannelLayoutHosting, EveryLayoutPlaysDryAndReplacementOnEveryOutput)
{
    for (const auto& c : hostCases)
    {
        SCOPED_TRACE (c.name);
        const auto wet = runHost (c, stateWithDryLevel ("-80"));
        const auto withDry = runHost (c, stateWithDryLevel ("0"));
        ASSERT_EQ (wet.getNumChannels(), c.hostOutputs);
        ASSERT_EQ (withDry.getNumChannels(), c.hostOutputs);

        for (int ch = 0; ch < c.hostOutputs; ++ch)
        {
            SCOPED_TRACE ("output channel " + std::to_string (ch));
            juce::AudioBuffer<float> channel (1, wet.getNumSamples());
            channel.copyFrom (0, 0, wet, ch, 0, wet.getNumSamples());
            const auto check = drumvex3::signals::checkTriggers (track, drumvex3::signals::findTriggers (channel, 48), latency, lookAhead, 480);
            EXPECT_TRUE (check.everyHitOnceAndNothingElse (1)) << check.describe (1);

            float worstDryError = 0.0f;
            for (int i = 0; i < track.audio.getNumSamples(); ++i)
            {
                const auto dry = withDry.getSample (ch, i + latency) - wet.getSample (ch, i + latency);
                worstDryError = std::max (worstDryError, std::abs (dry - track.audio.getSample (0, i)));
            }
            EXPECT_LT (worstDryError, 1.0e-3f);
        }
    }
}
