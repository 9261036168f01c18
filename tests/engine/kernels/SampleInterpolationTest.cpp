#include "engine/kernels/SampleInterpolation.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using murl::interpolateBarycentric12;
using murl::interpolateBarycentricLimited;
using murl::splitPosition;

namespace
{
// Twelve nodes at offsets -5..6 around the node of offset 0, with padding so
// that a reader that strays outside them still reads valid (marked) memory.
struct Nodes
{
    static constexpr int padding = 8;
    std::array<float, 12 + 2 * padding> storage {};

    explicit Nodes (float (*value) (int offset))
    {
        storage.fill (1.0e6f); // far outside any node: a stray read shows
        for (int o = -5; o <= 6; ++o)
            storage[(size_t) (padding + o + 5)] = value (o);
    }

    const float* centre() const { return storage.data() + padding + 5; }
};

float impulse (int offset) { return offset == 0 ? 1.0f : 0.0f; }

// The four node counts and the count of valid samples after p[0] that selects each.
struct NodeSet
{
    int nodes;
    int validAfter;
    int firstOffset;
};

constexpr NodeSet nodeSets[] = { { 12, 6, -5 }, { 8, 4, -3 }, { 4, 2, -1 }, { 2, 1, 0 } };

float interpolate (const NodeSet& set, const float* p, float x)
{
    return set.nodes == 12 ? interpolateBarycentric12 (p, x) : interpolateBarycentricLimited (p, x, set.validAfter);
}

// Lagrange basis polynomial of offset 0 on the given equally spaced nodes, in
// double precision: the polynomial the 8-, 4- and 2-node tables evaluate.
double lagrangeAtZero (const NodeSet& set, double x)
{
    double value = 1.0;
    for (int o = set.firstOffset; o < set.firstOffset + set.nodes; ++o)
        if (o != 0)
            value *= (x - o) / (0.0 - o);
    return value;
}
} // namespace

//==============================================================================
TEST (SampleInterpolation, UnitImpulseGivesTheKnownValuesForEveryNodeCount)
{
    const Nodes nodes (impulse);

    struct Case
    {
        int nodes;
        float x;
        double expected;
        double tolerance;
    };
    const Case cases[] = {
        { 12, 0.5f, 0.6126330, 5e-7 },           { 12, 0.25f, 0.8747460, 5e-7 },
        { 8, 0.5f, 1225.0 / 2048.0, 1e-7 },      { 4, 0.5f, 9.0 / 16.0, 1e-7 },
        { 2, 0.5f, 0.5, 0.0 },                   { 2, 0.25f, 0.75, 0.0 },
        { 4, 0.25f, 1.25 * 0.75 * 1.75 / 2.0, 1e-7 },
    };
    for (const auto& c : cases)
    {
        for (const auto& set : nodeSets)
        {
            if (set.nodes == c.nodes)
            {
                EXPECT_NEAR (interpolate (set, nodes.centre(), c.x), c.expected, c.tolerance)
                    << c.nodes << " nodes at x = " << c.x;
            }
        }
    }

    // The polynomial node sets against the Lagrange basis computed directly.
    for (const auto& set : nodeSets)
    {
        if (set.nodes == 12)
            continue;
        for (float x : { 0.125f, 0.25f, 0.5f, 0.75f, 0.9f })
        {
            EXPECT_NEAR (interpolate (set, nodes.centre(), x), lagrangeAtZero (set, x), 2e-7)
                << set.nodes << " nodes at x = " << x;
        }
    }
}

TEST (SampleInterpolation, TwelveNodesAreRationalNotTheDegreeElevenPolynomial)
{
    // The degree-11 polynomial through the same impulse would give l0(0.5) =
    // 0.6107; the rational weights give 0.6126.
    const Nodes nodes (impulse);
    const NodeSet polynomial12 { 12, 6, -5 };
    EXPECT_GT (std::abs (interpolateBarycentric12 (nodes.centre(), 0.5f) - lagrangeAtZero (polynomial12, 0.5)), 1e-3);
}

