/*
 * Checks a delay line that works in place: process replaces each sample with the one from the set
 * number of samples before and gives silence until that many have passed. Its content carries over
 * from block to block until restart clears it, and reserve provides the memory in advance for
 * later delay changes.
 */
#include "processor/LatencyDelayLine.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <numeric>

using murl::LatencyDelayLine;

namespace
{
// Starting at 1 keeps all samples distinct and nonzero, so they cannot be confused with the line's
// silence.
std::vector<float> ramp (int n, float start = 1.0f)
{
    std::vector<float> v ((size_t) n);
    std::iota (v.begin(), v.end(), start);
    return v;
}
} // namespace

TEST (LatencyDelayLine, DelaysByExactlyTheDelayAcrossBlocks)
{
    for (const int delay : { 1, 3, 4, 300, 512 })
    {
        SCOPED_TRACE (delay);
        LatencyDelayLine<float> line;
        line.setDelay (delay);

        const auto input = ramp (2000);
        std::vector<float> output;
        // Blocks of 37 samples are shorter than some of the delays and longer than others, and the
        // last one has only 2 samples (2000 = 54 x 37 + 2).
        for (size_t start = 0; start < input.size(); start += 37)
        {
            std::vector<float> block (input.begin() + (long) start, input.begin() + (long) std::min (input.size(), start + 37));
            line.process (block.data(), (int) block.size());
            output.insert (output.end(), block.begin(), block.end());
        }
        for (size_t i = 0; i < output.size(); ++i)
            ASSERT_EQ (output[i], i < (size_t) delay ? 0.0f : input[i - (size_t) delay]) << "sample " << i;
    }
}

TEST (LatencyDelayLine, ZeroPassesAndRestartSilencesStaleContent)
{
    LatencyDelayLine<double> line;
    std::vector<double> block { 1, 2, 3 };
    line.process (block.data(), 3);
    EXPECT_EQ (block, (std::vector<double> { 1, 2, 3 }));

    line.setDelay (2);
    block = { 1, 2, 3, 4 };
    line.process (block.data(), 4);
    EXPECT_EQ (block, (std::vector<double> { 0, 0, 1, 2 }));

    // 3 and 4 are still inside the line here. The restart drops them but keeps the delay of 2.
    line.restart();
    block = { 5, 6, 7 };
    line.process (block.data(), 3);
    EXPECT_EQ (block, (std::vector<double> { 0, 0, 5 })) << "no stale 3, 4 after a restart";
}

TEST (LatencyDelayLine, ReservedLinesChangeDelayWithoutAllocating)
{
    LatencyDelayLine<float> lines[2];
    // Reserving happens outside the counted block and covers the largest delay used in it.
    for (auto& line : lines)
        line.reserve (48000);

    std::vector<float> left (64, 1.0f), right (64, 2.0f);
    float* channels[] = { left.data(), right.data() };
    EXPECT_NO_ALLOCATION ({
        for (auto& line : lines)
            line.setDelay (24000);
        LatencyDelayLine<float>::processChannels (lines, channels, 2, 64);
        for (auto& line : lines)
            line.setDelay (100);
    });
    // 64 samples are fewer than the delay of 24000, so the ones in the buffer have been replaced
    // by silence.
    EXPECT_EQ (left[63], 0.0f);
}
