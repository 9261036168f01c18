/*
 * Checks a multi-resolution store of signal extremes. Samples enter in blocks with a start time;
 * the finest level folds them into minimum and maximum entries in a ring, and each coarser level
 * folds pairs of entries from the level before it. A query picks a level by the length of the time
 * range and returns time-stamped points. The tests compare the entries with extremes computed
 * directly from the pushed signal, first on single levels, then through the whole chain, and last
 * with a thread pushing while another queries. A history has no levels until prepare has run with
 * a usable layout.
 */
#include "dsp/analysis/SignalHistory.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <thread>
#include <vector>

namespace
{
using murl::MinMaxPoint;
using murl::SignalHistory;

// The generator is seeded explicitly, so a failing test meets the same signal again on the next
// run.
std::vector<float> randomSignal (size_t count, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    std::vector<float> signal (count);
    for (auto& s : signal)
        s = value (random);
    return signal;
}

// The count must be at least 1 and start + count must stay within the signal: on an empty range
// min_element returns its end, which must not be dereferenced.
float minimumOf (const std::vector<float>& s, size_t start, size_t count)
{
    return *std::min_element (s.begin() + (long) start, s.begin() + (long) (start + count));
}

float maximumOf (const std::vector<float>& s, size_t start, size_t count)
{
    return *std::max_element (s.begin() + (long) start, s.begin() + (long) (start + count));
}

/** Pushes a signal in blocks, as the detector does, with the block's start time. */
void pushInBlocks (SignalHistory& history, const std::vector<float>& signal, int blockSize, double sampleRate)
{
    for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
    {
        // The last block takes what is left: 100 samples in blocks of 64 go in as 64 and 36.
        const auto n = (int) std::min<size_t> ((size_t) blockSize, signal.size() - start);
        history.pushBlock (signal.data() + start, n, (double) start / sampleRate);
    }
}

//==============================================================================
struct LevelLayout
{
    double sampleRate;
    // Expected ring lengths in entries, finest level first; the length of this list is also the
    // expected number of levels.
    std::vector<int> capacities;
    int finestSamplesPerEntry;

