/*
 * Tests the steps of a sample kernel one at a time, outside a voice: reading and fading a block of
 * positions, mixing two channels through a pan matrix, and scaling by level and gain before that
 * mix. The steps are templates, so small structs with just the needed fields stand in for a
 * voice's range and pan state. Expected values come either from fixed numbers or from the
 * single-sample functions the block forms must match. Many comparisons are exact, down to the
 * bits, because the block, steady and one-channel forms have to be interchangeable.
 */
#include "engine/kernels/sample/SampleKernelSteps.h"

#include "engine/kernels/RenderKernelSteps.h"
#include "engine/voice/VoiceRenderContext.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace murl
{
namespace
{
    // Used as a position, a pan and a level: NaN compares unequal to everything, itself included,
    // so it takes its own way through each comparison in the steps.
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();

    /** The fields of a playback range the source step reads. */
    struct Range
    {
        // The default range is empty, with start and end both at 0, so a test has to set the end
        // before any position counts as inside.
        int activeStart = 0, activeEnd = 0;
        double fadeInEnd = 0.0, fadeOutStart = 0.0;
        float fadeInSlope = 1.0f, fadeOutSlope = 1.0f;

        /** The whole of `length` frames with fades of the given lengths. */
        static Range whole (int length, double fadeIn = 0.0, double fadeOut = 0.0)
        {
            // A slope is one over the fade length, with the length held at 1 or more. No fade
            // therefore divides by 1 instead of 0, and a fade of 0.5 frames gets slope 1, so
            // position 0 plays at 1 - 0.5 * 1 = 0.5.
            Range r;
            r.activeEnd = length;
            r.fadeInEnd = fadeIn;
            r.fadeInSlope = 1.0f / (float) std::max (fadeIn, 1.0);
            // With no fade-out this is the length itself, so the fade begins only where the sound
            // has already ended. With 1000 frames and a fade of 100 it is 900.
            r.fadeOutStart = length - fadeOut;
            r.fadeOutSlope = 1.0f / (float) std::max (fadeOut, 1.0);
            return r;
        }
    };

    /** A two-channel sample of `length` frames framed by seven zero frames,
        with different content in each channel. */
    struct StereoSample
    {
        // The 14 extra frames are seven zeros before and seven after the content, so interpolation
        // near either end stays inside the vectors. A constant of 0 means "no constant" and
        // selects the varying content instead.
        explicit StereoSample (int length, float constant = 0.0f)
            : left ((size_t) length + 14, 0.0f), right ((size_t) length + 14, 0.0f)
        {
            for (int i = 0; i < length; ++i)
            {
                left[(size_t) i + 7] = constant != 0.0f ? constant : 0.5f * std::sin (0.37f * (float) i) + 0.01f * (float) i;
                right[(size_t) i + 7] = constant != 0.0f ? constant : -0.25f * std::cos (0.11f * (float) i);
            }
        }

        // Each pointer is at frame 0 of the content, so small negative frame numbers are valid and
        // reach the leading zeros.
        const float* const* channels() { return pointers; }

        std::vector<float> left, right;
        // Declared after the vectors because members are initialised in order and these point into
        // their buffers. A copied StereoSample would still point into the original's buffers,
        // which is why the helpers take it by reference.
        const float* pointers[2] = { left.data() + 7, right.data() + 7 };
    };

    struct Frame
    {
        // False when the position is at or past the end of the range, or is NaN.
        bool read;
        float left, right;
    };

    /** The source step over a whole call's positions. */
    template <int numChannels>
    struct BlockRead
    {
        // One position at or past the end makes this false for the whole call, even if the others
        // were inside.
        bool allBeforeEnd;
        std::vector<float> left, right;
    };

    // Runs the source step with fresh buffers. Both outputs start at 99, a value no test expects,
    // so a sample the step failed to write shows up as a mismatch. With one channel the right
    // output is passed too, but no test looks at it.
    template <int numChannels>
    BlockRead<numChannels> readBlock (StereoSample& sample, const Range& range, const std::vector<double>& positions)
    {
        const auto count = (int) positions.size();
        BlockRead<numChannels> result { false, std::vector<float> ((size_t) count, 99.0f),
                                        std::vector<float> ((size_t) count, 99.0f) };
        // Working space the step needs from its caller, one entry per position.
        std::vector<std::int32_t> index ((size_t) count);
        std::vector<float> fraction ((size_t) count);
        float* const out[2] = { result.left.data(), result.right.data() };
        result.allBeforeEnd = readSampleBlock<numChannels> (sample.channels(), range, positions.data(), count, out,
                                                            index.data(), fraction.data());
        return result;
    }

    // Reads through the block function with a count of 1, so single positions take the path for
    // counts too small to fill a group of eight.
    Frame read (StereoSample& sample, const Range& range, double position)
    {
        const auto block = readBlock<2> (sample, range, { position });
        return { block.allBeforeEnd, block.left[0], block.right[0] };
    }

    // Covers the edges of the range one position at a time and then all in one call, since
    // neighbouring positions must not influence each other.
    TEST (StereoSampleSource, ReadsBothChannelsAtThePositionUntilTheEnd)
    {
        StereoSample sample (100);
        const auto range = Range::whole (100);
        const auto& l = sample.left;
        const auto& r = sample.right;

        struct Case
        {
            double position;
            bool read;
            float left, right;
        };
        // Stored frames sit seven entries in, so position 10 is l[17]. Position 41.99999998 has
        // index 41 and a fraction that is 1.0 as a float, so the expected value is frame 42, at
        // l[49]. Position 99.5 is still before the end at 100 and is interpolated from frame 99,
        // at entry 106, with zeros following it.
        const Case cases[] = {
            { 10.0, true, l[17], r[17] },       // a whole position plays the stored frames
            { 0.0, true, l[7], r[7] },
            { 41.99999998, true, l[49], r[49] }, // a fraction that rounds to 1 plays the next frame exactly
            { 99.0, true, l[106], r[106] },
            { 99.5, true, interpolateBarycentric12 (l.data() + 106, 0.5f), interpolateBarycentric12 (r.data() + 106, 0.5f) },
            { 100.0, false, 0.0f, 0.0f },       // the end itself is silent
            { 250.25, false, 0.0f, 0.0f },
            { (double) nan, false, 0.0f, 0.0f },
        };

        std::vector<double> positions;
        for (const auto& c : cases)
        {
            const auto f = read (sample, range, c.position);
            EXPECT_EQ (f.read, c.read) << "position " << c.position;
            // Comparing bits tells +0 from -0, so silence has to be exactly +0.
            EXPECT_EQ (std::bit_cast<std::uint32_t> (f.left), std::bit_cast<std::uint32_t> (c.left)) << "position " << c.position;
            EXPECT_EQ (std::bit_cast<std::uint32_t> (f.right), std::bit_cast<std::uint32_t> (c.right)) << "position " << c.position;
            positions.push_back (c.position);
        }

        // The same positions in one call: the same frames, and the call reports the end.
        const auto block = readBlock<2> (sample, range, positions);
        // Three of the positions are not before the end, and they must not spoil the frames of
        // those that are.
        EXPECT_FALSE (block.allBeforeEnd);
        for (size_t i = 0; i < positions.size(); ++i)
        {
            EXPECT_EQ (std::bit_cast<std::uint32_t> (block.left[i]), std::bit_cast<std::uint32_t> (cases[i].left)) << "position " << positions[i];
            EXPECT_EQ (std::bit_cast<std::uint32_t> (block.right[i]), std::bit_cast<std::uint32_t> (cases[i].right)) << "position " << positions[i];
        }
    }

    TEST (StereoSampleSource, InterpolatesEachChannelOnItsOwnAndMatchesTheOneChannelRead)
    {
        StereoSample sample (64);
        const auto range = Range::whole (64, 10.0, 5.0);

        // One call over all positions, so that most are read eight at a time.
        std::vector<double> positions;
        // Steps of 0.37 from -2 give 179 positions, the last near 63.86: 22 groups of eight with
        // three left over, so grouped and leftover reads are both compared. The start at -2 also
        // reads ahead of frame 0, inside the leading zeros.
        for (double position = -2.0; position < 64.0; position += 0.37)
            positions.push_back (position);
        const auto stereo = readBlock<2> (sample, range, positions);
        const auto mono = readBlock<1> (sample, range, positions);
        EXPECT_TRUE (stereo.allBeforeEnd);
        EXPECT_TRUE (mono.allBeforeEnd);

        for (size_t i = 0; i < positions.size(); ++i)
        {
            const auto position = positions[i];
            const auto point = splitPosition (position);
            // The expected value is built from the single-position functions in the order split,
            // interpolate, fade. Because the bits must match, the block form may not reorder or
            // fuse the arithmetic in a way that rounds differently.
            const auto expectedLeft = applySampleFades (
                interpolateBarycentric12 (sample.channels()[0] + point.index, point.fraction), range, position);
            const auto expectedRight = applySampleFades (
                interpolateBarycentric12 (sample.channels()[1] + point.index, point.fraction), range, position);
            EXPECT_EQ (std::bit_cast<std::uint32_t> (stereo.left[i]), std::bit_cast<std::uint32_t> (expectedLeft)) << position;
            EXPECT_EQ (std::bit_cast<std::uint32_t> (stereo.right[i]), std::bit_cast<std::uint32_t> (expectedRight)) << position;
            EXPECT_EQ (std::bit_cast<std::uint32_t> (mono.left[i]), std::bit_cast<std::uint32_t> (expectedLeft)) << position;
        }
    }

    TEST (StereoSampleSource, EmptyActiveRangeIsSilentFromTheStart)
    {
        StereoSample sample (32);
        Range range = Range::whole (32);
        // The fade points stay those of the full 32 frames, so the silence at position 12 can only
        // come from the end of the range.
        range.activeStart = range.activeEnd = 12;

        const auto f = read (sample, range, 12.0);
        EXPECT_FALSE (f.read);
        EXPECT_EQ (f.left, 0.0f);
        EXPECT_EQ (f.right, 0.0f);
    }

    TEST (StereoSampleSource, AVoiceWithoutAudioReadsNothingAndIsSilent)
    {
        // What a kernel's source holds for a voice without audio: no channels
        // and a range that ended before it began. Nothing may be read.
        struct NoAudio
        {
            // Every position is at or past minus infinity, even 0, so the end check alone has to
            // keep the step away from the null channels. The struct has no activeStart, so this
            // also compiles only while the step does not use one.
            double activeEnd = -std::numeric_limits<double>::infinity();
            double fadeInEnd = 0.0, fadeOutStart = 0.0;
            float fadeInSlope = 1.0f, fadeOutSlope = 1.0f;
        } range;
        const float* const channels[2] = { nullptr, nullptr };

        std::vector<double> positions;
        // 19 positions make two groups of eight and three left over, so both ways of reading meet
        // the null pointers.
        for (int i = 0; i < 19; ++i)
            positions.push_back (0.5 * i);
        std::vector<float> left (positions.size(), 99.0f), right (positions.size(), 99.0f);
        std::vector<std::int32_t> index (positions.size());
        std::vector<float> fraction (positions.size());
        float* const out[2] = { left.data(), right.data() };

        EXPECT_FALSE (readSampleBlock<2> (channels, range, positions.data(), (int) positions.size(), out, index.data(),
                                          fraction.data()));
        for (size_t i = 0; i < positions.size(); ++i)
        {
            // The outputs began at 99, so the step has to write zeros here and not merely skip the
            // read.
            EXPECT_EQ (left[i], 0.0f) << i;
            EXPECT_EQ (right[i], 0.0f) << i;
        }
    }

    TEST (StereoSampleSource, FadesRampLinearlyAtBothEndsOfTheActiveRange)
    {
        // With constant content, and only whole positions in the cases, the read gives exactly 0.5
        // and the fade factor is all that varies.
        StereoSample sample (1000, 0.5f);

        struct Case
        {
            const char* what;
            Range range;
            double position;
            float factor;
        };
        // A fade-in factor is 1 - (end - position) * slope, and a fade-out factor is 1 - slope *
        // (position - start). The slope is a float widened to double, so the expected values widen
        // 0.01f as well: at the fade-in start the result is about 2.2e-8, not 0. In the
        // overlapping case both fades are at 1 - 300 / 800 = 0.625 and multiply to about 0.39.
        const Case cases[] = {
            { "fade-in start", Range::whole (1000, 100.0), 0.0, (float) (1.0 - 100.0 * (double) 0.01f) },
            { "fade-in quarter", Range::whole (1000, 100.0), 25.0, (float) (1.0 - 75.0 * (double) 0.01f) },
            { "fade-in end", Range::whole (1000, 100.0), 100.0, 1.0f },
            { "no fades", Range::whole (1000), 0.0, 1.0f },
            { "no fades near end", Range::whole (1000), 999.0, 1.0f },
            { "fade-out half", Range::whole (1000, 0.0, 100.0), 950.0, (float) (1.0 - (double) 0.01f * 50.0) },
            { "fade-out last frame", Range::whole (1000, 0.0, 100.0), 999.0, (float) (1.0 - (double) 0.01f * 99.0) },
            { "fade shorter than a frame", Range::whole (1000, 0.5), 0.0, 0.5f },
            { "overlapping fades", Range::whole (1000, 800.0, 800.0), 500.0,
              (float) (1.0 - 300.0 * (double) (1.0f / 800.0f)) * (float) (1.0 - (double) (1.0f / 800.0f) * 300.0) },
        };

        for (const auto& c : cases)
        {
            const auto f = read (sample, c.range, c.position);
            EXPECT_TRUE (f.read) << c.what;
            // Multiplying by 0.5 is exact in floating point, so the result can be compared for
            // equality whichever fade was applied first.
            EXPECT_EQ (f.left, 0.5f * c.factor) << c.what;
            EXPECT_EQ (f.right, 0.5f * c.factor) << c.what;
        }
    }

    //==============================================================================
    struct SamplePanCache
    {
        // The pan these gains belong to; the steps recompute only when a new pan differs from it.
        // The initial values are the centre, where the matrix passes both channels unchanged, so
        // pan and gains must always be set together.
        float lastPan = 0.0f;
        // Entries 0 and 1 are the shares of the left and right inputs in the left output, entries
        // 2 and 3 their shares in the right output.
        float panMatrix[4] = { 1.0f, 0.0f, 0.0f, 1.0f };
        // The sum of each matrix row, which is what an output gets when both inputs are the same.
        float panLeft = 1.0f, panRight = 1.0f;
    };

    TEST (StereoBalance, PanValuesGiveTheSixBalanceValues)
    {
        struct Case
        {
            float pan;
            float matrix[4];
            float left, right;
        };
        // For a pan to the left of size p, the left output keeps sqrt(1 - p/2) of itself and takes
        // sqrt(p/2) of the right input, while the right output falls to sqrt(1 - p). At -0.5 these
        // are 0.866, 0.5 and 0.707. A pan to the right mirrors this, and sizes beyond 1 give the
        // gains of 1.
        const Case cases[] = {
            { -1.0f, { 0.70710677f, 0.70710677f, 0.0f, 0.0f }, 1.4142135f, 0.0f },
            { -3.0f, { 0.70710677f, 0.70710677f, 0.0f, 0.0f }, 1.4142135f, 0.0f },
            { -0.5f, { 0.86602539f, 0.5f, 0.0f, 0.70710677f }, 1.3660254f, 0.70710677f },
            { -0.25f, { 0.93541437f, 0.35355338f, 0.0f, 0.86602539f }, 1.2889677f, 0.86602539f },
            { 0.25f, { 0.86602539f, 0.0f, 0.35355338f, 0.93541437f }, 0.86602539f, 1.2889677f },
            { 0.5f, { 0.70710677f, 0.0f, 0.5f, 0.86602539f }, 0.70710677f, 1.3660254f },
            { 1.0f, { 0.0f, 0.0f, 0.70710677f, 0.70710677f }, 0.0f, 1.4142135f },
            { 1.5f, { 0.0f, 0.0f, 0.70710677f, 0.70710677f }, 0.0f, 1.4142135f },
        };

        for (const auto& c : cases)
        {
            SamplePanCache cache;
            followPan (cache, c.pan);
            // The pan is stored as given, not limited: -3 stays -3 although its gains are those of
            // -1.
            EXPECT_EQ (cache.lastPan, c.pan);
            for (int k = 0; k < 4; ++k)
                EXPECT_FLOAT_EQ (cache.panMatrix[k], c.matrix[k]) << "pan " << c.pan << ", gain " << k;
            EXPECT_FLOAT_EQ (cache.panLeft, c.left) << "pan " << c.pan;
            EXPECT_FLOAT_EQ (cache.panRight, c.right) << "pan " << c.pan;
        }

        // Back to the centre: the construction values exactly.
        SamplePanCache cache;
        // Moving away first is needed, because a new cache is already at the centre and the second
        // call would have nothing to recompute.
        followPan (cache, 0.7f);
        followPan (cache, 0.0f);
        EXPECT_EQ (cache.panMatrix[0], 1.0f);
        EXPECT_EQ (cache.panMatrix[1], 0.0f);
        EXPECT_EQ (cache.panMatrix[2], 0.0f);
        EXPECT_EQ (cache.panMatrix[3], 1.0f);
        EXPECT_EQ (cache.panLeft, 1.0f);
        EXPECT_EQ (cache.panRight, 1.0f);
    }

    TEST (StereoBalance, MixesBothInputsThroughTheMatrixSampleBySample)
    {
        // l and r differ in every sample so that each matrix entry shows.
        const float pan[] = { 0.0f, -0.0f, 1.0f, 1.0f, -1.0f, 1.5f, 1.2f, nan, 0.5f };
        constexpr int n = (int) std::size (pan);
        float left[n], right[n];
        for (int i = 0; i < n; ++i)
        {
            left[i] = 1.0f + (float) i;
            right[i] = 0.25f - 0.5f * (float) i;
        }
        // The balance works in place, so the inputs are kept for the expected values.
        const std::vector<float> inLeft (left, left + n), inRight (right, right + n);

        SamplePanCache cache;
        applyStereoBalance (cache, pan, left, right, n);

        const auto s = std::sqrt (0.5f);
        for (int i = 0; i < n; ++i)
        {
            const auto l = inLeft[(size_t) i], r = inRight[(size_t) i];
            // NaN keeps the coefficients of 1.2 (those of 1).
            const auto effective = std::isnan (pan[i]) ? 1.2f : pan[i];
            // Gains are looked up afresh for each sample here, so a cache that goes stale between
            // samples shows as a difference.
            const auto g = PanGains::forPan (effective);
            EXPECT_EQ (left[i], l * g.matrix[0] + r * g.matrix[1]) << "sample " << i;
            EXPECT_EQ (right[i], l * g.matrix[2] + r * g.matrix[3]) << "sample " << i;
        }

        EXPECT_EQ (left[0], inLeft[0]); // centre: identity
        EXPECT_EQ (right[0], inRight[0]);
        EXPECT_EQ (left[2], 0.0f); // full right: left silent
        EXPECT_EQ (right[2], inLeft[2] * s + inRight[2] * s);
        EXPECT_EQ (right[4], 0.0f); // full left mirrors it
        EXPECT_EQ (left[4], inLeft[4] * s + inRight[4] * s);
        // The NaN before the last sample did not stop later changes from being followed.
        EXPECT_EQ (cache.lastPan, 0.5f);
    }

    TEST (StereoBalance, RecomputesOnlyWhereThePanChanges)
    {
        // A poisoned matrix shows whether a sample recomputed it.
        SamplePanCache cache;
        // The stored pan and the gains deliberately disagree: 3 is no gain that a pan can give, so
        // it survives only while nothing is recomputed.
        cache.lastPan = 0.5f;
        for (auto& m : cache.panMatrix)
            m = 3.0f;

        const float pan[] = { 0.5f, 0.5f, nan, 1.5f, 1.2f };
        // With left at 1 and right at 0, the left output is simply matrix entry 0.
        float left[5] = { 1, 1, 1, 1, 1 }, right[5] = { 0, 0, 0, 0, 0 };

        // The block is split into calls so that the cache can be inspected between them, which
        // also shows that it carries over from one call to the next.
        applyStereoBalance (cache, pan, left, right, 2);
        EXPECT_EQ (left[1], 3.0f); // same pan as the cache: nothing recomputed
        applyStereoBalance (cache, pan + 2, left + 2, right + 2, 1);
        EXPECT_EQ (left[2], 3.0f); // NaN never recomputes
        EXPECT_EQ (cache.lastPan, 0.5f);

        applyStereoBalance (cache, pan + 3, left + 3, right + 3, 1);
        EXPECT_EQ (cache.lastPan, 1.5f);
        // The gains of 1.5 and 1.2 are equal, so without a new poisoned entry a recomputation
        // could not be seen.
        cache.panMatrix[2] = 3.0f;
        applyStereoBalance (cache, pan + 4, left + 4, right + 4, 1);
        EXPECT_EQ (cache.lastPan, 1.2f); // 1.2 differs from the cached 1.5 ...
        EXPECT_EQ (cache.panMatrix[2], std::sqrt (0.5f)); // ... and gives the coefficients of 1 again

        // -0 equals the cached +0: the cache keeps +0.
        SamplePanCache centre;
        const float minusZero[] = { -0.0f };
        applyStereoBalance (centre, minusZero, left, right, 1);
        EXPECT_FALSE (std::signbit (centre.lastPan));
    }

    //==============================================================================
    struct GainStageTest : ::testing::Test
    {
        // 64 samples is the largest block used below. A new fixture is made for each test, so each
        // begins with the cache at the centre.
        GainStageTest() { context.prepare (64, 0, 0); }

        /** n samples of l = 1 + i, r = -0.5, with level, gain and pan curves. */
        void fill (int n, float level, float gain, float pan)
        {
            // The gain stage overwrites the voice buffers with its output, so this has to run
            // again before every call that should start from known input.
            for (int i = 0; i < n; ++i)
            {
                context.voiceLeft[(size_t) i] = 1.0f + (float) i;
                context.voiceRight[(size_t) i] = -0.5f;
                context.ampLevel[(size_t) i] = level;
                context.gainCurve[(size_t) i] = gain;
                context.panCurve[(size_t) i] = pan;
            }
        }

        VoiceRenderContext context;
        SamplePanCache cache;
    };

    TEST_F (GainStageTest, ScalesBothChannelsByGainTimesTheCurvedLevel)
    {
        struct Case
        {
            float level, gain, factor;
        };
        // The level goes through a curve but the gain does not: level 0.5 gives about 0.098, while
        // gain 0.25 gives 0.25. A negative gain flips the sign, and level 0 is silent whatever the
        // gain.
        const Case cases[] = { { 1.0f, 1.0f, 1.0f },          { 0.5f, 1.0f, 0.097840682f }, { 0.75f, 1.0f, 0.31594166f },
                               { 0.75f, -1.0f, -0.31594166f }, { 0.0f, 2.0f, 0.0f },         { 1.0f, 0.25f, 0.25f } };

        constexpr int n = 13; // three groups of four and one left over
        for (const auto& c : cases)
        {
            // Pan 0 matches the new cache, so the identity matrix stays in place and only the
            // scaling shows.
            fill (n, c.level, c.gain, 0.0f);
            applyGainAndPan<2> (cache, context, n);
            for (int i = 0; i < n; ++i)
            {
                EXPECT_FLOAT_EQ (context.voiceLeft[(size_t) i], (1.0f + (float) i) * c.factor) << "level " << c.level;
                EXPECT_FLOAT_EQ (context.voiceRight[(size_t) i], -0.5f * c.factor) << "level " << c.level;
            }
        }
    }

    TEST_F (GainStageTest, BalanceActsOnTheScaledChannels)
    {
        // Level 1 and gain -1 turn the inputs into -(1 + i) and 0.5. Full right then adds both at
        // sqrt(0.5): sample 1 gives (-2 + 0.5) * 0.707, about -1.06.
        fill (8, 1.0f, -1.0f, 1.0f);
        applyGainAndPan<2> (cache, context, 8);

        const auto s = std::sqrt (0.5f);
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ (context.voiceLeft[(size_t) i], 0.0f);
            EXPECT_EQ (context.voiceRight[(size_t) i], -(1.0f + (float) i) * s + 0.5f * s);
        }
    }

    TEST_F (GainStageTest, NoSamplesTouchesNothing)
    {
        // The pan curve holds 0.8 so that a step reading even one entry at count 0 would move the
        // cache. The second call, with count 4, proves that the same data does move it.
        fill (4, 0.5f, 1.0f, 0.8f);
        EXPECT_NO_ALLOCATION (applyGainAndPan<2> (cache, context, 0));
        EXPECT_EQ (context.voiceLeft[0], 1.0f);
        EXPECT_EQ (context.ampLevel[0], 0.5f);
        EXPECT_EQ (cache.lastPan, 0.0f);
        EXPECT_EQ (cache.panMatrix[0], 1.0f);

        EXPECT_NO_ALLOCATION (applyGainAndPan<2> (cache, context, 4));
        EXPECT_EQ (cache.lastPan, 0.8f);
    }
    TEST_F (GainStageTest, SteadyValuesGiveTheCurvesResultBitForBit)
    {
        // The steady form of a call whose level, gain and pan do not move must
        // give every output sample and the pan cache exactly as the curves do.
        struct Case
        {
            float level, gain, pan, cachedPan;
        };
        // The cached pan sets what the first sample meets: a pan equal to it, a different one, -0
        // against +0, one beyond 1, or NaN, which keeps the cached gains. The last case has a NaN
        // level, so its output is NaN as well.
        const Case cases[] = { { 1.0f, 1.0f, 0.0f, 0.0f },   { 0.37f, 0.8f, 0.3f, 0.0f }, { 0.9f, 1.7f, -0.45f, 0.3f },
                               { 0.5f, 2.0f, 1.7f, -1.0f },  { 1.2f, 0.5f, -0.0f, 0.0f }, { 0.0f, 1.0f, -1.0f, 0.5f },
                               { 0.61f, -1.0f, nan, 0.25f }, { nan, 1.0f, 0.2f, 0.2f } };

        // Counts 1 and 3 do not fill a group of four, 13 leaves one over, and 64 fills the
        // prepared block.
        for (const auto& c : cases)
            for (const int n : { 1, 3, 13, 64 })
                for (const bool stereo : { false, true })
                {
                    // Two caches brought to the same state, so that the first call cannot do the
                    // pan update for the second.
                    SamplePanCache curveCache, steadyCache;
                    followPan (curveCache, c.cachedPan);
                    followPan (steadyCache, c.cachedPan);

                    fill (n, c.level, c.gain, c.pan);
                    // The channel count is a template argument, so the run-time flag has to choose
                    // between two calls.
                    stereo ? applyGainAndPan<2> (curveCache, context, n) : applyGainAndPan<1> (curveCache, context, n);
                    const std::vector<float> curveLeft (context.voiceLeft.begin(), context.voiceLeft.begin() + n),
                        curveRight (context.voiceRight.begin(), context.voiceRight.begin() + n);

                    // The first call replaced the input with its output, so the steady form needs
                    // the same input written again.
                    fill (n, c.level, c.gain, c.pan);
                    EXPECT_NO_ALLOCATION (stereo
                                              ? applySteadyGainAndPan<2> (steadyCache, context, n, c.level, c.gain, c.pan)
                                              : applySteadyGainAndPan<1> (steadyCache, context, n, c.level, c.gain, c.pan));

                    const auto what = [&]
                    {
                        return "level " + std::to_string (c.level) + ", gain " + std::to_string (c.gain) + ", pan "
                             + std::to_string (c.pan) + ", " + std::to_string (n) + (stereo ? " stereo" : " mono");
                    };
                    for (int i = 0; i < n; ++i)
                    {
                        // Comparing bits lets NaN outputs match, which equality of floats never
                        // would.
                        EXPECT_EQ (std::bit_cast<std::uint32_t> (context.voiceLeft[(size_t) i]),
                                   std::bit_cast<std::uint32_t> (curveLeft[(size_t) i])) << what() << ", sample " << i;
                        EXPECT_EQ (std::bit_cast<std::uint32_t> (context.voiceRight[(size_t) i]),
                                   std::bit_cast<std::uint32_t> (curveRight[(size_t) i])) << what() << ", sample " << i;
                    }
                    EXPECT_EQ (std::bit_cast<std::uint32_t> (steadyCache.lastPan),
                               std::bit_cast<std::uint32_t> (curveCache.lastPan)) << what();
                    // Plain equality is enough here, because a NaN pan leaves the cached gains
                    // alone and no entry becomes NaN.
                    for (int k = 0; k < 4; ++k)
                        EXPECT_EQ (steadyCache.panMatrix[k], curveCache.panMatrix[k]) << what();
                }
    }
} // namespace
} // namespace murl
