#include "trigger/QuietStretch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
// The bookkeeping one sample at a time, as the trigger stage defines it.
int followOneByOne (const float* detector, int i, int stop, float threshold, float& previous, float& valley)
{
    for (; i < stop && ! (previous > threshold); ++i)
    {
        valley = std::min (valley, detector[i]);
        previous = detector[i];
    }
    return i;
}

std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

TEST (QuietStretchTest, EndPreviousAndValleyMatchTheOneByOneFoldBitForBit)
{
    // Stretches of every length and offset against a threshold of 0.5, on
    // values below it with now and then one above, and with the values whose
    // minimum depends on the order: +0 and -0 (as a transient times a level
    // gives), and not-a-number; the valley and the previous value start as
    // ordinary values, as -0, +0 and not-a-number.
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { unsigned seed; float unusualShare; float aboveShare; };
    for (const auto& c : { Case { 1, 0.0f, 0.0f }, Case { 2, 0.0f, 0.02f }, Case { 3, 0.1f, 0.0f }, Case { 4, 0.3f, 0.01f } })
    {
        SCOPED_TRACE (testing::Message() << "seed " << c.seed);
        std::mt19937 random (c.seed);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        std::vector<float> detector (300);
        const float unusual[] { 0.0f, -0.0f, nan, -0.25f };
        const float seeds[] { 0.3f, -0.0f, 0.0f, nan, 0.7f };

        for (int round = 0; round < 400; ++round)
        {
            for (auto& v : detector)
            {
                const auto u = unit (random);
                v = u < c.unusualShare ? unusual[random() % 4] : (u < c.unusualShare + c.aboveShare ? 0.9f : 0.5f * unit (random));
            }
            const auto start = (int) (random() % 40), stop = start + (int) (random() % 260);
            const auto previousSeed = seeds[random() % 5], valleySeed = seeds[random() % 5];

            auto previous = previousSeed, valley = valleySeed;
            const auto end = murl::followQuietStretch (detector.data(), start, stop, 0.5f, previous, valley);
            auto expectedPrevious = previousSeed, expectedValley = valleySeed;
            const auto expectedEnd = followOneByOne (detector.data(), start, stop, 0.5f, expectedPrevious, expectedValley);

            ASSERT_EQ (end, expectedEnd) << "round " << round;
            ASSERT_EQ (bitsOf (previous), bitsOf (expectedPrevious)) << "round " << round;
            ASSERT_EQ (bitsOf (valley), bitsOf (expectedValley)) << "round " << round;
        }
    }
}

TEST (QuietStretchTest, StopsJustAfterTheFirstValueAboveTheThreshold)
{
    std::vector<float> detector (64, 0.1f);
    detector[37] = 0.8f;
    detector[20] = 0.05f;
    float previous = 0.0f, valley = 1.0f;
    EXPECT_EQ (murl::followQuietStretch (detector.data(), 3, 64, 0.5f, previous, valley), 38);
    EXPECT_EQ (previous, 0.8f);
    EXPECT_EQ (valley, 0.05f);

    // A previous value above the threshold stops it before it starts.
    EXPECT_EQ (murl::followQuietStretch (detector.data(), 38, 64, 0.5f, previous, valley), 38);
}
} // namespace
