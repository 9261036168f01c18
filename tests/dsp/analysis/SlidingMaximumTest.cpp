#include "dsp/analysis/SlidingMaximum.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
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
        {
            EXPECT_EQ (hold.size(), windows[b]);
        }
    }

    // Blocks whose window did not change and whose predecessor held at least
    // as many values follow the plain definition.
    const auto expected = bruteForce (x, windows, blockSize);
    for (const size_t b : { 0u, 1u, 3u, 5u, 9u })
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (y[b * blockSize + (size_t) i], expected[b * blockSize + (size_t) i]) << b << " " << i;
}

// The documented behaviour spelled out on a plain queue: a window W keeps the
// last W values; a block first drops the oldest beyond W, then each sample
// joins, reads the maximum of all held values, and the oldest leaves once
// more than W are held. W is limited to the reserved length; W <= 0 leaves
// the block and the queue alone.
struct QueueModel
{
    void process (float* samples, int n, int window)
    {
        window = std::min (window, reserved);
        if (n <= 0 || window <= 0)
            return;
        while ((int) values.size() > window)
            values.pop_front();
        for (int i = 0; i < n; ++i)
        {
            values.push_back (samples[i]);
            samples[i] = *std::max_element (values.begin(), values.end());
            if ((int) values.size() > window)
                values.pop_front();
        }
    }

    int reserved = 0;
    std::deque<float> values;
};

TEST (SlidingMaximumTest, EverySampleMatchesTheQueueModelUnderRandomBlocksAndWindows)
{
    // Random block lengths (0 included) and windows from 0 to beyond the
    // reserved length, on a decaying, repeating signal like a level's (long
    // falls, so the maximum often sits at the window's oldest end) and on noise.
    struct Case { unsigned seed; int maxWindow; int longestBlock; bool decaying; };
    for (const auto& c : { Case { 1, 48, 64, true }, Case { 2, 48, 64, false }, Case { 3, 700, 512, true },
                           Case { 4, 5, 7, false }, Case { 5, 1, 3, true } })
    {
        SCOPED_TRACE (testing::Message() << "seed " << c.seed);
        std::mt19937 random (c.seed);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        std::uniform_int_distribution<int> blockLength (0, c.longestBlock), window (-2, c.maxWindow + 10);

        murl::SlidingMaximum hold;
        hold.reserve (c.maxWindow);
        QueueModel model;
        model.reserved = c.maxWindow;

        float level = 0.0f;
        for (int block = 0; block < 400; ++block)
        {
            const auto n = blockLength (random);
            const auto w = block % 17 == 0 ? c.maxWindow : window (random);
            std::vector<float> x ((size_t) n);
            for (auto& v : x)
            {
                level = c.decaying ? (unit (random) < 0.02f ? unit (random) : level * 0.97f) : unit (random);
                v = level;
            }

            auto expected = x;
            model.process (expected.data(), n, w);
            EXPECT_NO_ALLOCATION (hold.process (x.data(), n, w));
            ASSERT_EQ (x, expected) << "block " << block << " window " << w;
            ASSERT_EQ (hold.size(), (int) model.values.size()) << "block " << block;
        }
    }
}

TEST (SlidingMaximumTest, AnUnreservedWindowLeavesTheSignalAlone)
{
    murl::SlidingMaximum hold;
    std::vector<float> x { 0.5f, 0.0f, 0.0f };
    EXPECT_NO_ALLOCATION (hold.process (x.data(), (int) x.size(), 2));
    EXPECT_EQ (x, (std::vector<float> { 0.5f, 0.0f, 0.0f }));
    EXPECT_EQ (hold.size(), 0);
}
} // namespace
