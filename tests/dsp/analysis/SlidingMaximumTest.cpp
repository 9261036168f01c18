#include "dsp/analysis/SlidingMaximum.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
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
//
// Which of two equal values (+0 and -0) or which not-a-number a result
// carries follows the two stacks, one maximum at a time: the oldest
// `boundary` values have moved over (when the queue had to lose its oldest
// and none had), and the result is std::max (incoming maximum, outgoing top),
// where the incoming maximum folds the newer values oldest first
// (std::max (value, maximum)) and the outgoing top folds the moved values
// newest first (std::max (value, suffix)). So the model gives the bits the
// structure must give however it groups its work.
struct QueueModel
{
    void process (float* samples, int n, int window)
    {
        window = std::min (window, reserved);
        if (n <= 0 || window <= 0)
            return;
        while ((int) values.size() > window)
            dropOldest();
        for (int i = 0; i < n; ++i)
        {
            const auto full = (int) values.size() == window;
            if (full && boundary == 0)
                boundary = values.size();
            values.push_back (samples[i]);
            samples[i] = maximum();
            if (full)
                dropOldest();
        }
    }

    void dropOldest()
    {
        if (boundary == 0)
            boundary = values.size();
        values.pop_front();
        --boundary;
    }

    float maximum() const
    {
        float top = 0.0f, newest = 0.0f;
        for (auto k = boundary; k-- > 0;)
            top = k + 1 == boundary ? values[k] : std::max (values[k], top);
        for (auto k = boundary; k < values.size(); ++k)
            newest = k == boundary ? values[k] : std::max (values[k], newest);
        if (boundary == values.size())
            return boundary == 0 ? 0.0f : top;
        return boundary == 0 ? newest : std::max (newest, top);
    }

    int reserved = 0;
    std::deque<float> values;
    size_t boundary = 0;
};

std::vector<std::uint32_t> bitsOf (const std::vector<float>& x)
{
    std::vector<std::uint32_t> bits (x.size());
    if (! x.empty()) // an empty vector's data() may be null, which memcpy must not get
        std::memcpy (bits.data(), x.data(), x.size() * sizeof (float));
    return bits;
}

TEST (SlidingMaximumTest, EverySampleMatchesTheQueueModelBitForBitUnderRandomBlocksAndWindows)
{
    // Random block lengths (0 included, with and without whole eights) and
    // windows from 0 to beyond the reserved length, on a decaying, repeating
    // signal like a level's (long falls, so the maximum often sits at the
    // window's oldest end), on noise, on values that tie (+0 and -0, -1,
    // minus infinity), and on a level with a rare not-a-number in it.
    enum Signal { decaying, noise, ties, unordered };
    struct Case { unsigned seed; int maxWindow; int longestBlock; Signal signal; };
    for (const auto& c : { Case { 1, 48, 64, decaying }, Case { 2, 48, 64, noise }, Case { 3, 700, 512, decaying },
                           Case { 4, 5, 7, noise }, Case { 5, 1, 3, decaying }, Case { 6, 100, 300, ties },
                           Case { 7, 960, 512, ties }, Case { 8, 300, 512, unordered }, Case { 9, 20, 40, unordered } })
    {
        SCOPED_TRACE (testing::Message() << "seed " << c.seed);
        std::mt19937 random (c.seed);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        std::uniform_int_distribution<int> blockLength (0, c.longestBlock), window (-2, c.maxWindow + 10), tie (0, 3);

        murl::SlidingMaximum hold;
        hold.reserve (c.maxWindow);
        QueueModel model;
        model.reserved = c.maxWindow;

        float level = 0.0f;
        const float tieValues[] { 0.0f, -0.0f, -1.0f, -std::numeric_limits<float>::infinity() };
        for (int block = 0; block < 400; ++block)
        {
            const auto n = blockLength (random);
            const auto w = block % 17 == 0 ? c.maxWindow : window (random);
            std::vector<float> x ((size_t) n);
            for (auto& v : x)
            {
                level = c.signal == noise ? unit (random) : (unit (random) < 0.02f ? unit (random) : level * 0.97f);
                v = level;
                if (c.signal == ties)
                    v = tieValues[tie (random)];
                if (c.signal == unordered && unit (random) < 0.0005f)
                    v = std::numeric_limits<float>::quiet_NaN();
            }

            auto expected = x;
            model.process (expected.data(), n, w);
            EXPECT_NO_ALLOCATION (hold.process (x.data(), n, w));
            ASSERT_EQ (bitsOf (x), bitsOf (expected)) << "block " << block << " window " << w;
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
