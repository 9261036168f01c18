/*
 * Runs prepared voices through renderVoices and checks the mix, the voice lists and the fade state
 * it leaves. A test starts voices into the active list, renders a span into the context's delay
 * ring and, where the mix matters, reads the ring back, which moves it on to the next block. A
 * voice that ends, fades out or has no kernel goes from the active list to the free list. The last
 * tests render while another thread edits the sound, and look up the kernel words.
 */
#include "engine/kernels/KernelTestSounds.h"

#include "engine/kernels/liveinput/LiveInputRenderKernels.h"
#include "engine/kernels/sample/MonoSampleKernels.h"
#include "engine/voice/RenderDispatcher.h"
#include "engine/kernels/sample/StereoSampleKernels.h"
#include "engine/kernels/synth/SynthRenderKernels.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace murl
{
namespace
{
    using namespace kernel_test;

    struct RenderDispatcher : ::testing::Test
    {
        RenderDispatcher()
        {
            context.prepare (4096, 512, 0);
            for (auto& v : voices)
                v = std::make_unique<PreparedVoice>();
            // Both lists have room for more than the three voices, so moving a voice between them
            // cannot grow a list inside the allocation check.
            active.reserve (8);
            freeList.reserve (8);
        }

        /** Starts voice k on `sound` and puts it in the active list. */
        GeneratorVoice& startVoice (int k, TriggerSound& sound)
        {
            start (*voices[(size_t) k], sound);
            active.push_back (voices[(size_t) k].get());
            return *voices[(size_t) k];
        }

        void render (int offset, int n) { renderVoices (active, freeList, offset, n, 0.0, context); }

        // Consumes n samples: the read clears what it returns and advances the ring, so a second
        // call gives the next block, not the same one. The right channel is read only because the
        // call fills both.
        std::vector<float> readLeft (int n)
        {
            std::vector<float> left ((size_t) n), right ((size_t) n);
            context.readDelayedStereo (left.data(), right.data(), n);
            return left;
        }

        VoiceRenderContext context;
        std::unique_ptr<PreparedVoice> voices[3];
        std::vector<GeneratorVoice*> active, freeList;
    };

    TriggerSample::Ptr constantSample (int length = 20000) { return makeSample (length, [] (int) { return 1.0f; }); }

    TEST_F (RenderDispatcher, EmptyListChangesNothing)
    {
        render (0, 64);
        EXPECT_TRUE (active.empty());
        EXPECT_TRUE (freeList.empty());
        EXPECT_EQ (context.delayReadPosition, 0);
    }

    // A sample is scaled before the gain is multiplied by the factor, so the last sample of a span
    // shows the gain one step earlier. After 1024 steps the gain is 0.99306247^1024, about 0.0008
    // and still above the floor. After 2048 it would be about 6e-7, so the second voice is retired
    // on the way.
    TEST_F (RenderDispatcher, KillFadeRetiresAVoiceWhenItFallsBelowTheFloor)
    {
        auto sound = constantSample();
        auto& fading = startVoice (0, *sound);
        EXPECT_NEAR (fading.killFadeFactor, 0.99306247, 1e-8);

        fading.killFadeGain = 1.0;
        render (0, 1024);
        ASSERT_EQ (active.size(), 1u);
        EXPECT_NEAR (fading.killFadeGain, 0.0008, 0.00002);
        EXPECT_NEAR (context.voiceLeft[1023], (float) (fading.killFadeGain / fading.killFadeFactor), 1e-7f);

        auto& other = startVoice (1, *sound);
        other.killFadeGain = 1.0;
        active.erase (active.begin()); // render the second voice alone
        render (0, 2048);
        EXPECT_TRUE (active.empty());
        // Only the retired voice is here: the first one was erased from the active list by hand
        // and never went through retirement.
        ASSERT_EQ (freeList.size(), 1u);
        EXPECT_EQ (freeList[0], &other);
        EXPECT_EQ (other.sound, nullptr);
        EXPECT_EQ (other.sample, nullptr);
        EXPECT_EQ (other.killFadeGain, 0.0);
        EXPECT_TRUE (other.finished);
    }

    // The removal flag sets the gain to 1 without touching the span in progress, and the fade is
    // applied from the next one. Its first sample still has gain 1 and its second the factor, so
    // the fade joins the unfaded span without a jump.
    TEST_F (RenderDispatcher, RemovedSoundFadesFromTheNextSpan)
    {
        auto sound = constantSample();
        auto& voice = startVoice (0, *sound);
        sound->removedFromPool = true;

        render (0, 64);
        EXPECT_EQ (context.voiceLeft[63], 1.0f); // this span is heard unfaded
        EXPECT_EQ (voice.killFadeGain, 1.0);

        render (64, 64);
        EXPECT_EQ (context.voiceLeft[0], 1.0f);
        EXPECT_EQ (context.voiceLeft[1], (float) voice.killFadeFactor);
        EXPECT_LT (voice.killFadeGain, 1.0);
    }

    TEST_F (RenderDispatcher, RemovedSoundKeepsPlayingWhenItsVoicesMayRingOut)
    {
        auto sound = constantSample();
        auto& voice = startVoice (0, *sound);
        sound->removedFromPool = true;
        sound->stopVoicesOnRemoval = false;

        render (0, 64);
        render (64, 64);
        EXPECT_EQ (voice.killFadeGain, 0.0);
        EXPECT_EQ (context.voiceLeft[63], 1.0f);
    }

    // The last voice fills the gap, so the order third, second is expected, not second, third. The
    // moved voice must still get its turn in this call: passing over slot 0 after the swap would
    // leave it at position 0 and drop 32 samples from the mix.
    TEST_F (RenderDispatcher, FinishedVoiceIsReplacedByTheLastAndRenderedInTheSameCall)
    {
        auto sound = constantSample();
        auto& first = startVoice (0, *sound);
        auto& second = startVoice (1, *sound);
        auto& third = startVoice (2, *sound);
        first.renderMode = 0x2101; // no kernel: silence and finished

        render (0, 32);

        ASSERT_EQ (active.size(), 2u);
        EXPECT_EQ (active[0], &third);
        EXPECT_EQ (active[1], &second);
        ASSERT_EQ (freeList.size(), 1u);
        EXPECT_EQ (freeList[0], &first);
        // Each voice rendered exactly once.
        EXPECT_EQ (second.position, 32.0);
        EXPECT_EQ (third.position, 32.0);
        EXPECT_EQ (first.position, 0.0);
        // The two playing voices are mixed, the retired one adds silence.
        EXPECT_EQ (readLeft (32)[5], 2.0f);
    }

    // The first render lands at ring index 100, which is index 100 - 64 = 36 of the second block.
    // The second render follows behind it, so index 63 holds 1 and not the 2 that overlapping
    // spans would give.
    TEST_F (RenderDispatcher, StartDelayPlacesTheVoiceLater)
    {
        auto sound = constantSample();
        auto& voice = startVoice (0, *sound);
        voice.startDelay = 100;

        render (0, 64);
        const auto firstBlock = readLeft (64);
        render (0, 64);
        const auto secondBlock = readLeft (64);

        for (const auto v : firstBlock)
            EXPECT_EQ (v, 0.0f);
        EXPECT_EQ (secondBlock[35], 0.0f);
        EXPECT_EQ (secondBlock[36], 1.0f);
        EXPECT_EQ (secondBlock[63], 1.0f);
    }

    TEST_F (RenderDispatcher, SampleEndingMidSpanIsMixedAndRetired)
    {
        auto sound = constantSample (40);
        startVoice (0, *sound);

        render (0, 64);
        const auto left = readLeft (64);
        EXPECT_EQ (left[39], 1.0f);
        EXPECT_EQ (left[40], 0.0f);
        EXPECT_EQ (left[63], 0.0f);
        EXPECT_TRUE (active.empty());
        EXPECT_EQ (freeList.size(), 1u);
    }

    TEST_F (RenderDispatcher, RetiringLeavesTheSoundToItsOtherHolders)
    {
        auto sound = constantSample (10);
        startVoice (0, *sound);
        const auto before = sound->getReferenceCount();
        render (0, 64);
        EXPECT_EQ (sound->getReferenceCount(), before - 1);
    }

    // One call takes three paths: the first voice plays on, having used 2048 of its 3000 samples,
    // the second fades below the floor and the third has a mode without a kernel. Hence one voice
    // stays active and two become free.
    TEST_F (RenderDispatcher, RenderingAndRetiringAllocateNothing)
    {
        auto sound = constantSample (3000);
        sound->filterType = 1;
        startVoice (0, *sound);
        startVoice (1, *sound).killFadeGain = 1.0;
        startVoice (2, *sound).renderMode = 0;

        EXPECT_NO_ALLOCATION (render (0, 2048));
        EXPECT_EQ (active.size(), 1u);
        EXPECT_EQ (freeList.size(), 2u);
    }
} // namespace
} // namespace murl

