/*
 * Runs the detector on synthetic level curves and checks the gate of zeros and ones that it writes
 * over them. The two gating tests go through gate(), which prepares a fresh detector, reserves its
 * memory and then alternates update and detectTransients block by block. The ratio and moving
 * average tests call their part directly.
 */
#include "dsp/analysis/TransientDetector.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
TEST (TransientDetectorTest, ThresholdsFollowHoldTimeAndSensitivity)
{
    murl::TransientDetector detector;
    detector.prepare (48000.0, 512);
    detector.update (10.0, 100.0);
    // The ratios are of amplitude: 10^(2/20) = 1.2589254 and 10^(0.4/20) = 1.0471285.
    EXPECT_FLOAT_EQ (detector.getOnRatio(), 1.2589254f);   // a rise of 2 dB
    EXPECT_FLOAT_EQ (detector.getOffRatio(), 1.0471285f);  // 0.4 dB
}

std::vector<float> gate (double holdMs, double sensitivity, const std::vector<float>& level)
{
    murl::TransientDetector detector;
    detector.prepare (48000.0, 512);
    // Reserving comes before the loop, whose calls must not allocate. The holds passed in are at
    // most 10 ms, well under these 500 ms.
    detector.reserveForHoldTime (500.0);
    auto x = level;
    for (size_t start = 0; start < x.size(); start += 512)
    {
        const auto n = (int) std::min<size_t> (512, x.size() - start);
        EXPECT_NO_ALLOCATION (detector.update (holdMs, sensitivity));
        EXPECT_NO_ALLOCATION (detector.detectTransients (x.data() + start, n));
    }
    return x;
}

TEST (TransientDetectorTest, OpensAtASuddenRiseAndClosesOnceTheEnvelopeCatchesUp)
{
    std::vector<float> level (9600, 0.01f);
    std::fill (level.begin() + 4800, level.end(), 0.5f);
    const auto g = gate (10.0, 100.0, level);

    for (size_t i = 0; i < g.size(); ++i)
        ASSERT_TRUE (g[i] == 0.0f || g[i] == 1.0f);

    // The start of the quiet level is a rise from silence too; by 80 ms the
    // gate has closed.
    EXPECT_EQ (std::count (g.begin() + 3840, g.begin() + 4800, 1.0f), 0);
    // Starting at sample 3840 skips the opening at the very start. If the gate stayed shut, the
    // index would be 9600 and fail the upper bound.
    const auto firstOpen = std::find (g.begin() + 3840, g.end(), 1.0f) - g.begin();
    EXPECT_GE (firstOpen, 4800);
    EXPECT_LT (firstOpen, 4800 + 100);
    EXPECT_EQ (g.back(), 0.0f); // a steady level closes the gate again
}

TEST (TransientDetectorTest, NeverOpensOnSilenceOrWithZeroHoldOrSensitivity)
{
    std::vector<float> rise (4800, 0.0f);
    std::fill (rise.begin() + 2400, rise.end(), 0.5f);

    struct Case { double hold, sensitivity; bool silent; };
    // The silent case keeps the settings that open the gate in the test above, so only the missing
    // signal can hold it shut.
    for (const auto& c : { Case { 10.0, 100.0, true }, Case { 0.0, 100.0, false }, Case { 10.0, 0.0, false } })
    {
        SCOPED_TRACE (testing::Message() << c.hold << " " << c.sensitivity);
        const auto g = gate (c.hold, c.sensitivity, c.silent ? std::vector<float> (4800, 0.0f) : rise);
        EXPECT_EQ (std::count (g.begin(), g.end(), 1.0f), 0);
    }
}

TEST (TransientDetectorTest, MovingAverageKeepsAnExactMeanAcrossLengthChanges)
{
    murl::TransientDetector::MovingAverage average;
    average.reserve (1000);
    average.setLength (100);
    std::vector<float> x (1000, 0.25f);
    average.process (x.data(), (int) x.size());
    EXPECT_FLOAT_EQ (x.back(), 0.25f);

    // A new length lets the old content leave in equal steps: the mean of a
    // constant stays the constant.
    EXPECT_NO_ALLOCATION (average.setLength (400));
    // The averages replaced the content of x, so the constant has to be written again.
    std::fill (x.begin(), x.end(), 0.25f);
    average.process (x.data(), (int) x.size());
    for (const auto v : x)
        ASSERT_NEAR (v, 0.25f, 1.0e-6f);
}
} // namespace
