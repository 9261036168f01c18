/*
 * Compares SharedRandom with juce::Random, which serves as the reference for the same seed, and
 * checks the ends of its output range. A helper computes seeds that put the generator into a
 * chosen state on its first draw, so that rare extreme values can be tested directly. Further
 * tests cover range limits, default seeding, draws from several threads and the absence of heap
 * allocation.
 */
#include "state/SharedRandom.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <thread>
#include <vector>

namespace
{
// The generator is a 48-bit linear congruential one: each step computes state * multiplier + 11
// and keeps the low 48 bits.
constexpr juce::uint64 stateMask = 0xffffffffffffULL;
constexpr juce::uint64 multiplier = 0x5deece66dULL;

/** The seed whose first step lands on `state` (the multiplier is odd, so it
    has an inverse modulo 2^48; Newton's iteration doubles its correct bits). */
juce::int64 seedLeadingTo (juce::uint64 state)
{
    // An odd number is its own inverse modulo 8, so the start value already has 3 correct bits.
    // The rounds raise that to 6, 12, 24, 48 and 96, which covers all 64 bits of the type.
    juce::uint64 inverse = multiplier;
    for (int i = 0; i < 5; ++i)
        inverse *= 2 - multiplier * inverse;
    // Reverses one step: takes off the 11, then multiplies by the inverse. For state 0 the
    // subtraction wraps around, which is well defined for unsigned values and still correct after
    // masking to 48 bits.
    return (juce::int64) (((state - 11) * inverse) & stateMask);
}
} // namespace

//==============================================================================
TEST (SharedRandom, FollowsJuceRandomForTheSameSeed)
{
    const std::vector<juce::int64> seeds {
        0, 1, -1, 42, 0x123456789abcLL, LLONG_MIN, LLONG_MAX, seedLeadingTo (stateMask),
    };
    const int ranges[] = { 1, 2, 3, 7, 1000, INT_MAX };

    for (const auto seed : seeds)
    {
        juce::Random reference (seed);
        murl::SharedRandom random (seed);
        for (int k = 0; k < 3000; ++k)
        {
            // The three kinds of draw alternate on one generator, so a kind that used up a
            // different number of steps than the reference would upset all later comparisons.
            switch (k % 3)
            {
                case 0: ASSERT_EQ (random.nextInt(), reference.nextInt()) << "seed " << seed << " draw " << k; break;
                case 1:
                {
                    // k / 3 counts the ranged draws, so k = 1 uses the first range, k = 4 the
                    // second, and the list repeats after six.
                    const auto n = ranges[(size_t) (k / 3) % std::size (ranges)];
                    const auto value = random.nextInt (n);
                    ASSERT_EQ (value, reference.nextInt (n)) << "seed " << seed << " draw " << k;
                    ASSERT_TRUE (value >= 0 && value < n);
                    break;
                }
                default: ASSERT_EQ (random.nextFloat(), reference.nextFloat()) << "seed " << seed << " draw " << k; break;
            }
        }
    }
}

TEST (SharedRandom, FloatsStayBelowOne)
{
    // The largest 32-bit draw would round to 1.0f; it is held just below.
    murl::SharedRandom top (seedLeadingTo (stateMask));
    EXPECT_EQ (top.nextFloat(), 1.0f - FLT_EPSILON);

    murl::SharedRandom bottom (seedLeadingTo (0));
    EXPECT_EQ (bottom.nextFloat(), 0.0f);

    murl::SharedRandom random (7);
    for (int i = 0; i < 100000; ++i)
    {
        const auto r = random.nextFloat();
        ASSERT_TRUE (r >= 0.0f && r < 1.0f) << r;
    }
}

TEST (SharedRandom, NonPositiveRangeGivesZero)
{
    murl::SharedRandom random (3);
    for (const int n : { 0, -1, INT_MIN })
        EXPECT_EQ (random.nextInt (n), 0) << n;
}

TEST (SharedRandom, DefaultConstructedGeneratorsAreSeededDifferently)
{
    murl::SharedRandom first, second;
    // Four draws are compared as a sequence, because single values from differently seeded
    // generators could coincide by chance.
    std::vector<int> a, b;
    for (int i = 0; i < 4; ++i)
    {
        a.push_back (first.nextInt());
        b.push_back (second.nextInt());
    }
    EXPECT_NE (a, b);
}

TEST (SharedRandom, ConcurrentDrawsTakeEveryStepExactlyOnce)
{
    // Threads drawing at once from one generator must together see exactly the
    // single-threaded sequence: no step lost, none repeated.
    constexpr int threads = 4, drawsPerThread = 50000;
    constexpr juce::int64 seed = 0x5eed;
    murl::SharedRandom shared (seed);

    // The outer vector has its full size before any thread starts, and each thread touches only
    // its own element. The generator is therefore the only object they compete for.
    std::vector<std::vector<int>> drawn (threads);
    std::vector<std::thread> workers;
    // t is captured by value because the loop changes it while the threads are already running.
    // The objects captured by reference outlive the threads, which are joined below.
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&, t]
        {
            drawn[(size_t) t].reserve (drawsPerThread);
            for (int i = 0; i < drawsPerThread; ++i)
                drawn[(size_t) t].push_back (shared.nextInt());
        });
    for (auto& worker : workers)
        worker.join();

    std::vector<int> all;
    for (const auto& values : drawn)
        all.insert (all.end(), values.begin(), values.end());

    juce::Random reference (seed);
    std::vector<int> expected;
    for (int i = 0; i < threads * drawsPerThread; ++i)
        expected.push_back (reference.nextInt());

    // Which thread gets which step is not predictable, so both sides are sorted before comparing.
    // A lost step would leave a value missing, and a repeated one would show up as a surplus.
    std::sort (all.begin(), all.end());
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (all, expected);
}

TEST (SharedRandom, ModuleGeneratorDrawsWithoutAllocating)
{
    int i = 0;
    float f = 0.0f;
    EXPECT_NO_ALLOCATION (i = murl::sharedRandom.nextInt (8));
    EXPECT_NO_ALLOCATION (f = murl::sharedRandom.nextFloat());
    EXPECT_TRUE (i >= 0 && i < 8);
    EXPECT_TRUE (f >= 0.0f && f < 1.0f);
}
