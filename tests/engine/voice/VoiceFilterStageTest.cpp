/*
 * Checks how the filter stage samples per-sample controls every 32 samples and splits a call into
 * filter runs where the settings change. A call makes a stage, offers it the controls of each
 * sample in order through snapshot, then lets run filter the workspace in place. The snapshots lie
 * in the context, while the counter belongs to the caller and carries the 32-sample spacing from
 * one call to the next. A recording filter shows the runs, real filters show the sound, and the
 * last test covers the limits.
 */
#include "engine/voice/VoiceFilterStage.h"

#include "support/AllocationCounter.h"
#include "dsp/FastMath.h"
#include "dsp/filters/SoundFilterFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace murl
{
namespace
{
    /** Records every process call: where the view starts in the workspace
        channel, its length and the parameters the filter holds then. */
    class RecordingFilter : public Filter
    {
    public:
        // The pointers are kept only to compare addresses with the workspace, which shows where a
        // run began. The settings are copies, since the stage overwrites the filter's fields
        // before later runs.
        struct Run
        {
            const float *start, *secondStart;
            int channels, length;
            double frequency, gainDb, bandwidth, q;
            bool dirty;
        };

        using Filter::process;
        void process (juce::AudioBuffer<float>& buffer) noexcept override
        {
            const auto* second = buffer.getNumChannels() > 1 ? buffer.getReadPointer (1) : nullptr;
            runs.push_back ({ buffer.getReadPointer (0), second, buffer.getNumChannels(), buffer.getNumSamples(),
                              frequency, gainDb, bandwidth, q, dirty });
            // Clearing the flag after recording it makes each run show whether the stage changed
            // the settings since the run before. Left set, it would mark the later runs as changed
            // too.
            dirty = false;
        }
        void setNumChannels (int) noexcept override {}
        void getMagnitudeResponse (std::span<float>) noexcept override {}

        std::vector<Run> runs;
    };

    struct FilterStageTest : ::testing::Test
    {
        FilterStageTest()
        {
            context.prepare (256, 0, 0);
            filter.runs.reserve (16);
        }

        /** A call of n samples starting at `counter`, with controls that
            follow `controls (i)`, filtering `numChannels` channels. */
        template <typename Controls>
        void renderCall (std::int32_t& counter, int n, Controls&& controls, int numChannels = 1)
        {
            // A new stage for each call starts with no snapshots, while `counter` is a reference
            // and keeps its value between calls.
            VoiceFilterStage stage (context, sound);
            for (int i = 0; i < n; ++i)
            {
                const auto [cutoff, gain, bandwidth] = controls (i);
                // Offered for each sample, because snapshot both advances the counter and decides
                // whether this index is stored.
                stage.snapshot (counter, i, cutoff, gain, bandwidth);
            }
            stage.run (filter, n, numChannels);
            // Copied out because the stage, and its count with it, ends with this call.
            numSnapshots = stage.getNumSnapshots();
        }

        const float* at (int i) const { return context.voiceLeft.data() + i; }
        const float* rightAt (int i) const { return context.voiceRight.data() + i; }

        VoiceRenderContext context;
        VoiceFilterStage::SoundSettings sound { 1000.0, 3.0, 1.0 };
        RecordingFilter filter;
        int numSnapshots = 0;
    };

    // Offsets from the sound's settings: cutoff in octaves, gain and bandwidth as amounts added.
    // All zeros therefore mean 1000 Hz, 3 dB and 1.0 in the fixture.
    struct Controls
    {
        float cutoff, gain, bandwidth;
    };

    // The counter counts up and a snapshot is due when it reaches 32, so a start of 16 gives
    // indices 16 and 48 and ends at 16 again. New settings are written before the samples leading
    // up to their snapshot: the run from 0 to 16 already uses the value taken at 16. Samples after
    // the last snapshot keep its settings, so the third run has nothing to update.
    TEST_F (FilterStageTest, ChangedSnapshotsSplitTheCallIntoRuns)
    {
        std::int32_t counter = 16;
        renderCall (counter, 64, [] (int i) { return Controls { 0.01f * (float) i, 0.0f, 0.0f }; });

        EXPECT_EQ (counter, 16);
        ASSERT_EQ (numSnapshots, 2);
        EXPECT_EQ (context.filterSnapshotIndex[0], 16);
        EXPECT_EQ (context.filterSnapshotIndex[1], 48);
        // The entry after the last snapshot holds the call length and closes the final run.
        EXPECT_EQ (context.filterSnapshotIndex[2], 64);

        // Computed in float and with the same fastExp2 before widening, because the frequencies
        // are compared for exact equality.
        const auto hzAt16 = (double) (fastExp2 (0.16f) * 1000.0f);
        const auto hzAt48 = (double) (fastExp2 (0.48f) * 1000.0f);

        ASSERT_EQ (filter.runs.size(), 3u);
        const struct
        {
            int start, length;
            double frequency;
        } expected[] = { { 0, 16, hzAt16 }, { 16, 32, hzAt48 }, { 48, 16, hzAt48 } };

        for (size_t k = 0; k < 3; ++k)
        {
            const auto& run = filter.runs[k];
            EXPECT_EQ (run.start, at (expected[k].start)) << "run " << k;
            EXPECT_EQ (run.channels, 1);
            EXPECT_EQ (run.length, expected[k].length) << "run " << k;
            EXPECT_EQ (run.frequency, expected[k].frequency) << "run " << k;
            EXPECT_EQ (run.gainDb, 3.0);
            EXPECT_EQ (run.bandwidth, 1.0);
            EXPECT_EQ (run.q, 0.71);
        }
        EXPECT_TRUE (filter.runs[0].dirty);
        EXPECT_TRUE (filter.runs[1].dirty);
        EXPECT_FALSE (filter.runs[2].dirty);
    }

    // Snapshots are still taken at 16 and 48, but values equal to the filter's own do not split
    // the call. The samples collect into a single run of 64.
    TEST_F (FilterStageTest, UnchangedSnapshotsLeaveOneRun)
    {
        filter.frequency = 1000.0;
        filter.gainDb = 3.0;
        filter.bandwidth = 1.0;

        std::int32_t counter = 16;
        renderCall (counter, 64, [] (int) { return Controls { 0.0f, 0.0f, 0.0f }; });

        EXPECT_EQ (numSnapshots, 2);
        ASSERT_EQ (filter.runs.size(), 1u);
        EXPECT_EQ (filter.runs[0].start, at (0));
        EXPECT_EQ (filter.runs[0].length, 64);
        EXPECT_FALSE (filter.runs[0].dirty);
    }

    // Near 1000 a float step is about 0.00006, so 1000.00001 rounds to 1000. Comparing in double
    // would see a change at index 0, add an empty run and overwrite the frequency, which the last
    // check rules out.
    TEST_F (FilterStageTest, EqualInSinglePrecisionCausesNoUpdate)
    {
        // The filter holds doubles that round to the snapshot's floats.
        filter.frequency = 1000.00001;
        filter.gainDb = 3.0000000001;
        filter.bandwidth = 0.99999999;

        std::int32_t counter = 0;
        renderCall (counter, 10, [] (int) { return Controls { 0.0f, 0.0f, 0.0f }; });

        ASSERT_EQ (filter.runs.size(), 1u);
        EXPECT_EQ (filter.runs[0].length, 10);
        EXPECT_EQ (filter.frequency, 1000.00001);
    }

    // A counter of 0 makes the first sample a snapshot. No samples lead up to it, so the new
    // settings arrive with a run of length 0, and one octave above 1000 gives 2000 Hz. The filter
    // must therefore accept an empty buffer.
    TEST_F (FilterStageTest, ChangedSnapshotAtIndexZeroPassesAnEmptyRun)
    {
        std::int32_t counter = 0;
        renderCall (counter, 20, [] (int) { return Controls { 1.0f, 0.0f, 0.0f }; });

        EXPECT_EQ (counter, 20);
        ASSERT_EQ (filter.runs.size(), 2u);
        EXPECT_EQ (filter.runs[0].length, 0);
        EXPECT_EQ (filter.runs[0].frequency, 2000.0);
        EXPECT_EQ (filter.runs[1].start, at (0));
        EXPECT_EQ (filter.runs[1].length, 20);
    }

    TEST_F (FilterStageTest, EmptyCallTakesNoSnapshotAndHandsOneEmptyRun)
    {
        std::int32_t counter = 0;
        // A leftover value, to show that even an empty call writes the closing entry, here the
        // length 0.
        context.filterSnapshotIndex[0] = 99;
        renderCall (counter, 0, [] (int) { return Controls { 5.0f, 0.0f, 0.0f }; });

        EXPECT_EQ (counter, 0);
        EXPECT_EQ (numSnapshots, 0);
        EXPECT_EQ (context.filterSnapshotIndex[0], 0);
        ASSERT_EQ (filter.runs.size(), 1u);
        EXPECT_EQ (filter.runs[0].length, 0);
    }

    // Starting at 1, the counter reaches 32 at index 31, then at 63 and 95. The 100 samples leave
    // it at (1 + 100) % 32 = 5, so the next call has its first snapshot at 32 - 5 = 27. Restarting
    // the count for each call would give 31 again.
    TEST_F (FilterStageTest, SnapshotsStayThirtyTwoApartAcrossCalls)
    {
        std::int32_t counter = 1; // as note start leaves it
        std::vector<int> indices;

        for (const auto length : { 100, 100 })
        {
            renderCall (counter, length, [] (int) { return Controls { 0.0f, 0.0f, 0.0f }; });
            for (int k = 0; k < numSnapshots; ++k)
                indices.push_back (context.filterSnapshotIndex[(size_t) k]);
        }

        EXPECT_EQ (indices, (std::vector<int> { 31, 63, 95, 27, 59, 91 }));
    }

    TEST_F (FilterStageTest, RunAllocatesNothing)
    {
        std::int32_t counter = 0;
        EXPECT_NO_ALLOCATION (renderCall (counter, 200, [] (int i) { return Controls { 0.001f * (float) i, 0.0f, 0.0f }; }));
        // Seven snapshots, at 0, 32 and so on to 192, each bring a change, and the final run makes
        // eight. That fits the 16 places reserved for the recording, so the recorder itself does
        // not allocate either.
        EXPECT_EQ (filter.runs.size(), 8u);
    }

    TEST_F (FilterStageTest, TwoChannelRunsCoverBothWorkspaceChannels)
    {
        // Snapshots at 0, 32, 64 and 96 that all change: an empty run, three
        // of 32 samples and the final one, each over voiceLeft and voiceRight.
        std::int32_t counter = 0;
        renderCall (
            counter, 128, [] (int i) { return Controls { 0.01f * (float) i, 0.0f, 0.0f }; }, 2);

        ASSERT_EQ (numSnapshots, 4);
        ASSERT_EQ (filter.runs.size(), 5u);
        const int starts[] = { 0, 0, 32, 64, 96 };
        const int lengths[] = { 0, 32, 32, 32, 32 };

        for (size_t k = 0; k < 5; ++k)
        {
            const auto& run = filter.runs[k];
            EXPECT_EQ (run.channels, 2) << "run " << k;
            EXPECT_EQ (run.start, at (starts[k])) << "run " << k;
            EXPECT_EQ (run.secondStart, rightAt (starts[k])) << "run " << k;
            EXPECT_EQ (run.length, lengths[k]) << "run " << k;
        }
        // The final run keeps the parameters written at 96.
        EXPECT_EQ (filter.runs[4].frequency, (double) (fastExp2 (0.96f) * 1000.0f));
        EXPECT_FALSE (filter.runs[4].dirty);
    }

    // Blocks shorter than 32 can pass without a snapshot. With blocks of 20 the counter starts
    // them at 1, 21, 9 and 29, which puts the next snapshot at 31, 11, 23 and 3; 31 and 23 lie
    // beyond the block. Blocks of 64 are a multiple of 32, so their indices repeat.
    TEST_F (FilterStageTest, SnapshotGridOfBlocksOfTwentyAndSixtyFour)
    {
        struct Case
        {
            int blockLength, numBlocks;
            std::vector<std::vector<int>> indices;
        };
        const Case cases[] = { { 20, 4, { {}, { 11 }, {}, { 3 } } }, { 64, 3, { { 31, 63 }, { 31, 63 }, { 31, 63 } } } };

        for (const auto& c : cases)
        {
            std::int32_t counter = 1; // as note start leaves it
            for (int b = 0; b < c.numBlocks; ++b)
            {
                renderCall (counter, c.blockLength, [] (int) { return Controls { 0.0f, 0.0f, 0.0f }; }, 2);
                std::vector<int> indices;
                for (int k = 0; k < numSnapshots; ++k)
                    indices.push_back (context.filterSnapshotIndex[(size_t) k]);
                EXPECT_EQ (indices, c.indices[(size_t) b]) << "blocks of " << c.blockLength << ", block " << b;
            }
        }
    }

    // A change in one value writes all of them. The bandwidth becomes 1.0 + 0.25 = 1.25, frequency
    // and gain are written with the values they had, and q goes from 0.5 to the stage's 0.71.
    TEST_F (FilterStageTest, OnlyABandwidthChangeRewritesAllFourSettings)
    {
        filter.frequency = 1000.0;
        filter.gainDb = 3.0;
        filter.bandwidth = 1.0;
        filter.q = 0.5;

        std::int32_t counter = 0;
        renderCall (
            counter, 8, [] (int) { return Controls { 0.0f, 0.0f, 0.25f }; }, 2);

        ASSERT_EQ (filter.runs.size(), 2u);
        EXPECT_TRUE (filter.runs[0].dirty);
        EXPECT_EQ (filter.runs[0].bandwidth, 1.25);
        EXPECT_EQ (filter.runs[0].frequency, 1000.0);
        EXPECT_EQ (filter.runs[0].gainDb, 3.0);
        EXPECT_EQ (filter.runs[0].q, 0.71);
    }

    /** A real per-note filter of each kind run by the stage over both
        workspace channels while its controls move every 32 samples. */
    TEST (FilterStageTwoChannels, BothChannelsShareCoefficientsAndKeepTheirOwnState)
    {
        // With the counter at 1, 160 samples give snapshots at 31, 63, 95, 127 and 159. At the
        // last one the cutoff is 3.18 octaves up, about 7250 Hz, which is still inside the limits.
        constexpr int n = 160;
        VoiceRenderContext context;
        context.prepare (n, 0, 0);
        const VoiceFilterStage::SoundSettings sound { 800.0, 6.0, 1.0 };

        const auto signal = [] (int i) { return i % 17 == 0 ? 1.0f : 0.1f * std::sin (0.3f * (float) i); };
        const auto controls = [] (int i) { return Controls { 0.02f * (float) i, 0.05f * (float) i, 0.01f * (float) i }; };

        // Renders one call of n samples with `leftIn` / `rightIn` and returns both outputs.
        const auto render = [&] (int type, bool rightHasSignal, int numChannels)
        {
            // A new filter for each render, so no state carries over between the variants. The
            // workspace is shared but filled again below, since run overwrites it with its output.
            auto filter = createSoundFilter (type);
            filter->prepare (44100.0, 2);
            filter->frequency = 800.0;
            filter->gainDb = 6.0;
            filter->bandwidth = 1.0;
            filter->q = 0.71;
            filter->updateCoefficients();
            filter->reset();

            for (int i = 0; i < n; ++i)
            {
                context.voiceLeft[(size_t) i] = signal (i);
                context.voiceRight[(size_t) i] = rightHasSignal ? signal (i) : 0.0f;
            }

            std::int32_t counter = 1;
            VoiceFilterStage stage (context, sound);
            for (int i = 0; i < n; ++i)
            {
                const auto c = controls (i);
                stage.snapshot (counter, i, c.cutoff, c.gain, c.bandwidth);
            }
            stage.run (*filter, n, numChannels);

            return std::pair { std::vector<float> (context.voiceLeft.begin(), context.voiceLeft.begin() + n),
                               std::vector<float> (context.voiceRight.begin(), context.voiceRight.begin() + n) };
        };

        // Equal inputs must give equal channels, and a silent right channel must stay exactly 0,
        // which fails if the left channel's state leaks into it. Filtering one channel must match
        // the left of two, so the channel count does not alter the sound.
        for (int type = 1; type <= 8; ++type)
        {
            const auto [bothLeft, bothRight] = render (type, true, 2);
            const auto [leftOnlyLeft, leftOnlyRight] = render (type, false, 2);
            const auto [monoLeft, untouchedRight] = render (type, false, 1);

            EXPECT_EQ (bothLeft, bothRight) << "type " << type;
            EXPECT_EQ (leftOnlyLeft, bothLeft) << "type " << type;
            EXPECT_EQ (leftOnlyRight, std::vector<float> (n, 0.0f)) << "type " << type;
            EXPECT_EQ (monoLeft, bothLeft) << "type " << type;

            // The comparisons above would also hold for a filter that passes its input through, so
            // the output has to differ from the signal.
            float energy = 0.0f;
            for (int i = 0; i < n; ++i)
                energy += std::abs (bothLeft[(size_t) i] - signal (i));
            EXPECT_GT (energy, 0.01f) << "type " << type << " left the signal unfiltered";
        }
    }

    // Gain and bandwidth are sums held to -40 to 40 and 0.01 to 8. A cutoff is base * 2^octaves
    // held to 1 to 40000 Hz: 6 octaves above 1000 would be 64000 and becomes 40000, while 11 below
    // would be about 0.49 and becomes 1. NaN gives the lower limit in all three, so it does not
    // reach the filter.
    TEST (FilterStageLimits, ClampsControlsAndConvertsCutoffs)
    {
        const auto nan = std::numeric_limits<float>::quiet_NaN();

        EXPECT_EQ (VoiceFilterStage::limitGain (0.0f, 50.0f), 40.0f);
        EXPECT_EQ (VoiceFilterStage::limitGain (0.0f, -50.0f), -40.0f);
        EXPECT_EQ (VoiceFilterStage::limitGain (3.0f, 2.5f), 5.5f);
        EXPECT_EQ (VoiceFilterStage::limitGain (0.0f, nan), -40.0f);

        EXPECT_EQ (VoiceFilterStage::limitBandwidth (0.0f, 0.0f), 0.01f);
        EXPECT_EQ (VoiceFilterStage::limitBandwidth (1.0f, 9.0f), 8.0f);
        EXPECT_EQ (VoiceFilterStage::limitBandwidth (1.0f, 0.5f), 1.5f);
        EXPECT_EQ (VoiceFilterStage::limitBandwidth (nan, 0.0f), 0.01f);

        EXPECT_EQ (VoiceFilterStage::cutoffToHz (0.0f, 1234.5f), 1234.5f);
        EXPECT_EQ (VoiceFilterStage::cutoffToHz (6.0f, 1000.0f), 40000.0f);
        EXPECT_EQ (VoiceFilterStage::cutoffToHz (-11.0f, 1000.0f), 1.0f);
        EXPECT_EQ (VoiceFilterStage::cutoffToHz (nan, 1000.0f), 1.0f);
        EXPECT_NEAR (VoiceFilterStage::cutoffToHz (1.5f, 1000.0f), 2828.4272f, 0.0003f);
        EXPECT_EQ (VoiceFilterStage::cutoffToHz (-1.0f, 1000.0f), 500.0f);
        EXPECT_NEAR (VoiceFilterStage::cutoffToHz (-0.25f, 1000.0f), 840.8961f, 0.0001f);
        EXPECT_EQ (VoiceFilterStage::cutoffToHz (10.0f, 1000.0f), 40000.0f);
        EXPECT_EQ (VoiceFilterStage::cutoffToHz (-10.0f, 1000.0f), 1.0f);
        EXPECT_EQ (VoiceFilterStage::cutoffToHz (0.0f, 40000.0f), 40000.0f);
        EXPECT_EQ (VoiceFilterStage::limitGain (30.0f, 25.0f), 40.0f);
    }
} // namespace
} // namespace murl
