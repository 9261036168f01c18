#include "engine/kernels/synth/PinkNoise.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
std::vector<float> firstSamples (murl::PinkNoise& noise, int count)
{
    std::vector<float> samples;
    for (int i = 0; i < count; ++i)
        samples.push_back (noise.nextSample());
    return samples;
}
} // namespace

TEST (PinkNoise, FirstOutputsOfTheFirstTwoSeedsMatchTheReference)
{
    // The reference values are given to 7 significant digits: each sample,
    // rounded to as many, must read the same.
    struct Case
    {
        std::uint32_t seed;
        const char* expected[4];
    };
    const Case cases[] = {
        { 0x5EED41F5u, { "-0.06199308", "0.06243071", "-0.1245235", "-0.2117042" } },
        { 0x5EED41F6u, { "-0.08203956", "0.06533894", "-0.1278980", "-0.2105986" } },
    };

    for (const auto& c : cases)
    {
        murl::PinkNoise noise (c.seed);
        for (int i = 0; i < 4; ++i)
        {
            char rounded[32];
            std::snprintf (rounded, sizeof (rounded), "%.7g", (double) noise.nextSample());
            EXPECT_EQ (std::strtod (rounded, nullptr), std::strtod (c.expected[i], nullptr))
                << "seed " << std::hex << c.seed << std::dec << ", call " << i + 1 << ": " << rounded;
        }
    }
}

TEST (PinkNoise, EachNewSourceStartsOneRegisterStepAfterThePrevious)
{
    const auto countBefore = murl::pinkNoiseInstanceCount.load();
    murl::PinkNoise first, second;
    EXPECT_EQ (murl::pinkNoiseInstanceCount.load(), countBefore + 2);

    murl::PinkNoise firstReference (murl::PinkNoise::firstSeed + (std::uint32_t) countBefore);
    murl::PinkNoise secondReference (murl::PinkNoise::firstSeed + (std::uint32_t) countBefore + 1);
    EXPECT_EQ (firstSamples (first, 40), firstSamples (firstReference, 40));
    EXPECT_EQ (firstSamples (second, 40), firstSamples (secondReference, 40));

    // A seeded source is not counted.
    EXPECT_EQ (murl::pinkNoiseInstanceCount.load(), countBefore + 2);
}

TEST (PinkNoise, LongRunsStayBoundedCentredAndAtTheExpectedLevel)
{
    // Many wraps of the block counter. Each of the twelve octave bits can take
    // the accumulator at most 0.125 from its start, and the correction tables
    // add less than 0.1.
    murl::PinkNoise noise (murl::PinkNoise::firstSeed);
    float lowest = 0.0f, highest = 0.0f;
    double sum = 0.0, sumOfSquares = 0.0;
    constexpr int count = 256 * 16 * 64; // 64 wraps of the block counter

    for (int i = 0; i < count; ++i)
    {
        const auto sample = noise.nextSample();
        lowest = std::min (lowest, sample);
        highest = std::max (highest, sample);
        sum += sample;
        sumOfSquares += (double) sample * sample;
    }

    EXPECT_GE (lowest, -12 * 0.125f - 0.1f);
    EXPECT_LE (highest, 12 * 0.125f + 0.1f);
    EXPECT_NEAR (sum / count, 0.0, 0.02);
    EXPECT_NEAR (std::sqrt (sumOfSquares / count), 0.19, 0.03);
}

TEST (PinkNoise, NextSampleNeverAllocates)
{
    murl::PinkNoise noise (1234u);
    float sink = 0.0f;
    EXPECT_NO_ALLOCATION ({
        for (int i = 0; i < 10000; ++i)
            sink += noise.nextSample();
    });
    EXPECT_TRUE (std::isfinite (sink));
}