namespace murl
{
namespace
{
    using namespace kernel_test;

    TEST (RenderDispatcherThreads, SoundEditsWhileVoicesRender)
    {
        // The message thread edits the sound (pan, filter, range, fades, its
        // removal) while the audio thread renders its voices.
        auto sound = makeSample (20000, [] (int i) { return std::sin (0.02f * (float) i); });
        sound->filterType = 1;
        VoiceRenderContext context;
        context.prepare (256, 0, 0);
        PreparedVoice voices[4];
        std::vector<GeneratorVoice*> active, freeList;
        active.reserve (4);
        freeList.reserve (4);
        for (auto& v : voices)
        {
            start (v, *sound);
            active.push_back (&v);
        }

        std::atomic<bool> done { false };
        std::thread editor ([&]
        {
            for (int k = 0; ! done.load(); ++k)
            {
                // The edits stay in range whatever k is: pan from -1 to 1, cutoff from 200 to 5100
                // Hz, range start from 0 to 99 and range end from 19701 to 20000.
                sound->pan = (float) (k % 21 - 10) * 0.1f;
                sound->filterFrequency = 200.0 + (double) (k % 50) * 100.0;
                sound->setActiveRange ({ k % 100, 20000 - k % 300 });
                sound->setFadeOut ((float) (k % 7) * 0.001f);
                std::this_thread::yield();
            }
            sound->removedFromPool = true;
        });

        for (int block = 0; block < 400 && ! active.empty(); ++block)
        {
            if (block == 300)
                done = true;
            renderVoices (active, freeList, 0, 256, 0.0, context);
            std::vector<float> left (256), right (256);
            context.readDelayedStereo (left.data(), right.data(), 256);
            for (const auto v : left)
                ASSERT_TRUE (std::isfinite (v));
        }
        // The loop can also end because no voice is left, before block 300 has set the flag.
        // Without this line join would then wait forever.
        done = true;
        editor.join();

        // Played to the removal fade or the sample's end, never lost a voice.
        EXPECT_EQ (active.size() + freeList.size(), 4u);
    }
} // namespace
} // namespace murl

TEST (RenderDispatcherWords, EveryWordOfEveryFamilyReachesItsKernel)
{
    int words = 0;
    for (const auto family : { murl::monoSampleRenderKernels(), murl::stereoSampleRenderKernels(), murl::synthRenderKernels(),
                               murl::liveInputRenderKernels() })
        for (const auto& entry : family)
        {
            EXPECT_EQ (murl::findRenderKernel (entry.word), entry.kernel) << std::hex << "word 0x" << entry.word;
            ++words;
        }
    // Pins the total of 130, because a family that came back empty would pass the loop above
    // unnoticed.
    EXPECT_EQ (words, 36 + 36 + 42 + 16);
    EXPECT_EQ (murl::findRenderKernel (0x7fff0000), nullptr);
}
