/*
 * Checks that the tuning starts at 440 Hz, that settings outside 400 to 500 Hz are clamped, and
 * that a frequency and its base-2 logarithm read together belong together. The last test calls set
 * on a writer thread while the test thread keeps calling get.
 */
#include "state/ranges/ReferenceTuning.h"
#include "support/ReferenceTuningGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using murl::ReferenceTuning;
using drumvex3::test::ReferenceTuningGuard;

TEST (ReferenceTuning, StartsAt440Hz)
{
    const auto tuning = ReferenceTuning::get();
    EXPECT_EQ (tuning.frequency, 440.0);
    EXPECT_NEAR (tuning.log2Frequency, 8.78135971352, 1.0e-11);
}

TEST (ReferenceTuning, SettingsAreClampedTo400To500Hz)
{
    ReferenceTuningGuard restore;
    struct Case { float setting; double frequency; };
    // NaN fails every ordered comparison, so the clamp needs a defined result for it: the lower
    // bound, 400 Hz.
    const Case cases[] = {
        { 432.0f, 432.0 },
        { 1000.0f, 500.0 },
        { 100.0f, 400.0 },
        { 500.0f, 500.0 },
        { 442.5f, 442.5 },
        { std::numeric_limits<float>::quiet_NaN(), 400.0 },
        { std::numeric_limits<float>::infinity(), 500.0 },
        { -std::numeric_limits<float>::infinity(), 400.0 },
    };
    for (const auto& c : cases)
    {
        ReferenceTuning::set (c.setting);
        EXPECT_EQ (ReferenceTuning::getFrequency(), c.frequency) << "setting " << c.setting;
        EXPECT_EQ (ReferenceTuning::get().log2Frequency, std::log2 (c.frequency)) << "setting " << c.setting;
    }
}

// The message thread changes the tuning while an audio thread reads it: the
// reader must always get a frequency that was set, with its own logarithm.
TEST (ReferenceTuning, ReadersAlwaysSeeAMatchingPair)
{
    ReferenceTuningGuard restore;
    std::atomic<bool> done { false };
    std::thread writer ([&]
    {
        for (int i = 0; i < 50000; ++i)
            ReferenceTuning::set ((i & 1) != 0 ? 415.0f : 466.0f);
        done = true;
    });

    int mismatches = 0, reads = 0;
    // Reading goes on until at least 1000 reads are made, even when the writer finishes before the
    // loop starts.
    while (! done || reads < 1000)
    {
        const auto tuning = ReferenceTuning::get();
        // 440 Hz is accepted too, since a read can come before the writer's first set.
        mismatches += (tuning.frequency != 415.0 && tuning.frequency != 466.0 && tuning.frequency != 440.0) ? 1 : 0;
        mismatches += tuning.log2Frequency != std::log2 (tuning.frequency) ? 1 : 0;
        ++reads;
    }
    writer.join();
    EXPECT_EQ (mismatches, 0) << "in " << reads << " reads";
}