    friend void PrintTo (const LevelLayout& c, std::ostream* os) { *os << c.sampleRate << " Hz"; }
};

class SignalHistoryLayouts : public testing::TestWithParam<LevelLayout>
{
};

TEST_P (SignalHistoryLayouts, MakesLevelsWhileAScreenOfPointsFits)
{
    const auto& c = GetParam();
    SignalHistory history;
    // At 44100 Hz, 1 s shown with 400 points gives 110.25 samples per point; adding 0.5 and
    // truncating gives entries of 110 samples. A length of 10.1 s then needs 4049.2 entries, hence
    // a ring of 4050.
    history.prepare (10.1f, 1.0f, c.sampleRate, 400);

    ASSERT_EQ (history.getNumLevels(), (int) c.capacities.size());
    const SignalHistory::Level* level = history.getLevel (0);
    for (int i = 0; i < history.getNumLevels(); ++i)
    {
        // The loop advances by link and by index together, so it proves that both ways reach the
        // same level. After the last level the link must be null, which is checked below the loop.
        ASSERT_EQ (level, history.getLevel (i)) << "each level links to the next coarser one";
        EXPECT_EQ (level->getCapacity(), c.capacities[(size_t) i]) << "level " << i;
        EXPECT_EQ (level->getSamplesPerEntry(), c.finestSamplesPerEntry << i) << "level " << i;
        EXPECT_EQ (level->getFactor(), i == 0 ? c.finestSamplesPerEntry : 2) << "level " << i;
        // -1 marks a level that has not completed an entry yet.
        EXPECT_EQ (level->getLatestTime(), -1.0);
        level = level->getNextLevel();
    }
    EXPECT_EQ (level, nullptr);
}

// Each coarser ring has half the entries of the finer one, plus one: 4050, 2026, 1014, 508. The
// next would have 255, fewer than the 400 points asked for, so the chain ends there.
INSTANTIATE_TEST_SUITE_P (
    SampleRates, SignalHistoryLayouts,
    testing::Values (LevelLayout { 44100.0, { 4050, 2026, 1014, 508 }, 110 },
                     LevelLayout { 48000.0, { 4041, 2021, 1011, 506 }, 120 },
                     LevelLayout { 22050.0, { 4050, 2026, 1014, 508 }, 55 },
                     // Rates below 1000 Hz are taken as 1000 Hz.
                     LevelLayout { 500.0, { 3367, 1684, 843, 422 }, 3 }));

TEST (SignalHistory, DegenerateLayoutsEndOrStayEmpty)
{
    SignalHistory history;

    // One point per range: halving stops shrinking at two entries.
    history.prepare (1.0f, 0.1f, 1000.0, 1);
    // Ring lengths go 6, 4, 3, 2 after the finest level. Half of 2 plus one is 2 again, so without
    // a stop for this case the chain would never end.
    ASSERT_EQ (history.getNumLevels(), 5);
    EXPECT_EQ (history.getLevel (4)->getCapacity(), 2);

    struct Case { float length, range; int points; };
    // The last case fails by its point count: 44100 / 100000 + 0.5 truncates to zero samples per
    // entry. The same object is prepared again each time, so the levels of the earlier layout must
    // disappear too.
    for (const auto& c : { Case { 10.1f, 1.0f, 0 }, Case { 10.1f, 1.0f, -3 }, Case { 0.0f, 1.0f, 400 },
                           Case { -1.0f, 1.0f, 400 }, Case { 10.1f, 0.0f, 400 }, Case { 1.0f, 1.0f, 100000 } })
    {
        history.prepare (c.length, c.range, 44100.0, c.points);
        EXPECT_EQ (history.getNumLevels(), 0) << c.length << ", " << c.range << ", " << c.points;
        std::vector<MinMaxPoint> points;
        EXPECT_FALSE (history.getMinMaxPoints (points, 0.0, 1.0));
    }

    // A rate that is not a number must end up at the lower limit of 1000 Hz rather than spread
    // into the layout.
    history.prepare (10.1f, 1.0f, std::numeric_limits<double>::quiet_NaN(), 400);
    EXPECT_EQ (history.getSampleRate(), 1000.0);
}

//==============================================================================
class LevelBlockSizes : public testing::TestWithParam<int>
{
};

// The block sizes lie below, at and above the entry length of 110, so an entry may span many
// blocks and a block may finish several entries. The unfinished minimum and maximum have to
// survive from one call to the next.
TEST_P (LevelBlockSizes, CarriesPartialMinimaAndMaximaAcrossBlocksExactly)
{
    const auto blockSize = GetParam();
    constexpr int samplesPerEntry = 110, capacity = 64;
    constexpr double dt = 1.0 / 44100.0, start = 3.0;
    // The ring has room for 64 entries and the signal fills 50, so nothing wraps and entry e sits
    // at index e.
    SignalHistory::Level level (capacity, samplesPerEntry, samplesPerEntry);

    // The 37 extra samples never complete an entry; they must not show in the write index or in
    // the latest time.
    const auto signal = randomSignal ((size_t) samplesPerEntry * 50 + 37, 7u + (unsigned) blockSize);
    int completed = 0;
    for (size_t first = 0; first < signal.size(); first += (size_t) blockSize)
    {
        const auto n = (int) std::min<size_t> ((size_t) blockSize, signal.size() - first);
        const auto completedBefore = completed;
        // Whole entries so far, by integer division. With blocks of 64 the first block gives 64 /
        // 110 = 0 and the second 128 / 110 = 1, so pushBlock has to return false and then true.
        completed = (int) ((first + (size_t) n) / samplesPerEntry);
        EXPECT_EQ (level.pushBlock (signal.data() + first, n, start + (double) first * dt, dt), completed > completedBefore)
            << "block at " << first;
    }

    ASSERT_EQ (completed, 50);
    EXPECT_EQ (level.getWriteIndex(), 50);
    // The latest time is the end of the newest whole entry, here 5500 samples after the start, not
    // the end of the pushed samples.
    EXPECT_NEAR (level.getLatestTime(), start + 50 * samplesPerEntry * dt, 1.0e-9);
    for (int e = 0; e < completed; ++e)
    {
        EXPECT_EQ (level.getMinimum (e), minimumOf (signal, (size_t) e * samplesPerEntry, samplesPerEntry)) << "entry " << e;
        EXPECT_EQ (level.getMaximum (e), maximumOf (signal, (size_t) e * samplesPerEntry, samplesPerEntry)) << "entry " << e;
    }
    EXPECT_FALSE (level.pushBlock (signal.data(), 0, 0.0, dt));
}

INSTANTIATE_TEST_SUITE_P (Sizes, LevelBlockSizes, testing::Values (64, 1, 7, 109, 110, 111, 500));

TEST (SignalHistoryLevel, RingWrapsAndKeepsTheNewestEntries)
{
    // One call pushes 11 entries into a ring of 4, so the ring is overwritten more than twice
    // within a single block.
    SignalHistory::Level level (4, 10, 10);
    const auto signal = randomSignal (10 * 11, 3u);
    level.pushBlock (signal.data(), (int) signal.size(), 0.0, 0.001);

    EXPECT_EQ (level.getWriteIndex(), 11 % 4);
    for (int e = 7; e < 11; ++e) // entries 7 .. 10 sit at 3, 0, 1, 2
        EXPECT_EQ (level.getMaximum (e % 4), maximumOf (signal, (size_t) e * 10, 10)) << "entry " << e;
}

//==============================================================================
TEST (SignalHistory, CoarserLevelsHoldThePairedExtremesOfTheFinerOnes)
{
    SignalHistory history;
    history.prepare (10.1f, 1.0f, 44100.0, 400);
    // 132423 samples make 1203, 601, 300 and 150 whole entries on the four levels. None of the
    // rings wraps, so the entry number can be used directly as the index below.
    const auto signal = randomSignal (44100 * 3 + 123, 11u);
    pushInBlocks (history, signal, 64, 44100.0);

    for (int l = 0; l < history.getNumLevels(); ++l)
    {
        const auto* level = history.getLevel (l);
        const auto span = (size_t) level->getSamplesPerEntry();
        const auto entries = (int) (signal.size() / span);
        ASSERT_EQ (level->getWriteIndex(), entries % level->getCapacity()) << "level " << l;
        EXPECT_NEAR (level->getLatestTime(), (double) entries * (double) span / 44100.0, 1.0e-9);
        for (int e = 0; e < entries; ++e)
        {
            ASSERT_EQ (level->getMinimum (e), minimumOf (signal, (size_t) e * span, span)) << "level " << l << ", entry " << e;
            ASSERT_EQ (level->getMaximum (e), maximumOf (signal, (size_t) e * span, span)) << "level " << l << ", entry " << e;
        }
    }
}

TEST (SignalHistory, OneSamplePerEntryKeepsOnlyTheMinimumRing)
{
    SignalHistory history;
    history.prepare (1.0f, 0.004f, 1000.0, 4); // (0.004 / 4) x 1000 + 0.5 gives one sample per entry
    ASSERT_GE (history.getNumLevels(), 2);
    ASSERT_EQ (history.getLevel (0)->getSamplesPerEntry(), 1);

    const auto signal = randomSignal (40, 5u);
    pushInBlocks (history, signal, 16, 1000.0);
    EXPECT_TRUE (history.readAndClearNewDataFlag());

    const auto* finest = history.getLevel (0);
    const auto* pairs = history.getLevel (1);
    for (int e = 0; e < 40; ++e)
    {
        // With one sample per entry both extremes are the sample itself, so both getters must
        // return it.
        EXPECT_EQ (finest->getMinimum (e), signal[(size_t) e]);
        EXPECT_EQ (finest->getMaximum (e), signal[(size_t) e]);
    }
    for (int e = 0; e < 20; ++e)
    {
        EXPECT_EQ (pairs->getMinimum (e), std::min (signal[(size_t) (2 * e)], signal[(size_t) (2 * e + 1)]));
        EXPECT_EQ (pairs->getMaximum (e), std::max (signal[(size_t) (2 * e)], signal[(size_t) (2 * e + 1)]));
    }
}

//==============================================================================
struct QueryCase
{
    double rangeSeconds;
    int expectedSamplesPerEntry;

