#include "dsp/FastMath.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
std::uint32_t bitsOf (float x) { return std::bit_cast<std::uint32_t> (x); }

/** Calls `check` for every `stride`-th float bit pattern from `first` to `last`
    (both included) until it returns false. */
template <typename Check>
void forFloatPatterns (std::uint32_t first, std::uint32_t last, std::uint32_t stride, Check&& check)
{
    for (std::uint64_t bits = first; bits < last; bits += stride)
        if (! check (std::bit_cast<float> ((std::uint32_t) bits)))
            return;
    check (std::bit_cast<float> (last));
}

/** The largest error of `error` (x) over the samples, and where. */
struct WorstCase
{
    double error = 0.0;
    float at = 0.0f;

    void note (double e, float x)
    {
        if (e > error)
        {
            error = e;
            at = x;
        }
    }
};

double log2Error (float x) { return std::abs ((double) murl::fastLog2 (x) - std::log2 ((double) x)); }
double exp2Error (float x) { return std::abs ((double) murl::fastExp2 (x) / std::exp2 ((double) x) - 1.0); }
} // namespace

TEST (FastLog2, ListedValueAndErrorBound)
{
    EXPECT_NEAR (murl::fastLog2 (1.0f), 0.0f, 0.0001f);

    // The listed range 0.001 .. 20, densely sampled.
    WorstCase listed;
    forFloatPatterns (bitsOf (0.001f), bitsOf (20.0f), 13, [&] (float x) { listed.note (log2Error (x), x); return true; });
    EXPECT_LT (listed.error, 1.0e-5) << "at " << listed.at;

    // Every positive normal float, sampled: the bound holds over the whole range.
    WorstCase whole;
    forFloatPatterns (bitsOf (FLT_MIN), bitsOf (FLT_MAX), 127, [&] (float x) { whole.note (log2Error (x), x); return true; });
    EXPECT_LT (whole.error, 1.0e-5) << "at " << whole.at;

    for (int e = -126; e <= 127; ++e)
        EXPECT_NEAR (murl::fastLog2 (std::ldexp (1.0f, e)), (float) e, 1.0e-5f) << e;
}

TEST (FastLog2, OutsideItsDomainStaysBoundedAndOrdered)
{
    // Zero and subnormals land just below log2 of the smallest normal, infinity
    // just above the largest: nothing wraps around.
    EXPECT_NEAR (murl::fastLog2 (0.0f), -127.0f, 1.0e-4f);
    EXPECT_NEAR (murl::fastLog2 (std::bit_cast<float> (1u)), -127.0f, 1.0e-4f);
    EXPECT_NEAR (murl::fastLog2 (std::nextafter (FLT_MIN, 0.0f)), -126.0f, 1.0e-4f);
    EXPECT_NEAR (murl::fastLog2 (HUGE_VALF), 128.0f, 1.0e-4f);
    EXPECT_EQ (murl::fastLog2 (-8.0f), murl::fastLog2 (8.0f)); // the sign is not read

    // Non-decreasing over all non-negative floats, up to rounding.
    float previous = -1000.0f;
    forFloatPatterns (0u, bitsOf (HUGE_VALF), 257, [&] (float x)
    {
        const auto y = murl::fastLog2 (x);
        const auto ok = y >= previous - 1.0e-5f && y >= -127.0f && y <= 128.0f;
        EXPECT_TRUE (ok) << "at " << x << ": " << y << " after " << previous;
        previous = y;
        return ok;
    });
}

namespace
{
void expectExp2Saturation()
{
    const float toSmallestNormal[] = {
        -126.0f, -126.5f, -127.0f, -127.5f, -128.0f, -129.0f, -130.0f, -200.0f, -1.0e30f, -FLT_MAX, -HUGE_VALF,
        std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::signaling_NaN(), std::bit_cast<float> (0x7fc12345u),
    };
    for (const auto x : toSmallestNormal)
        EXPECT_EQ (murl::fastExp2 (x), FLT_MIN) << x;

    const float toLargest[] = { 128.0f, 128.5f, 129.0f, 200.0f, 255.0f, 256.0f, 1.0e30f, FLT_MAX, HUGE_VALF };
    for (const auto x : toLargest)
        EXPECT_EQ (murl::fastExp2 (x), FLT_MAX) << x;

    // Just inside the range the approximation still holds.
    for (const auto x : { std::nextafter (-126.0f, 0.0f), -125.5f, 127.0f, 127.5f, std::nextafter (128.0f, 0.0f) })
    {
        EXPECT_TRUE (std::isfinite (murl::fastExp2 (x))) << x;
        EXPECT_LT (exp2Error (x), 1.0e-6) << x;
    }

    EXPECT_NEAR (murl::fastExp2 (-2.0f), 0.25f, 0.0001f);
}
} // namespace

