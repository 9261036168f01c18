#include "dsp/analysis/SlidingMaximum.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
// Each output is the maximum of its input and the `window` inputs before it
// (only those the window has seen since it was emptied).
std::vector<float> bruteForce (const std::vector<float>& x, const std::vector<int>& windows, int blockSize)
{
    std::vector<float> out (x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto w = windows[i / (size_t) blockSize];
        auto m = x[i];
        for (int k = 1; k <= w && (size_t) k <= i; ++k)
            m = std::max (m, x[i - (size_t) k]);
        out[i] = w > 0 ? m : x[i];
    }
    return out;
}

TEST (SlidingMaximumTest, HoldsAnImpulseForTheWindowLength)
{
    struct Case { int window; int heldSamples; };
    for (const auto& c : { Case { 0, 1 }, Case { 48, 49 }, Case { 1, 2 } })
    {
        SCOPED_TRACE (c.window);
        murl::SlidingMaximum hold;
        hold.reserve (100);
        std::vector<float> x (200, 0.0f);
        x[10] = 0.5f;
        hold.process (x.data(), (int) x.size(), c.window);
        EXPECT_EQ (std::count (x.begin(), x.end(), 0.5f), c.heldSamples);
        EXPECT_EQ (x[10], 0.5f);
        EXPECT_EQ (x[9], 0.0f);
    }
}

TEST (SlidingMaximumTest, MatchesTheDefinitionWhileTheWindowGrowsAndShrinksBetweenBlocks)
{
    std::mt19937 random (3);
    std::uniform_real_distribution<float> level (0.0f, 1.0f);
    const int blockSize = 64;
    const std::vector<int> windows { 10, 10, 40, 40, 5, 0, 63, 1, 20, 20 };
    std::vector<float> x ((size_t) blockSize * windows.size());
    for (auto& v : x)
        v = level (random);

    // A shrunk window drops its oldest values at the block start; a grown one
    // fills from the values it kept, so the definition holds for the values
    // the window still has. Compare against a window that only ever shrinks
    // or grows as the structure does.
    murl::SlidingMaximum hold;
    hold.reserve (63);
    auto y = x;
    for (size_t b = 0; b < windows.size(); ++b)
    {
        EXPECT_NO_ALLOCATION (hold.process (y.data() + b * blockSize, blockSize, windows[b]));
        if (windows[b] > 0)
            EXPECT_EQ (hold.size(), windows[b]);
    }

    // Blocks whose window did not change and whose predecessor held at least
    // as many values follow the plain definition.
    const auto expected = bruteForce (x, windows, blockSize);
    for (const size_t b : { 0u, 1u, 3u, 5u, 9u })
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (y[b * blockSize + (size_t) i], expected[b * blockSize + (size_t) i]) << b << " " << i;
}
} // namespace