    friend void PrintTo (const QueryCase& c, std::ostream* os) { *os << c.rangeSeconds << " s"; }
};

class SignalHistoryQueries : public testing::TestWithParam<QueryCase>
{
};

TEST_P (SignalHistoryQueries, PickTheCoarsestLevelThatStillGivesEnoughPoints)
{
    const auto& c = GetParam();
    constexpr double rate = 44100.0;
    SignalHistory history;
    history.prepare (10.1f, 1.0f, rate, 400);
    // 12.3 s is more than the 10.1 s the rings hold, so the queries run on rings that have already
    // wrapped.
    const auto signal = randomSignal ((size_t) (12.3 * rate), 21u);
    pushInBlocks (history, signal, 64, rate);
    const auto now = history.getNow();
    // The present is the end of all pushed samples, including those still in an unfinished entry.
    ASSERT_NEAR (now, (double) signal.size() / rate, 1.0e-9);

    std::vector<MinMaxPoint> points;
    ASSERT_TRUE (history.getMinMaxPoints (points, now - c.rangeSeconds, now));

    const auto span = c.expectedSamplesPerEntry;
    // For example 10 s at 880 samples per entry gives 501 points. One more or less is allowed,
    // because the range ends need not fall on entry borders.
    const auto expectedCount = (int) (c.rangeSeconds * rate / span);
    EXPECT_NEAR ((double) points.size(), expectedCount, 1.0);
    ASSERT_GE (points.size(), 2u);
    EXPECT_NEAR (points[1].time - points[0].time, span / rate, 1.0e-9);

    // Each point holds the extremes of the samples its span covers, stamped with the span's start.
    for (size_t i = 0; i < points.size(); ++i)
    {
        // Rounding undoes the division by the rate and recovers the exact sample number. Entries
        // start at whole multiples of the span, as the first block was pushed at time 0.
        const auto first = (size_t) std::llround (points[i].time * rate);
        ASSERT_EQ (first % (size_t) span, 0u) << "point " << i;
        ASSERT_EQ (points[i].minimum, minimumOf (signal, first, (size_t) span)) << "point " << i;
        ASSERT_EQ (points[i].maximum, maximumOf (signal, first, (size_t) span)) << "point " << i;
    }
    EXPECT_LE (points.back().time + span / rate, now + 1.0e-9);
    EXPECT_GT (points.back().time + 2 * span / rate, now) << "the newest whole entry is included";
}

// 2 s gives 400.9 points at 220 samples per entry but only 200 at 440, so 220 is chosen. For 0.5 s
// and 0.01 s even the finest level gives fewer than 400 points, and it is used all the same. The
// 10 s range ends at the coarsest level there is.
INSTANTIATE_TEST_SUITE_P (Ranges, SignalHistoryQueries,
                          testing::Values (QueryCase { 10.0, 880 }, QueryCase { 0.5, 110 }, QueryCase { 1.0, 110 },
                                           QueryCase { 2.0, 220 }, QueryCase { 4.0, 440 }, QueryCase { 0.01, 110 }));

TEST (SignalHistory, QueriesOutsideTheStoredDataFailAndLeaveThePointsAlone)
{
    constexpr double rate = 44100.0;
    SignalHistory history;
    // A recognisable point placed in the vector beforehand: a refused query must neither clear nor
    // change it.
    const std::vector<MinMaxPoint> untouched { { 1.0, 2.0f, 3.0f } };
    auto points = untouched;

    EXPECT_FALSE (history.getMinMaxPoints (points, 0.0, 1.0)) << "no levels";

    history.prepare (10.1f, 1.0f, rate, 400);
    const auto signal = randomSignal ((size_t) (12.0 * rate), 33u);
    history.pushBlock (signal.data(), 100, 0.0); // less than one finest entry
    EXPECT_FALSE (history.readAndClearNewDataFlag());
    EXPECT_FALSE (history.getMinMaxPoints (points, -0.5, history.getNow())) << "no entry yet";

    pushInBlocks (history, signal, 64, rate);
    EXPECT_TRUE (history.readAndClearNewDataFlag());
    const auto now = history.getNow();

    // The finest ring holds 4050 x 110 samples, 10.1 s.
    EXPECT_FALSE (history.getMinMaxPoints (points, now - 10.5, now - 10.0)) << "older than the ring";
    // Here both times lie inside the stored data, so the query can only be refused for their
    // order. Infinite and not-a-number starts follow as further invalid ranges.
    EXPECT_FALSE (history.getMinMaxPoints (points, now - 0.2, now - 0.3)) << "end before start";
    EXPECT_FALSE (history.getMinMaxPoints (points, -std::numeric_limits<double>::infinity(), now));
    EXPECT_FALSE (history.getMinMaxPoints (points, std::numeric_limits<double>::quiet_NaN(), now));
    ASSERT_EQ (points.size(), 1u);
    EXPECT_EQ (points[0].time, untouched[0].time);

    // The start is 0.1 s younger than the oldest entry, which shows that the refusals above depend
    // on the range and not on the state of the history.
    EXPECT_TRUE (history.getMinMaxPoints (points, now - 10.0, now - 9.5)) << "inside the ring";
}

TEST (SignalHistory, RangeEndsInTheFutureReadAsNow)
{
    constexpr double rate = 44100.0;
    SignalHistory history;
    history.prepare (10.1f, 1.0f, rate, 400);
    pushInBlocks (history, randomSignal ((size_t) (3.0 * rate), 44u), 64, rate);
    const auto now = history.getNow();

    // Same level (1 s at 400 points) for both, so the overlap must agree.
    std::vector<MinMaxPoint> upToNow, pastNow;
    // The level follows from the requested length, future part included: 1 s and 0.999 s both lead
    // to entries of 110 samples. The reference asks for 0.5 s and also ends at the finest level,
    // so the points can be compared one to one.
    ASSERT_TRUE (history.getMinMaxPoints (upToNow, now - 0.5, now + 0.5));
    ASSERT_TRUE (history.getMinMaxPoints (pastNow, now - 0.5, now + 0.5 - 1.0e-3));
    std::vector<MinMaxPoint> reference;
    ASSERT_TRUE (history.getMinMaxPoints (reference, now - 0.5, now));
    ASSERT_EQ (upToNow.size(), reference.size());
    EXPECT_EQ (pastNow.size(), reference.size());
    for (size_t i = 0; i < reference.size(); ++i)
        EXPECT_EQ (upToNow[i].time, reference[i].time);
    EXPECT_LE (upToNow.back().time, now);

    std::vector<MinMaxPoint> future { { 1.0, 0.0f, 0.0f } };
    // A range wholly after the present counts as answered and empties the vector, unlike a range
    // that is too old, which is refused and leaves the vector as it was.
    EXPECT_TRUE (history.getMinMaxPoints (future, now + 1.0, now + 2.0));
    EXPECT_TRUE (future.empty()) << "nothing is stored after now";
}

//==============================================================================
TEST (SignalHistory, PushingNeitherAllocatesNorFrees)
{
    SignalHistory history;
    history.prepare (10.1f, 1.0f, 44100.0, 400);
    const auto signal = randomSignal (44100, 55u);
    // The preparation and the signal are made before the measured call, so only the pushing itself
    // is counted.
    EXPECT_NO_ALLOCATION (pushInBlocks (history, signal, 64, 44100.0));
}

TEST (SignalHistory, QueriesRunBesideThePushingThread)
{
    constexpr double rate = 44100.0;
    SignalHistory history;
    history.prepare (10.1f, 1.0f, rate, 400);
    std::atomic<bool> stop { false };

    // A sawtooth of period 1000 samples: every entry's extremes follow from
    // its position, so an entry read while it was being replaced shows.
    const auto valueAt = [] (long long sample) { return (float) (sample % 1000) / 1000.0f; };

    // The producer runs without pauses, so the signal's time passes much faster than the clock and
    // the rings are overwritten many times during the test.
    std::thread audio ([&] {
        std::vector<float> block (64);
        for (long long b = 0; ! stop.load(); ++b)
        {
            for (int i = 0; i < 64; ++i)
                block[(size_t) i] = valueAt (b * 64 + i);
            history.pushBlock (block.data(), 64, (double) (b * 64) / rate);
        }
    });

    // Ranges of 1 s read the finest level well inside its ring; ranges of
    // 10.1 s read the coarsest level (880 samples per entry) up to one or
    // two entries from its oldest, which the pushes keep overwriting.
    int answered = 0, query = 0, longAnswered = 0;
    std::vector<MinMaxPoint> points;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (400);
    while (std::chrono::steady_clock::now() < end)
    {
        // The result does not matter here; the call is made so that the flag is cleared while the
        // other thread may be setting it.
        history.readAndClearNewDataFlag();
        const auto range = ++query % 2 == 0 ? 1.0 : 10.1;
        const auto span = range < 2.0 ? 110 : 880;
        const auto now = history.getNow();
        // A refusal is allowed: there may be no entry yet, or pushes may have overtaken the start
        // of the range since the present was read. The counters checked at the end make sure that
        // this is not the usual outcome.
        if (! history.getMinMaxPoints (points, now - range, now))
            continue;

        ++answered;
        longAnswered += span == 880 ? 1 : 0;
        for (size_t i = 0; i < points.size(); ++i)
        {
            if (i > 0)
            {
                ASSERT_NEAR (points[i].time - points[i - 1].time, span / rate, 1.0e-9);
            }
            if (points[i].time < 0.0)
                continue; // before the first push: never written

            const auto first = std::llround (points[i].time * rate);
            // The sawtooth stays within 0 .. 0.999, so these starting values give way to real
            // samples. An entry starting at sample 990 covers 990 .. 1099, passes the jump, and
            // must hold 0 and 0.999.
            auto lowest = 1.0f, highest = 0.0f;
            for (long long s = first; s < first + span; ++s)
            {
                lowest = std::min (lowest, valueAt (s));
                highest = std::max (highest, valueAt (s));
            }
            ASSERT_EQ (points[i].minimum, lowest) << "point " << i << " at " << points[i].time;
            ASSERT_EQ (points[i].maximum, highest) << "point " << i << " at " << points[i].time;
        }
    }
    stop = true;
    audio.join();
    EXPECT_GT (answered, 10);
    // Without this check the test could pass on the short ranges alone, which stay far from the
    // entries being overwritten.
    EXPECT_GT (longAnswered, 0);
}
} // namespace