TEST (FastExp2, ListedValueAndErrorBound)
{
    EXPECT_NEAR (murl::fastExp2 (-2.0f), 0.25f, 0.0001f);
    for (int e = -126; e <= 127; ++e)
        EXPECT_EQ (murl::fastExp2 ((float) e), std::ldexp (1.0f, e)) << "whole powers are exact: " << e;
    EXPECT_EQ (murl::fastExp2 (-0.0f), 1.0f);

    // The listed range -8 .. 8, densely sampled.
    WorstCase listed;
    constexpr int steps = 1 << 22;
    for (int k = 0; k <= steps; ++k)
    {
        const auto x = -8.0f + 16.0f * (float) k / (float) steps;
        listed.note (exp2Error (x), x);
    }
    EXPECT_LT (listed.error, 1.0e-6) << "at " << listed.at;

    // Every float of the range -126 <= x < 128, sampled, tiny ones included.
    WorstCase whole;
    const auto track = [&] (float x) { whole.note (exp2Error (x), x); return true; };
    forFloatPatterns (0u, bitsOf (std::nextafter (128.0f, 0.0f)), 127, track);
    forFloatPatterns (bitsOf (-0.0f), bitsOf (-126.0f), 127, track);
    EXPECT_LT (whole.error, 1.0e-6) << "at " << whole.at;
}

TEST (FastExp2, SaturatesInsteadOfWrapping)
{
    expectExp2Saturation();

    // The audio thread runs with flush-to-zero and denormals-are-zero.
    juce::ScopedNoDenormals noDenormals;
    expectExp2Saturation();
}

TEST (FastExp2, NonDecreasingAndFiniteOverEveryFloat)
{
    // A wrapped exponent shows as a jump down somewhere in the ordered floats.
    float previous = 0.0f;
    const auto check = [&] (float x)
    {
        const auto y = murl::fastExp2 (x);
        const auto ok = std::isfinite (y) && y >= FLT_MIN && y >= previous * (1.0f - 2.0e-7f);
        EXPECT_TRUE (ok) << "at " << x << ": " << y << " after " << previous;
        previous = y;
        return ok;
    };

    // From -inf up through the negative floats (falling bit patterns), then the positive ones.
    for (std::uint64_t bits = bitsOf (-HUGE_VALF); bits > bitsOf (-0.0f); bits -= std::min<std::uint64_t> (97, bits - bitsOf (-0.0f)))
        if (! check (std::bit_cast<float> ((std::uint32_t) bits)))
            return;
    forFloatPatterns (0u, bitsOf (HUGE_VALF), 97, check);
}

//==============================================================================
TEST (FastDbToGain, MatchesTheExactConversionWithinATenThousandthOfADecibel)
{
    EXPECT_EQ (murl::fastDbToGain (0.0f), 1.0f);
    EXPECT_NEAR (murl::fastDbToGain (6.0206f), 2.0f, 0.0001f);
    EXPECT_NEAR (murl::fastDbToGain (-6.0206f), 0.5f, 0.00001f);

    for (auto dB = -150.0f; dB <= 150.0f; dB += 0.37f)
        ASSERT_NEAR (20.0 * std::log10 ((double) murl::fastDbToGain (dB)), (double) dB, 0.0001) << dB;
}

TEST (FastDbToGain, IsExactWhereThePowerOfTwoIsWhole)
{
    // dB values whose product with the conversion constant is a whole number in float.
    int checked = 0;

    for (int k = -30; k <= 30; ++k)
    {
        const auto dB = (float) k / 0.1660964f;

        if (dB * 0.1660964f == (float) k)
        {
            EXPECT_EQ (murl::fastDbToGain (dB), std::ldexp (1.0f, k)) << k;
            ++checked;
        }
    }

    EXPECT_GT (checked, 10);
}

TEST (FastDbToGain, SaturatesOutsideTheFloatRangeInsteadOfWrapping)
{
    EXPECT_EQ (murl::fastDbToGain (-2000.0f), FLT_MIN);
    EXPECT_EQ (murl::fastDbToGain (2000.0f), FLT_MAX);
    EXPECT_EQ (murl::fastDbToGain (std::numeric_limits<float>::quiet_NaN()), FLT_MIN);
    EXPECT_EQ (murl::fastDbToGain (-HUGE_VALF), FLT_MIN);

    // The one approximation: a decibel value is its power of two.
    for (auto dB = -800.0f; dB <= 800.0f; dB += 0.731f)
        ASSERT_EQ (murl::fastDbToGain (dB), murl::fastExp2 (dB * 0.1660964f)) << dB;
}

TEST (FastGainToDb, DecibelsOfGainsAndSilence)
{
    EXPECT_NEAR (murl::fastGainToDb (1.0f), 0.0f, 1e-5f); // fastLog2 (1) is within 1e-6 of 0
    EXPECT_NEAR (murl::fastGainToDb (0.5f), -6.0206f, 1e-4f);
    EXPECT_NEAR (murl::fastGainToDb (2.0f), 6.0206f, 1e-4f);
    EXPECT_NEAR (murl::fastGainToDb (0.1f), -20.0f, 1e-3f);

    for (const auto silent : { 0.0f, -0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN() })
        EXPECT_EQ (murl::fastGainToDb (silent), -1000.0f) << silent;
}
