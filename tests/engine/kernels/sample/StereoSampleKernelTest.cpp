/*
 * Renders voices that play two-channel samples and checks both the output and the state left in
 * the voice. Each test shapes a sound first and then calls start, which fills the voice and sets
 * its renderMode; a kernel then runs through renderInSpans or directly from findRenderKernel.
 * Sound settings therefore have to be in place before start. Position, control counter, filter and
 * envelope state live in the voice and carry over from one kernel call to the next, while the
 * context holds the buffers voiceLeft and voiceRight.
 */
#include "engine/kernels/KernelTestSounds.h"

#include "engine/kernels/sample/MonoSampleKernels.h"
#include "engine/voice/RenderDispatcher.h"
#include "engine/kernels/RenderKernelSteps.h"
#include "engine/voice/RenderMode.h"
#include "engine/kernels/sample/StereoSampleKernels.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace murl
{
namespace
{
    using namespace kernel_test;

    float leftSignal (int i) { return std::sin (0.05f * (float) i) * 0.8f; }
    // Starts at 0.3 where leftSignal starts at 0, and stays between -0.5 and 0.3, so swapped
    // channels show from sample 0 on.
    float rightSignal (int i) { return std::cos (0.13f * (float) i) * 0.4f - 0.1f; }

    /** A two-channel sample of `length` samples with the signals above. */
    TriggerSample::Ptr makeStereoSample (int length) { return makeSample (length, { leftSignal, rightSignal }); }

    // GoogleTest builds a new fixture for each test, so context and voice carry nothing from one
    // test to the next. Tests that compare several renders add voices of their own and share the
    // one context.
    struct StereoSampleKernel : ::testing::Test
    {
        StereoSampleKernel() { context.prepare (2048, 256, 0); }

        VoiceRenderContext context;
        PreparedVoice voice;
    };

    //==============================================================================
    /** A two-channel sound with every optional step of `word` switched on. */
    TriggerSample::Ptr stereoSoundFor (std::int32_t word)
    {
        auto sound = makeStereoSample (3000);
        switchOnStepsOf (*sound, word, -0.2f);
        return sound;
    }

    TEST_F (StereoSampleKernel, FilterSweepFollowsTheVoiceNotTheBlocks)
    {
        // The filter envelope sweeps the cutoff: the snapshots fall on the
        // same samples of the note whatever the blocks, so the filter ends
        // with the same settings; the sweep reaches the filter.
        constexpr int total = 1000;

        // All three words contain 0x200, the bit that NoteFilterRunsOnBothChannels gets by setting
        // a filter type. 0x2b85 also has 0x2000, which the envelope test sees for an envelope
        // without stages.
        for (const auto word : { 0x385, 0x1f85, 0x2b85 })
        {
            auto sound = stereoSoundFor (word);
            start (voice, *sound);
            ASSERT_EQ (voice.renderMode, word);
            // Copied before rendering because the sweep overwrites the filter's own frequency.
            // Without the inequality below, a sweep that does nothing would pass the comparison of
            // block sizes too.
            const auto startCutoff = voice.noteFilter->frequency;
            renderInSpans (voice, context, total, total);
            EXPECT_NE (voice.noteFilter->frequency, startCutoff) << std::hex << word;

            // 1000 is a multiple of 1 and 20 but not of 64: fifteen spans of 64 cover 960 samples
            // and 40 remain.
            for (const auto span : { 1, 20, 64 })
            {
                PreparedVoice other;
                start (other, *sound);
                renderInSpans (other, context, total, span);
                EXPECT_EQ (other.noteFilter->frequency, voice.noteFilter->frequency) << std::hex << word << std::dec << ", spans of " << span;
                EXPECT_EQ (other.noteFilter->bandwidth, voice.noteFilter->bandwidth);
                // Equal counters mean that the next snapshot would fall on the same sample as
                // well.
                EXPECT_EQ (other.controlCounter, voice.controlCounter);
            }
        }
    }

    TEST_F (StereoSampleKernel, ChannelZeroPlaysLeftAndChannelOneRight)
    {
        // A silent channel 1 stays silent; a third channel is not played.
        const auto loud = [] (int i) { return i % 3 == 0 ? 0.9f : -0.9f; };
        const auto silent = [] (int) { return 0.0f; };

        auto twoChannels = makeSample (200, { leftSignal, silent });
        // The third channel is loud and the second silent, so even a faint leak of channel 2 would
        // break the comparison with two channels.
        auto threeChannels = makeSample (200, { leftSignal, silent, loud });
        PreparedVoice other;
        start (voice, *twoChannels);
        start (other, *threeChannels);
        // The extra channel leaves the word as it is, so both voices use the same kernel.
        ASSERT_EQ (voice.renderMode, 0x2005);
        ASSERT_EQ (other.renderMode, 0x2005);

        const auto two = renderInSpans (voice, context, 150, 150);
        const auto three = renderInSpans (other, context, 150, 150);

        for (int i = 0; i < 150; ++i)
        {
            EXPECT_EQ (two.left[(size_t) i], leftSignal (i)) << i; // gain 1, level 1, centre
            EXPECT_EQ (two.right[(size_t) i], 0.0f) << i;
        }
        EXPECT_EQ (three.left, two.left);
        EXPECT_EQ (three.right, two.right);
    }

    TEST_F (StereoSampleKernel, PanMatrixFeedsBothInputsIntoTheOutputs)
    {
        struct Case
        {
            float pan;
            float ll, rl, lr, rr; // left-from-left, left-from-right, right-from-left, right-from-right
        };
        const auto s = std::sqrt (0.5f);
        // At the centre each channel passes at gain 1, not 0.707. Hard right sends both inputs to
        // the right at sqrt (0.5): sample 0 has l = 0 and r = 0.3, so the right output is about
        // 0.212 and the left 0.
        const Case cases[] = { { 0.0f, 1.0f, 0.0f, 0.0f, 1.0f }, { 1.0f, 0.0f, 0.0f, s, s }, { -1.0f, s, s, 0.0f, 0.0f } };

        for (const auto& c : cases)
        {
            auto sound = makeStereoSample (200);
            sound->pan = c.pan;
            // A new voice per case keeps state such as lastPan from reaching the next render.
            PreparedVoice v;
            start (v, *sound);
            const auto out = renderInSpans (v, context, 100, 100);

            for (int i = 0; i < 100; ++i)
            {
                const auto l = leftSignal (i), r = rightSignal (i);
                EXPECT_EQ (out.left[(size_t) i], l * c.ll + r * c.rl) << "pan " << c.pan << ", sample " << i;
                EXPECT_EQ (out.right[(size_t) i], l * c.lr + r * c.rr) << "pan " << c.pan << ", sample " << i;
            }
        }
    }

    TEST_F (StereoSampleKernel, NoteFilterRunsOnBothChannels)
    {
        // The same signal in both channels: filtered alike, so the outputs
        // stay equal at the centre, and they differ from the unfiltered signal.
        auto sound = makeSample (600, { leftSignal, leftSignal });
        // Set before start, which turns the plain word 0x2005 into 0x2205.
        sound->filterType = 1;
        sound->filterFrequency = 300.0;
        start (voice, *sound);
        ASSERT_EQ (voice.renderMode, 0x2205);

        const auto out = renderInSpans (voice, context, 500, 500);
        // Equal outputs need separate filter memory per channel: if the right channel ran on state
        // the left had just advanced, the two would drift apart.
        EXPECT_EQ (out.left, out.right);
        float difference = 0.0f;
        for (int i = 0; i < 500; ++i)
            difference = std::max (difference, std::abs (out.right[(size_t) i] - leftSignal (i)));
        EXPECT_GT (difference, 0.05f);
    }

    // Running out is not enough to finish a voice; the last level has to be 0 as well. The second
    // case runs out at 0.5 and plays on.
    TEST_F (StereoSampleKernel, VolumeEnvelopeEndsTheVoiceOnlyOnAStoredZero)
    {
        // 2 ms up, 2 ms down (88 samples each): run out within the second
        // block of 128. An envelope without stages never ends the voice.
        struct Case
        {
            std::vector<double> levels;
            std::int32_t word;
            bool finishedAfterTwoBlocks;
        };
        const Case cases[] = { { { 0.0, 1.0, 0.0 }, 0x5, true },
                               { { 0.0, 1.0, 0.5 }, 0x5, false },
                               { {}, 0x2005, false } };

        for (const auto& c : cases)
        {
            auto sound = makeStereoSample (1000);
            setEnvelope (sound->editShape().volumeEnvelope, c.levels, 2.0);
            // The edited shape is published before start; the stage count asserted below confirms
            // that the voice received this envelope.
            sound->publishShape();
            PreparedVoice v;
            start (v, *sound);
            ASSERT_EQ (v.renderMode, c.word);
            ASSERT_EQ (v.volEnv.env.getNumStages(), (int) c.levels.size());

            // The kernel is called directly so that finished can be read between the blocks: the
            // envelope lasts about 176 samples, more than the first 128 and fewer than 256.
            const auto kernel = findRenderKernel (v.renderMode);
            kernel (v, 128, context, 0.0);
            EXPECT_FALSE (v.finished);
            kernel (v, 128, context, 0.0);
            EXPECT_EQ (v.finished, c.finishedAfterTwoBlocks) << c.levels.size() << " levels";
        }
    }

    TEST_F (StereoSampleKernel, ZeroSamplesChangeNothingButStillTestTheEnd)
    {
        auto sound = makeStereoSample (100);
        sound->filterType = 1;
        sound->pan = 0.5f;
        start (voice, *sound);
        const auto position = voice.position;
        const auto counter = voice.controlCounter;
        const auto lastPan = voice.lastPan;
        // A marker in both buffers: a call of no samples must neither write nor clear them, and a
        // cleared buffer would read 0 here.
        context.voiceLeft[0] = context.voiceRight[0] = 123.0f;

        const auto kernel = findRenderKernel (voice.renderMode);
        kernel (voice, 0, context, 0.0);
        EXPECT_EQ (voice.position, position);
        EXPECT_EQ (voice.controlCounter, counter);
        EXPECT_EQ (voice.lastPan, lastPan);
        EXPECT_EQ (context.voiceLeft[0], 123.0f);
        EXPECT_EQ (context.voiceRight[0], 123.0f);
        EXPECT_FALSE (voice.finished);

        // An envelope that has already run out on 0: finished by a call of no samples.
        voice.volEnv.env.currentStage = -1;
        voice.volEnv.env.stages.back().target = 0.0;
        kernel (voice, 0, context, 0.0);
        EXPECT_TRUE (voice.finished);
    }

    TEST_F (StereoSampleKernel, RenderingAllocatesNothing)
    {
        // 0x1f85 switches on many optional steps at once, so one call covers their allocations
        // together.
        auto sound = stereoSoundFor (0x1f85);
        sound->filterType = 8; // the comb
        start (voice, *sound);
        // Starting the voice and looking up the kernel stay outside the counted expression, which
        // covers the render call alone.
        const auto kernel = findRenderKernel (voice.renderMode);
        EXPECT_NO_ALLOCATION (kernel (voice, 512, context, 0.0));
    }
} // namespace
} // namespace murl
