/*
 * Renders short mono sample notes through the kernel picked for their render mode and checks the
 * output and the state left in the voice. The usual path is to build a sound, set it up, publish
 * the shape if it was edited, start a voice on it, and pass voice.renderMode to findRenderKernel.
 * The kernel writes to the context's left and right buffers and snapshot list, and advances
 * position, controlCounter and finished in the voice. Several tests assert the mode word first, so
 * that a changed mode choice shows up before the sample values are compared.
 */
#include "engine/kernels/KernelTestSounds.h"

#include "engine/kernels/sample/MonoSampleKernels.h"
#include "engine/voice/RenderDispatcher.h"
#include "engine/kernels/RenderKernelSteps.h"
#include "engine/voice/RenderMode.h"
#include "engine/voice/VoiceFilterStage.h"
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

    // GoogleTest builds a new fixture for each test, so neither voice state nor buffer contents
    // carry over. Tests that need a second note declare their own PreparedVoice.
    struct MonoSampleKernel : ::testing::Test
    {
        MonoSampleKernel() { context.prepare (2048, 256, 0); }

        VoiceRenderContext context;
        PreparedVoice voice;
    };

    float sineAt (int i) { return std::sin (0.05f * (float) i) * 0.8f; }

    //==============================================================================
    /** A sound with every optional step of `word` switched on: volume
        envelope, modulation envelope on pitch, a low pass whose controls stay
        put, a pan right of centre. */
    TriggerSample::Ptr soundFor (std::int32_t word)
    {
        auto sound = makeSample (3000, sineAt);
        switchOnStepsOf (*sound, word, 0.3f);
        return sound;
    }

    TEST_F (MonoSampleKernel, FilterEnvelopeMovesTheFilterAtTheSnapshots)
    {
        // The filter envelope sweeps the cutoff: the filter is set anew at
        // every snapshot, and the output differs from the same note with the
        // filter held.
        auto sound = soundFor (0x281);
        auto& shape = sound->editShape();
        // The level falls from 1 to 0 over 20 ms, longer than the 256 samples rendered below, so
        // the cutoff is still moving when rendering stops.
        setEnvelope (shape.filterEnvelope, { 1.0, 0.0 }, 20.0);
        shape.fixedRoutes[TriggerSound::filterEnvelopeRoute] = TriggerSound::makeFixedRoute (
            ModulationEngine::filterEnvelope, ModulationEngine::filterCutoff, -2.0f, 2.0f);
        sound->publishShape();

        start (voice, *sound);
        // The filter envelope route adds bit 0x100 to the word 0x281 that the sound was built for.
        ASSERT_EQ (voice.renderMode, 0x381);
        const auto swept = renderInSpans (voice, context, 256, 256);
        // Snapshots lie 32 samples apart, the first at index 31, so the eighth falls on index 255,
        // the last sample rendered. The filter therefore holds the cutoff that the destination has
        // now.
        EXPECT_NEAR (voice.noteFilter->frequency, (double) VoiceFilterStage::cutoffToHz (voice.cutoffDest.value, 800.0f),
                     0.01);
        // 3200 is 800 times 2 squared, with 2 the upper end of the route. The envelope starts
        // there and falls, so the cutoff must have dropped below it.
        EXPECT_LT (voice.noteFilter->frequency, 3200.0);

        auto held = soundFor (0x281);
        PreparedVoice other;
        start (other, *held);
        const auto steady = renderInSpans (other, context, 256, 256);
        EXPECT_NE (swept.left, steady.left);
    }

    TEST_F (MonoSampleKernel, ConstantSampleWithoutEnvelopeIsPlayedAtGainOne)
    {
        auto sound = makeSample (100, [] (int) { return 0.5f; });
        start (voice, *sound);
        ASSERT_EQ (voice.renderMode, 0x2001);

        findRenderKernel (voice.renderMode) (voice, 10, context, 0.0);
        for (int i = 0; i < 10; ++i)
        {
            EXPECT_EQ (context.voiceLeft[(size_t) i], 0.5f);
            EXPECT_EQ (context.voiceRight[(size_t) i], 0.5f);
        }
        // One source sample per output sample: the position advances by exactly the block length.
        EXPECT_EQ (voice.position, 10.0);
        EXPECT_FALSE (voice.finished);
    }

    TEST_F (MonoSampleKernel, FadeInScalesTheSource)
    {
        auto sound = makeSample (400, [] (int) { return 1.0f; });
        // The fade length is given in seconds; 100 / rate makes it 100 samples, so sample i is
        // scaled by i / 100, for example 0.25 at sample 25.
        sound->setFadeIn ((float) (100.0 / rate));
        start (voice, *sound);

        findRenderKernel (voice.renderMode) (voice, 50, context, 0.0);
        EXPECT_NEAR (context.voiceLeft[0], 0.0f, 1e-6f);
        EXPECT_NEAR (context.voiceLeft[25], 0.25f, 1e-6f);
        EXPECT_NEAR (context.voiceLeft[49], 0.49f, 1e-6f);
    }

    TEST_F (MonoSampleKernel, OverlappingFadesMultiply)
    {
        auto sound = makeSample (100, [] (int) { return 1.0f; });
        sound->setFadeIn ((float) (80.0 / rate));
        sound->setFadeOut ((float) (80.0 / rate));
        start (voice, *sound);

        findRenderKernel (voice.renderMode) (voice, 100, context, 0.0);
        // The lengths went through float seconds, so the expected value uses the ones the sound
        // stored. With a fade-out from about sample 20, both factors are near 0.625 at sample 50,
        // and their product is near 0.39.
        const auto fadeIn = 50.0 / (double) sound->fadeInLength.load();
        const auto fadeOut = 1.0 - (50.0 - sound->fadeOutStart.load()) / 80.0;
        EXPECT_NEAR (context.voiceLeft[50], (float) fadeIn * (float) fadeOut, 1e-6f);
    }

    TEST_F (MonoSampleKernel, NoFadeGivesFullLevelFromTheRangeStart)
    {
        auto sound = makeSample (100, [] (int) { return 1.0f; });
        // The note starts at source position 20, and without a fade its first output sample must
        // already be at full level.
        sound->setActiveRange ({ 20, 100 });
        start (voice, *sound);
        findRenderKernel (voice.renderMode) (voice, 4, context, 0.0);
        EXPECT_EQ (context.voiceLeft[0], 1.0f);
    }

    TEST_F (MonoSampleKernel, SnapshotsFollowTheVoiceNotTheBlocks)
    {
        auto sound = makeSample (1000, sineAt);
        sound->filterType = 1;
        start (voice, *sound);
        ASSERT_EQ (voice.renderMode, 0x2201);

        std::vector<int> indices;
        for (int block = 0; block < 2; ++block)
        {
            findRenderKernel (voice.renderMode) (voice, 100, context, 0.0);
            // An entry equal to the block length, here 100, ends the list of snapshot indices.
            for (int k = 0; context.filterSnapshotIndex[(size_t) k] != 100; ++k)
                indices.push_back (context.filterSnapshotIndex[(size_t) k]);
        }
        // The 32-sample spacing runs on across the block border: the snapshot after 95 is due at
        // voice sample 127, which is index 27 of the second block.
        EXPECT_EQ (indices, (std::vector<int> { 31, 63, 95, 27, 59, 91 }));
    }

    TEST_F (MonoSampleKernel, VolumeEnvelopeEndingAtZeroFinishesTheVoice)
    {
        // 2 ms up, 2 ms down (88 samples each); ended within the second block of 128.
        for (const auto lastLevel : { 0.0, 0.5 })
        {
            auto sound = makeSample (1000, [] (int) { return 1.0f; });
            setEnvelope (sound->editShape().volumeEnvelope, { 0.0, 1.0, lastLevel }, 2.0);
            sound->publishShape();
            PreparedVoice v;
            start (v, *sound);
            ASSERT_EQ (v.renderMode, 0x1);

            const auto kernel = findRenderKernel (v.renderMode);
            kernel (v, 128, context, 0.0);
            // The envelope ends near sample 176, past this first block of 128.
            EXPECT_FALSE (v.finished);
            kernel (v, 128, context, 0.0);
            EXPECT_EQ (v.finished, lastLevel == 0.0) << "last level " << lastLevel;

            // A held last level plays on at its curve value until the sample ends.
            if (lastLevel != 0.0)
            {
                // The envelope level passes through the amp curve before it scales the signal, so
                // the expected gain is the curve's value at 0.5, not 0.5 itself.
                float expected = 0.5f;
                applyAmpCurve (&expected, 1);
                EXPECT_NEAR (context.voiceLeft[127], expected, 1e-6f);
            }
        }
    }

    TEST_F (MonoSampleKernel, WithoutVolumeEnvelopeTheFirstLevelDestinationScales)
    {
        auto sound = makeSample (100, [] (int) { return 1.0f; });
        // A single level gives nothing to step through, so the mode stays 0x2001 and the level
        // acts as a constant gain after the amp curve.
        setEnvelope (sound->editShape().volumeEnvelope, { 0.5 });
        sound->publishShape();
        start (voice, *sound);
        ASSERT_EQ (voice.renderMode, 0x2001);

        findRenderKernel (voice.renderMode) (voice, 8, context, 0.0);
        float expected = 0.5f;
        applyAmpCurve (&expected, 1);
        EXPECT_EQ (context.voiceLeft[3], expected);
    }

    TEST_F (MonoSampleKernel, ZeroSamplesChangeNothingButStillTestTheEnd)
    {
        auto sound = makeSample (100, sineAt);
        sound->filterType = 1;
        start (voice, *sound);
        const auto position = voice.position;
        const auto counter = voice.controlCounter;
        context.voiceLeft[0] = 123.0f;

        findRenderKernel (voice.renderMode) (voice, 0, context, 0.0);
        EXPECT_EQ (voice.position, position);
        EXPECT_EQ (voice.controlCounter, counter);
        EXPECT_EQ (context.voiceLeft[0], 123.0f);
        // With a block length of 0 the end mark is 0 as well, so the snapshot list is empty.
        EXPECT_EQ (context.filterSnapshotIndex[0], 0);
        EXPECT_FALSE (voice.finished);
    }

    TEST_F (MonoSampleKernel, RenderingAllocatesNothing)
    {
        auto sound = makeSample (3000, sineAt);
        sound->filterType = 3;
        start (voice, *sound);
        // The kernel is looked up beforehand, so the allocation check covers the render call
        // alone.
        const auto kernel = findRenderKernel (voice.renderMode);
        EXPECT_NO_ALLOCATION (kernel (voice, 512, context, 0.0));
    }
} // namespace
} // namespace murl