TEST (SampleInterpolation, ConstantsAndRampsAreReproducedForEveryNodeCount)
{
    const Nodes constant ([] (int) { return 0.37f; });
    const Nodes ramp ([] (int o) { return (float) o; });
    const Nodes offsetRamp ([] (int o) { return 100.0f + 2.0f * (float) o; });

    for (const auto& set : nodeSets)
        for (int i = 1; i < 64; ++i)
        {
            const auto x = (float) i / 64.0f;
            EXPECT_NEAR (interpolate (set, constant.centre(), x), 0.37f, 1e-6f) << set.nodes << " nodes, x " << x;
            EXPECT_NEAR (interpolate (set, ramp.centre(), x), x, 2e-6f) << set.nodes << " nodes, x " << x;
            EXPECT_NEAR (interpolate (set, offsetRamp.centre(), x), 100.0f + 2.0f * x, 2e-5f)
                << set.nodes << " nodes, x " << x;
        }
}

TEST (SampleInterpolation, FractionZeroOrNaNReturnsTheNodeBitForBit)
{
    // Neighbours that would poison any weighted sum.
    std::array<float, 12> values { 1e30f, -1e30f, std::numeric_limits<float>::infinity(), 3.0f, 4.0f,
                                   0.123456789f, std::numeric_limits<float>::quiet_NaN(), -7.0f, 8.0f, 9.0f,
                                   10.0f, 11.0f };
    const float* p = values.data() + 5;
    const auto bits = std::bit_cast<std::uint32_t> (p[0]);

    for (float x : { 0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        EXPECT_EQ (std::bit_cast<std::uint32_t> (interpolateBarycentric12 (p, x)), bits);
        for (int validAfter : { -3, 0, 1, 2, 3, 4, 5, 6, 100 })
            EXPECT_EQ (std::bit_cast<std::uint32_t> (interpolateBarycentricLimited (p, x, validAfter)), bits);
    }
}

TEST (SampleInterpolation, LimitedChoosesTheNodeCountByTheValidSamples)
{
    const Nodes nodes (impulse);
    const float x = 0.5f;
    const auto with12 = interpolateBarycentric12 (nodes.centre(), x);

    struct Case
    {
        int validAfter;
        double expected;
    };
    const Case cases[] = {
        { 100, with12 }, { 6, with12 },          { 5, 1225.0 / 2048.0 }, { 4, 1225.0 / 2048.0 },
        { 3, 9.0 / 16.0 }, { 2, 9.0 / 16.0 },    { 1, 0.5 },             { 0, 1.0 },
        { -1, 1.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (interpolateBarycentricLimited (nodes.centre(), x, c.validAfter), c.expected, 1e-7)
            << "validAfter " << c.validAfter;
}

TEST (SampleInterpolation, LimitedNeverReadsBeyondTheValidSamples)
{
    // Everything after p[validAfter] is NaN: a read of it would spoil the result.
    for (int validAfter = -2; validAfter < 6; ++validAfter)
    {
        std::array<float, 12> values {};
        for (int o = -5; o <= 6; ++o)
            values[(size_t) (o + 5)] = o > std::max (validAfter, 0) ? std::numeric_limits<float>::quiet_NaN()
                                                                     : 0.25f * (float) o;
        const auto result = interpolateBarycentricLimited (values.data() + 5, 0.5f, validAfter);
        EXPECT_FALSE (std::isnan (result)) << "validAfter " << validAfter;
        EXPECT_NEAR (result, validAfter >= 1 ? 0.125f : 0.0f, 1e-6f) << "validAfter " << validAfter;
    }
}

TEST (SampleInterpolation, TwoNodesAreLinear)
{
    const std::array<float, 2> values { 2.0f, -6.0f };
    for (float x : { 0.1f, 0.5f, 0.8f, 0.999f })
        EXPECT_NEAR (interpolateBarycentricLimited (values.data(), x, 1), (1.0f - x) * 2.0f + x * -6.0f, 1e-5f);
}

//==============================================================================
TEST (SampleInterpolation, SplitPositionGivesFloorAndFraction)
{
    struct Case
    {
        double position;
        std::int32_t index;
        float fraction;
    };
    const Case cases[] = {
        { 0.0, 0, 0.0f },      { 3.0, 3, 0.0f },       { 3.25, 3, 0.25f },   { 1000.5, 1000, 0.5f },
        { -0.25, -1, 0.75f },  { -2.0, -2, 0.0f },     { -2.5, -3, 0.5f },
        // A fraction just under 1 that rounds to 1.0 in single precision plays the next sample.
        { 7.0 - 1e-12, 7, 0.0f }, { std::nextafter (5.0, 0.0), 5, 0.0f },
        // Just far enough below 1 to stay.
        { 7.0 - 1e-6, 6, (float) (1.0 - 1e-6) },
    };
    for (const auto& c : cases)
    {
        const auto point = splitPosition (c.position);
        EXPECT_EQ (point.index, c.index) << c.position;
        EXPECT_EQ (point.fraction, c.fraction) << c.position;
        EXPECT_LT (point.fraction, 1.0f);
    }

    // Many positions at once split as each alone, in every place of the
    // four split side by side; those at or past the end (or not a number)
    // read frame 0 itself and are not counted.
    constexpr double end = 1000.5;
    std::vector<double> positions;
    for (int round = 0; round < 3; ++round)
        for (const auto& c : cases)
            positions.push_back (c.position);
    for (const double outside : { end, 2000.0, std::numeric_limits<double>::quiet_NaN(), 1000.4999999 })
        positions.push_back (outside);
    for (const int count : { 0, 3, 4, 5, (int) positions.size() })
    {
        std::vector<std::int32_t> index ((size_t) count + 1, 99);
        std::vector<float> fraction ((size_t) count + 1, 99.0f);
        int expectedBeforeEnd = 0;
        for (int first = 0; first + count <= (int) positions.size(); first += std::max (count, 1))
        {
            const auto beforeEnd = murl::splitPositionsBefore (end, positions.data() + first, index.data(), fraction.data(), count);
            expectedBeforeEnd = 0;
            for (int i = 0; i < count; ++i)
            {
                const auto position = positions[(size_t) (first + i)];
                const auto inRange = position < end;
                const auto point = inRange ? splitPosition (position) : murl::InterpolationPoint { 0, 0.0f };
                expectedBeforeEnd += inRange ? 1 : 0;
                EXPECT_EQ (index[(size_t) i], point.index) << position;
                EXPECT_EQ (std::bit_cast<std::uint32_t> (fraction[(size_t) i]), std::bit_cast<std::uint32_t> (point.fraction)) << position;
            }
            EXPECT_EQ (beforeEnd, expectedBeforeEnd) << "count " << count << " from " << first;
            EXPECT_EQ (index[(size_t) count], 99);
            EXPECT_EQ (fraction[(size_t) count], 99.0f);
        }
    }
}

TEST (SampleInterpolation, PositionJustBeforeANodeReadsThatNodeExactly)
{
    // Padded mono audio as the sample storage keeps it: seven zeros each side.
    std::vector<float> padded (7 + 16 + 7, 0.0f);
    for (int i = 0; i < 16; ++i)
        padded[(size_t) (7 + i)] = std::sin (0.7f * (float) i) + 0.01f * (float) i;
    const float* audio = padded.data() + 7;

    const auto point = splitPosition (std::nextafter (9.0, 0.0));
    EXPECT_EQ (std::bit_cast<std::uint32_t> (interpolateBarycentric12 (audio + point.index, point.fraction)),
               std::bit_cast<std::uint32_t> (audio[9]));

    // The ends of the audio read the zero padding: an impulse at the first
    // sample interpolates like an isolated impulse.
    std::fill (padded.begin(), padded.end(), 0.0f);
    padded[7] = 1.0f;
    EXPECT_NEAR (interpolateBarycentric12 (audio, 0.5f), 0.6126330f, 5e-7f);
    padded[7] = 0.0f;
    padded[7 + 15] = 1.0f;
    EXPECT_NEAR (interpolateBarycentric12 (audio + 15, 0.5f), 0.6126330f, 5e-7f);
}

TEST (SampleInterpolation, APairOfChannelsReadsBitForBitAsTwoSingleReads)
{
    // Two channels of different scale and shape; the pair shares the terms and
    // the division, which must not change a bit of either result.
    std::vector<float> a (64), b (64);
    for (int i = 0; i < 64; ++i)
    {
        a[(size_t) i] = 0.5f * std::sin (0.37f * (float) i) + 0.01f * (float) i;
        b[(size_t) i] = -3.0e4f * std::cos (1.9f * (float) i) + (i == 30 ? 1.0e-30f : 0.0f);
    }
    const float fractions[] = { 0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(), 1.0e-7f, 0.25f, 0.5f,
                                0.7312f, std::nextafter (1.0f, 0.0f) };

    for (int index = 5; index < 58; ++index)
        for (const auto x : fractions)
        {
            float pair[2] = { 99.0f, 99.0f };
            murl::interpolateBarycentric12Pair (a.data() + index, b.data() + index, x, pair);
            EXPECT_EQ (std::bit_cast<std::uint32_t> (pair[0]),
                       std::bit_cast<std::uint32_t> (interpolateBarycentric12 (a.data() + index, x)))
                << "index " << index << ", x " << x;
            EXPECT_EQ (std::bit_cast<std::uint32_t> (pair[1]),
                       std::bit_cast<std::uint32_t> (interpolateBarycentric12 (b.data() + index, x)))
                << "index " << index << ", x " << x;
        }
}

TEST (SampleInterpolation, BlocksOfPointsReadBitForBitAsSingleReads)
{
    // Channels of different scale and shape. Points in no particular order,
    // with the fractions that take the node itself, the smallest ones and
    // those next to 1; and whole positions (a sample at the output's rate),
    // in a run or scattered. Counts around the eight points read side by side.
    std::vector<float> a (80), b (80);
    for (int i = 0; i < 80; ++i)
    {
        a[(size_t) i] = 0.5f * std::sin (0.37f * (float) i) + 0.01f * (float) i;
        b[(size_t) i] = -3.0e4f * std::cos (1.9f * (float) i) + (i == 30 ? 1.0e-30f : 0.0f);
    }
    const float fractions[] = { 0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min(),
                                1.0e-7f, 0.25f, 0.5f, 0.7312f, std::nextafter (1.0f, 0.0f) };

    struct Points
    {
        const char* what;
        std::vector<std::int32_t> index;
        std::vector<float> fraction;
    };
    Points mixed { "mixed", {}, {} }, run { "whole positions in a run", {}, {} }, scattered { "whole positions scattered", {}, {} };
    for (int k = 0; k < 300; ++k)
    {
        mixed.index.push_back (5 + (k * 37) % 68);
        mixed.fraction.push_back (fractions[(size_t) k % std::size (fractions)]);
        run.index.push_back (5 + k % 68);
        run.fraction.push_back (k % 50 == 49 ? std::numeric_limits<float>::quiet_NaN() : 0.0f);
        scattered.index.push_back (5 + (k * 37) % 68);
        scattered.fraction.push_back (0.0f);
    }

    for (const auto* points : { &mixed, &run, &scattered })
        for (const int numChannels : { 1, 2 })
            for (const int count : { 0, 1, 7, 8, 9, 23, 300 })
            {
                const auto& index = points->index;
                const auto& fraction = points->fraction;
                std::vector<float> outA ((size_t) count + 1, 99.0f), outB ((size_t) count + 1, 99.0f);
                const float* const channels[2] = { a.data(), b.data() };
                float* const out[2] = { outA.data(), outB.data() };
                murl::interpolateBarycentric12Block (channels, numChannels, index.data(), fraction.data(), out, count);

                for (int i = 0; i < count; ++i)
                {
                    const auto where = ::testing::Message() << points->what << ", " << numChannels << " channel(s), point "
                                                            << i << " of " << count;
                    EXPECT_EQ (std::bit_cast<std::uint32_t> (outA[(size_t) i]),
                               std::bit_cast<std::uint32_t> (interpolateBarycentric12 (a.data() + index[(size_t) i], fraction[(size_t) i])))
                        << where;
                    if (numChannels == 2)
                    {
                        EXPECT_EQ (std::bit_cast<std::uint32_t> (outB[(size_t) i]),
                                   std::bit_cast<std::uint32_t> (interpolateBarycentric12 (b.data() + index[(size_t) i], fraction[(size_t) i])))
                            << where;
                    }
                }
                // Nothing written past the count, nor into the second channel of a mono call.
                EXPECT_EQ (outA[(size_t) count], 99.0f) << points->what;
                EXPECT_EQ (outB[(size_t) count], 99.0f) << points->what;
                if (numChannels == 1 && count > 0)
                {
                    EXPECT_EQ (outB[0], 99.0f) << points->what;
                }
            }
}
