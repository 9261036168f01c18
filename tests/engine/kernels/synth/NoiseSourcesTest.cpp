/*
 * Tests the noise sources and the bookkeeping that high-passes a block of noise in runs. White and
 * brown noise draw from a juce::Random owned by the caller, and brown noise also keeps its walk in
 * a caller's variable, so equal seeds and equal numbers of draws give equal output.
 * NoiseHighpassRuns counts written samples, compares the cutoff at each check and filters pending
 * samples in place when it changes; finish handles the rest. The filter and the control counter
 * outlive a block, the NoiseHighpassRuns object does not.
 */
#include "engine/kernels/synth/NoiseSources.h"

#include "dsp/filters/FastHighpassFilter.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace murl
{
namespace
{
    TEST (WhiteNoise, LiesInTheHalfOpenRangeAroundZeroAndFollowsItsSeed)
    {
        // The twin shares the seed and is drawn once per pass, in step with random; an extra draw
        // on either side would break the equality for the rest of the loop.
        juce::Random random (1234), twin (1234), other (4321);
        float lowest = 1.0f, highest = -1.0f;
        double sum = 0.0;
        int differing = 0;
        const int count = 200000;

        for (int i = 0; i < count; ++i)
        {
            const auto x = whiteNoiseSample (random);
            lowest = std::min (lowest, x);
            highest = std::max (highest, x);
            sum += x;
            ASSERT_EQ (whiteNoiseSample (twin), x);
            differing += whiteNoiseSample (other) != x ? 1 : 0;
        }

        EXPECT_GE (lowest, -0.5f);
        // 0.49999988f is 0.5 minus 2^-23, so this bound leaves out 0.5 itself.
        EXPECT_LE (highest, 0.49999988f);
        EXPECT_LT (lowest, -0.499f);
        EXPECT_GT (highest, 0.499f);
        // A uniform draw of width 1 deviates by about 0.289, which makes the mean of 200000 draws
        // deviate by about 0.00065; the tolerance is more than seven times that.
        EXPECT_NEAR (sum / count, 0.0, 0.005);
        EXPECT_GT (differing, count - 10);
    }

    TEST (BrownNoise, StepsAreReversedAtTheBoundsWithoutAClamp)
    {
        struct Case
        {
            // The cases follow a step of (u - 0.5) / 8: a draw of 0.74 gives +0.03. A step that
            // would pass 0.5 in either direction is taken the other way, so 0.49 goes to 0.46 and
            // not to a clamped 0.5.
            double walk, u, expected;
        };
        const Case cases[] = {
            { 0.0, 0.5, 0.0 },           // the middle draw does not move
            { 0.0, 0.0, -0.0625 },       // largest step down
            { 0.49, 0.74, 0.46 },        // +0.03 would reach 0.52: reversed
            { 0.4375, 1.0, 0.5 },        // landing on +0.5 exactly stays
            { -0.4375, 0.0, -0.5 },      // and on -0.5
            { -0.49, 0.26, -0.46 },      // -0.03 would reach -0.52: reversed
            { 0.5, 0.75, 0.46875 },      // from the bound, +1/32 reversed
        };

        for (const auto& c : cases)
        {
            // stepBrownWalk changes its argument in place, so it gets a copy of the constant case.
            auto walk = c.walk;
            stepBrownWalk (walk, c.u);
            EXPECT_NEAR (walk, c.expected, 1.0e-15) << c.walk << " + draw " << c.u;
        }
    }

    TEST (BrownNoise, StaysBoundedStartsSmallAndFollowsItsSeed)
    {
        juce::Random random (99), twin (99);
        double walk = 0.0, twinWalk = 0.0;

        const auto first = brownNoiseSample (random, walk);
        EXPECT_LT (std::abs (first), 0.0625f);
        // The sample is the walk after the step, narrowed to float; the walk itself keeps double
        // precision.
        EXPECT_EQ ((double) first, (double) (float) walk);
        EXPECT_EQ (brownNoiseSample (twin, twinWalk), first);

        float lowest = 0.0f, highest = 0.0f;
        for (int i = 0; i < 1000000; ++i)
        {
            const auto x = brownNoiseSample (random, walk);
            // The bound is checked on the double walk, because rounding to float could hide a tiny
            // overshoot.
            ASSERT_LE (std::abs (walk), 0.5);
            ASSERT_EQ (brownNoiseSample (twin, twinWalk), x);
            lowest = std::min (lowest, x);
            highest = std::max (highest, x);
        }
        // A long walk visits both ends.
        EXPECT_LT (lowest, -0.4f);
        EXPECT_GT (highest, 0.4f);
    }

    /** Records each process call: where its view starts, its length and the
        cutoff it was given. */
    class RecordingFilter : public Filter
    {
    public:
        struct Run
        {
            // Points into the caller's signal, so subtracting signal.data() gives the offset of
            // the run.
            const float* start;
            int channels, length;
            double frequency, gainDb, q, bandwidth;
            bool dirty;
        };

        using Filter::process;
        void process (juce::AudioBuffer<float>& buffer) noexcept override
        {
            // The settings are stored before dirty is cleared; the other way round every run would
            // look unchanged. The samples themselves are left alone.
            runs.push_back ({ buffer.getReadPointer (0), buffer.getNumChannels(), buffer.getNumSamples(), frequency,
                              gainDb, q, bandwidth, dirty });
            dirty = false;
        }
        void setNumChannels (int) noexcept override {}
        void getMagnitudeResponse (std::span<float>) noexcept override {}

        std::vector<Run> runs;
    };

    /** One kernel call's high-pass bookkeeping over `n` samples whose control
        counter starts at `counter`; `target (i)` is the cutoff at sample i. */
    template <typename Target>
    void runCall (Filter& filter, float* signal, std::int32_t& counter, int n, Target&& target)
    {
        NoiseHighpassRuns runs (filter, signal);
        for (int i = 0; i < n; ++i)
        {
            // Comes before the check so that sample i counts as pending: a change at i = 19
            // filters 20 samples, 0 to 19.
            runs.sampleWritten();
            if (counter == 0)
                runs.check (i, target (i));
            // Advanced after the check and wrapped at 32, so checks are 32 samples apart. The
            // counter is a reference, which lets the next call continue the same grid.
            counter = (counter + 1) & 31;
        }
        // Filters what was written since the last run; without it the tail of the block would stay
        // unfiltered.
        runs.finish (n);
    }

    struct NoiseHighpassRunsTest : ::testing::Test
    {
        NoiseHighpassRunsTest() { filter.frequency = 440.0; }

        RecordingFilter filter;
        std::vector<float> signal = std::vector<float> (256);
    };

    TEST_F (NoiseHighpassRunsTest, AnUnchangedCutoffFiltersTheBlockInOneRun)
    {
        // From counter 1 the checks fall on samples 31, 63 and so on up to 191. These six see the
        // cutoff the filter already has, so they start no run.
        std::int32_t counter = 1;
        runCall (filter, signal.data(), counter, 200, [] (int) { return 440.0; });

        ASSERT_EQ (filter.runs.size(), 1u);
        EXPECT_EQ (filter.runs[0].start, signal.data());
        EXPECT_EQ (filter.runs[0].length, 200);
        EXPECT_EQ (filter.runs[0].channels, 1);
        EXPECT_FALSE (filter.runs[0].dirty);
    }

    TEST_F (NoiseHighpassRunsTest, AChangedCutoffFiltersThePendingSamplesWithTheNewSetting)
    {
        // Counter 13: the first check falls on sample 19, with 20 samples pending.
        std::int32_t counter = 13;
        // Values unlike the expected 0.71 and 0 dB, to show that a cutoff change also sets q and
        // gain.
        filter.q = 2.0;
        filter.gainDb = 6.0;
        runCall (filter, signal.data(), counter, 100, [] (int i) { return i < 19 ? 440.0 : 880.0 + i; });

        ASSERT_EQ (filter.runs.size(), 4u);
        const struct
        {
            int start, length;
            // Checks at 19, 51 and 83 ask for 880 + i, hence 899, 931 and 963. The last 16 samples
            // come from finish and keep 963.
            double frequency;
        } expected[] = { { 0, 20, 899.0 }, { 20, 32, 931.0 }, { 52, 32, 963.0 }, { 84, 16, 963.0 } };

        for (size_t k = 0; k < 4; ++k)
        {
            const auto& run = filter.runs[k];
            EXPECT_EQ (run.start - signal.data(), expected[k].start) << k;
            EXPECT_EQ (run.length, expected[k].length) << k;
            EXPECT_EQ (run.frequency, expected[k].frequency) << k;
            // The first three runs follow a change of settings; the fourth has none since the run
            // before it.
            EXPECT_EQ (run.dirty, k < 3) << k;
            EXPECT_EQ (run.gainDb, 0.0);
            EXPECT_EQ (run.q, 0.71);
            EXPECT_EQ (run.bandwidth, 1.0);
        }
        EXPECT_EQ (counter, (13 + 100) % 32);
    }

    TEST_F (NoiseHighpassRunsTest, ANaNCutoffChangesNothingAndShortBlocksKeepTheGrid)
    {
        std::int32_t counter = 1;
        // Blocks of 10 from counter 1: checks at samples 31, 63, ... of the note,
        // i.e. index 1 of the fourth block, 3 of the seventh, ...
        std::vector<int> checkedAt;
        int noteSample = 0;
        for (int block = 0; block < 10; ++block)
        {
            filter.runs.clear();
            NoiseHighpassRuns runs (filter, signal.data());
            for (int i = 0; i < 10; ++i, ++noteSample)
            {
                runs.sampleWritten();
                if (counter == 0)
                {
                    checkedAt.push_back (noteSample);
                    // The check at sample 31 gets the NaN, those at 63 and 95 get 1000. NaN
                    // compares unequal to everything, so a plain != test would take it for a new
                    // cutoff.
                    runs.check (i, noteSample < 40 ? std::nan ("") : 1000.0);
                }
                counter = (counter + 1) & 31;
            }
            runs.finish (10);

            // The inner loop has already moved noteSample past the block, so 70 marks the seventh.
            // Its check at index 3 filters 4 samples and leaves 6 to finish; the check at 95 finds
            // 1000 already set.
            const auto changed = noteSample == 70; // the check at note sample 63 moves the cutoff
            ASSERT_EQ (filter.runs.size(), changed ? 2u : 1u) << block;
            if (changed)
            {
                EXPECT_EQ (filter.runs[0].length, 4);
                EXPECT_EQ (filter.runs[1].start, signal.data() + 4);
                EXPECT_EQ (filter.runs[1].length, 6);
            }
        }

        EXPECT_EQ (checkedAt, (std::vector<int> { 31, 63, 95 }));
        EXPECT_EQ (filter.frequency, 1000.0);
    }

    TEST_F (NoiseHighpassRunsTest, AnEmptyCallMakesNoRun)
    {
        // Counter 0 would make a check due at once, but there is no sample to check and finish (0)
        // must not call the filter.
        std::int32_t counter = 0;
        runCall (filter, signal.data(), counter, 0, [] (int) { return 1.0; });
        EXPECT_TRUE (filter.runs.empty());
        EXPECT_EQ (counter, 0);
    }

    TEST (NoiseHighpassRuns, TheRealHighPassGivesTheSameNoiseInAnyBlockSizeWithoutAllocating)
    {
        // The high pass carries its state and its coefficient glide from run to
        // run, so the runs of blocks of 50 equal those of one block of 600.
        std::vector<float> noise (600);
        juce::Random random (7);
        for (auto& x : noise)
            x = whiteNoiseSample (random);

        // Both filters pass through the same steps in the same order, so they start from equal
        // state and any difference comes from the block split.
        const auto prepared = [] {
            auto f = std::make_unique<FastHighpassFilter>();
            f->prepare (44100.0, 1);
            f->frequency = 200.0;
            f->updateCoefficients();
            f->reset();
            return f;
        };
        const auto target = [] (int) { return 900.0; }; // moves the cutoff at the first check

        auto whole = prepared();
        auto inOne = noise;
        // From 24 the first check falls on index 8. The whole block is filtered as 9 and 591
        // samples, the split one as 9, 41 and then runs of 50.
        std::int32_t counter = 24;
        runCall (*whole, inOne.data(), counter, 600, target);

        auto split = prepared();
        auto inBlocks = noise;
        // Put back so that the second pass checks at the same samples of the note.
        counter = 24;
        EXPECT_NO_ALLOCATION ({
            for (int start = 0; start < 600; start += 50)
                runCall (*split, inBlocks.data() + start, counter, 50, target);
        });

        EXPECT_EQ (inBlocks, inOne);
        EXPECT_EQ (split->frequency, 900.0);
        // Guards against a filter that leaves the noise as it was, which would pass the equality
        // above.
        EXPECT_NE (inOne, noise);
    }
} // namespace
} // namespace murl
