#include "engine/kernels/SynthKernelTestVoice.h"

#include "engine/kernels/liveinput/LiveInputKernelFrame.h"
#include "engine/kernels/liveinput/LiveInputRenderKernels.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace murl
{
namespace
{
    using drumvex3::test::makeEnvelope;
    using drumvex3::test::makeRule;
    using Voice = drumvex3::test::SynthKernelTestVoice;
    using Kernel = void (*) (Voice&, int, VoiceRenderContext&, double) noexcept;

    template <size_t... k>
    constexpr auto makeKernels (std::index_sequence<k...>)
    {
        return std::array<Kernel, sizeof...(k)> { &renderLiveInputVoice<liveInputRenderWords[k], Voice>... };
    }
    constexpr auto kernels = makeKernels (std::make_index_sequence<std::size (liveInputRenderWords)>());

    // 1024 Hz keeps the stream times exact in binary.
    constexpr double streamRate = 1024.0, streamPeriod = 1.0 / streamRate;
    constexpr int ringSamples = 8192;

    /** A context whose ring 0 holds ringSamples samples of input x[k] = k / 64
        (a straight line, which the interpolation reproduces) and ring 1 the
        same line at -2 times its level, written up to stream time
        ringSamples / streamRate. */
    struct LiveInputKernelTest : ::testing::Test
    {
        LiveInputKernelTest()
        {
            context.prepare (1024, 0, ringSamples);
            for (const auto channel : { 0, 1 })
            {
                auto& ring = context.liveInput[channel];
                for (int k = 0; k < ringSamples; ++k)
                    ring.data[(size_t) k] = (channel == 0 ? 1.0f : -2.0f) * input (k);
                ring.writePosition = 0;
                ring.filled = ringSamples;
            }
            context.liveInputEndTime = ringSamples * streamPeriod;
            context.liveInputLatency = 1;
        }

        static float input (double k) { return (float) (k / 64.0); }

        /** A live-input note at stream time `eventTime` whose volume envelope holds level 1. */
        void startNote (Voice& voice, double eventTime, float pitch, std::vector<ModulationRule> rules = {},
                        int filterType = 0)
        {
            voice.makeRoom (8, rules);
            const auto vol = makeEnvelope ({ { 0.0, 1.0 }, { 10000.0, 1.0 } }); // level 1 for 10 s
            const auto mod = makeEnvelope ({ { 0.0, 0.0 }, { 20.0, 1.0 } });
            const auto filter = makeEnvelope ({ { 0.0, 0.0 }, { 30.0, 1.0 } });
            voice.startNote (vol, mod, filter, rules);
            voice.sampleRate = streamRate;
            voice.inverseSampleRate = streamPeriod;
            voice.baseRate = pitch;
            voice.eventTime = eventTime;
            voice.position = 0.0;
            voice.inputEndTime = 0.0;
            voice.setUpFilter (filterType);
            voice.controlCounter = 1;
            voice.finished = false;
        }

        /** The left output of `total` samples rendered in blocks of `sizes`
            (repeated); the right output goes to `rightOut` when given. */
        std::vector<float> render (Voice& voice, size_t kernel, double streamTime, int total, std::initializer_list<int> sizes,
                                   std::vector<float>* rightOut = nullptr)
        {
            std::vector<float> out;
            auto size = sizes.begin();
            for (int done = 0; done < total;)
            {
                const auto n = std::min (*size, total - done);
                kernels[kernel](voice, n, context, streamTime + done * streamPeriod);
                out.insert (out.end(), context.voiceLeft.data(), context.voiceLeft.data() + n);
                if (rightOut != nullptr)
                    rightOut->insert (rightOut->end(), context.voiceRight.data(), context.voiceRight.data() + n);
                done += n;
                if (++size == sizes.end())
                    size = sizes.begin();
            }
            return out;
        }

        VoiceRenderContext context;
    };

    TEST_F (LiveInputKernelTest, ReplaysTheInputTwoMillisecondsBehindTheVoicesTimeLine)
    {
        Voice voice;
        const double start = 1.0;
        startNote (voice, start, 1.0f);
        const auto out = render (voice, 0, start, 200, { 200 });
        for (int i = 0; i < 200; ++i)
        {
            // One sample of latency moves the ring place back by one.
            const auto readSample = (start + i * streamPeriod - 0.002) * streamRate - 1.0;
            ASSERT_NEAR (out[(size_t) i], input (readSample), 1.0e-4) << i;
        }
        EXPECT_EQ (voice.position, 200.0);
        // Centre pan: the same signal on both outputs.
        EXPECT_TRUE (std::equal (context.voiceLeft.data(), context.voiceLeft.data() + 200, context.voiceRight.data()));
    }

    TEST_F (LiveInputKernelTest, AtDoublePitchTheLagIsUsedUpAndTheReadSticksToTheNewestInput)
    {
        Voice voice;
        const double start = 1.0;
        startNote (voice, start, 2.0f);
        const auto out = render (voice, 0, start, 100, { 100 });
        // With latency the newest readable input is the current time: reached
        // after about 2 ms (2.048 samples at 1024 Hz).
        for (int i = 3; i < 100; ++i)
            ASSERT_EQ (out[(size_t) i], input (start * streamRate + i - 1)) << i;
        EXPECT_LT (out[0], input (start * streamRate - 1));
    }

    TEST_F (LiveInputKernelTest, AtHalfPitchTheReplayFallsBehindByAtMostTwoSeconds)
    {
        Voice voice;
        const double start = 0.5;
        startNote (voice, start, 0.5f);
        const auto out = render (voice, 0, start, 5632, { 1024 });

        for (const auto i : { 0, 1000, 3000 })
        {
            const auto readSample = (start + 0.5 * i * streamPeriod - 0.002) * streamRate - 1.0;
            EXPECT_NEAR (out[(size_t) i], input (readSample), 1.0e-4) << i;
        }
        // From about 4 s after the start on, 2 s late in real time.
        for (const auto i : { 4200, 5000, 5631 })
            EXPECT_EQ (out[(size_t) i], input ((start + i * streamPeriod - 2.0) * streamRate - 1.0)) << i;
    }

    TEST_F (LiveInputKernelTest, AnEmptyCallWritesNothingAndStillEndsAFinishedVoice)
    {
        Voice voice;
        startNote (voice, 1.0, 1.0f);
        voice.volEnv.startNote (makeEnvelope ({ { 0.0, 0.5 } }), streamRate, false, false, 0.0); // one stage: finished
        context.voiceLeft[0] = 42.0f;
        kernels[0](voice, 0, context, 1.0);
        EXPECT_EQ (context.voiceLeft[0], 42.0f);
        EXPECT_EQ (voice.position, 0.0);
        EXPECT_TRUE (voice.finished);
    }

    TEST_F (LiveInputKernelTest, WithoutLatencyTheNewestInputIsTwoSamplesBack)
    {
        context.liveInputLatency = 0;
        Voice voice;
        const double start = 1.0;
        startNote (voice, start, 4.0f);
        const auto out = render (voice, 0, start, 50, { 50 });
        for (int i = 5; i < 50; ++i)
            ASSERT_EQ (out[(size_t) i], input (start * streamRate + i - 2)) << i;
    }

    TEST_F (LiveInputKernelTest, TheStartDelayAndTheLatencyShiftTheRingPlace)
    {
        // The ring's newest sample lies `latency` samples behind the stream
        // time; a start delay moves the read forward by as many samples.
        Voice voice;
        const double start = 1.0;
        context.liveInputLatency = 8;
        startNote (voice, start, 1.0f);
        voice.startDelay = 3;
        const auto out = render (voice, 0, start, 50, { 50 });
        for (int i = 0; i < 50; ++i)
        {
            const auto readSample = (start + i * streamPeriod - 0.002) * streamRate + 3 - 8;
            ASSERT_NEAR (out[(size_t) i], input (readSample), 1.0e-4) << i;
        }
    }

    TEST_F (LiveInputKernelTest, ACutFadesToMinusSixtyDecibelsAndTheVoicePlaysOn)
    {
        Voice voice;
        const double start = 1.0;
        startNote (voice, start, 1.0f);
        voice.inputEndTime = start + 100 * streamPeriod;
        const auto out = render (voice, 0, start, 200, { 64 });

        for (int i = 0; i < 200; ++i)
        {
            const auto readTime = start + i * streamPeriod - 0.002;
            const auto level = input (readTime * streamRate - 1.0);
            if (readTime <= voice.inputEndTime - 0.002)
                ASSERT_NEAR (out[(size_t) i], level, 1.0e-4) << i;
            else if (readTime >= voice.inputEndTime)
                ASSERT_NEAR (out[(size_t) i], level * 0.001f, 1.0e-6) << i;
            else
            {
                EXPECT_LT (out[(size_t) i], level) << i;
                EXPECT_GT (out[(size_t) i], level * 0.001f) << i;
            }
        }
        EXPECT_FALSE (voice.finished);
    }

    TEST_F (LiveInputKernelTest, ReadsSilenceBeyondTheWriteHeadAndInUnwrittenEntries)
    {
        // A note whose time line lies after the rings' newest input: the read is
        // held at the newest allowed input time, which lies past the head.
        Voice voice;
        context.liveInput[0].filled = 100; // only the first 100 entries written since the last reset
        startNote (voice, 2.0, 1.0f);
        const auto out = render (voice, 0, 2.0, 64, { 64 });
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (out[(size_t) i], 0.0f) << i;

        startNote (voice, 0.05, 1.0f); // around entry 51: real input
        const auto real = render (voice, 0, 0.05, 8, { 8 });
        EXPECT_NEAR (real[0], input (0.048 * streamRate - 1.0), 1.0e-4);
    }

    TEST_F (LiveInputKernelTest, OneBlockEqualsManyBlocksForEveryWord)
    {
        // Pitch moved by the modulation envelope, pan by the filter envelope;
        // the note filter's controls stay as note start set them.
        const std::vector<ModulationRule> rules = { makeRule (2, 2, -12.0f, 7.0f), makeRule (3, 9, -50.0f, 50.0f) };
        for (size_t k = 0; k < kernels.size(); ++k)
        {
            const auto word = liveInputRenderWords[k];
            const auto filterType = (word & RenderMode::noteFilter) ? 1 : 0;
            Voice whole, split, splitAhead;
            startNote (whole, 1.0, 1.0f, rules, filterType);
            startNote (split, 1.0, 1.0f, rules, filterType);
            startNote (splitAhead, 1.0, 1.0f, rules, filterType);
            splitAhead.envelopesStepAhead = true; // nothing here feeds an envelope stage

            std::vector<float> rightInOne, rightInBlocks, rightInBlocksAhead;
            const auto inOne = render (whole, k, 1.0, 1000, { 1000 }, &rightInOne);
            const auto inBlocks = render (split, k, 1.0, 1000, { 1, 20, 64, 7, 33 }, &rightInBlocks);
            const auto inBlocksAhead = render (splitAhead, k, 1.0, 1000, { 1, 20, 64, 7, 33 }, &rightInBlocksAhead);
            EXPECT_EQ (inOne, inBlocks) << std::hex << word;
            EXPECT_EQ (rightInOne, rightInBlocks) << std::hex << word;
            EXPECT_EQ (whole.position, split.position) << std::hex << word;
            EXPECT_EQ (inBlocksAhead, inBlocks) << std::hex << word << ", stepped ahead";
            EXPECT_EQ (rightInBlocksAhead, rightInBlocks) << std::hex << word << ", stepped ahead";
            EXPECT_EQ (splitAhead.position, split.position) << std::hex << word << ", stepped ahead";
        }
    }

    TEST_F (LiveInputKernelTest, TwoInputChannelsReplayEachRingThroughTheBalance)
    {
        // The same note once on one input channel (ring 0, panned) and once on
        // two (ring 1 holds -2 times ring 0), both at pan 0.
        const auto index = [] (std::int32_t word) {
            return (size_t) (std::find (std::begin (liveInputRenderWords), std::end (liveInputRenderWords), word)
                             - std::begin (liveInputRenderWords));
        };
        Voice mono, stereo;
        startNote (mono, 1.0, 1.0f);
        startNote (stereo, 1.0, 1.0f);
        std::vector<float> monoRight, stereoRight;
        const auto monoLeft = render (mono, index (0x40000), 1.0, 300, { 64 }, &monoRight);
        const auto stereoLeft = render (stereo, index (0x40004), 1.0, 300, { 64 }, &stereoRight);

        const auto gains = PanGains::forPan (0.0f);
        float largest = 0.0f;
        for (size_t i = 0; i < monoLeft.size(); ++i)
        {
            const auto x = monoLeft[i] / gains.left; // the input before the mono pan
            largest = std::max (largest, std::abs (x));
            EXPECT_NEAR (stereoLeft[i], x * gains.matrix[0] - 2.0f * x * gains.matrix[1], 1.0e-5f) << i;
            EXPECT_NEAR (stereoRight[i], x * gains.matrix[2] - 2.0f * x * gains.matrix[3], 1.0e-5f) << i;
        }
        EXPECT_GT (largest, 0.5f); // real input was replayed
    }

    TEST_F (LiveInputKernelTest, RendersWithoutAllocating)
    {
        const std::vector<ModulationRule> rules = { makeRule (2, 2, -12.0f, 7.0f), makeRule (3, 3, -2.0f, 2.0f) };
        for (size_t k = 0; k < kernels.size(); ++k)
            for (const auto ahead : { false, true })
            {
                Voice voice;
                startNote (voice, 1.0, 1.0f, rules, (liveInputRenderWords[k] & RenderMode::noteFilter) ? 1 : 0);
                voice.inputEndTime = 1.2;
                voice.envelopesStepAhead = ahead;
                EXPECT_NO_ALLOCATION ({
                    for (int block = 0; block < 6; ++block)
                        kernels[k](voice, 100, context, 1.0 + block * 100 * streamPeriod);
                });
            }
    }
} // namespace
} // namespace murl
