/*
 * Checks a ring of time-stamped records that one side fills and another copies out. The writer
 * adds or rewrites records and then advances the latest time, which moves the window's start and
 * makes records up to that time visible. The reader asks for a stretch of time ending at the
 * latest time. A dirty flag, cleared by reading it, tells whether the window's content changed.
 * The last test runs both sides at once and looks for damaged or misordered copies.
 */
#include "trigger/DetectorDisplayEvent.h"
#include "platform/LocatedDataCollector.h"
#include "engine/generator/SoundPlaybackEvent.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
using PlaybackCollector = murl::LocatedDataCollector<murl::SoundPlaybackEvent>;
using DetectorCollector = murl::LocatedDataCollector<murl::DetectorDisplayEvent>;

std::vector<double> timesOf (const std::vector<murl::SoundPlaybackEvent>& events)
{
    std::vector<double> times;
    for (const auto& e : events)
        times.push_back (e.time);
    return times;
}

// Tests that look only at times can leave out the id; those that follow single records through the
// ring number them.
void addPlayback (PlaybackCollector& collector, double time, int soundId = 0)
{
    collector.add ({ time, soundId, 1.0f });
}
} // namespace

TEST (LocatedDataCollector, FreshCollectorIsEmptyAndStaysClean)
{
    PlaybackCollector collector;
    EXPECT_EQ (collector.getCapacity(), 512);
    EXPECT_EQ (collector.getRetention(), 5.0);
    EXPECT_EQ (collector.getNewestIndex(), -1);

    // There is no record to drop, so the window stays where it is and nothing becomes dirty.
    collector.advanceTo (3.0);
    EXPECT_FALSE (collector.consumeDirty());

    // Starts with one default record, so the check below proves that getRecent clears the caller's
    // vector and does not append to it.
    std::vector<murl::SoundPlaybackEvent> out { {} };
    collector.getRecent (out, 5.0);
    EXPECT_TRUE (out.empty());
}

TEST (LocatedDataCollector, AdvanceMovesTheWindowPastRecordsOlderThanTheRetention)
{
    PlaybackCollector collector;
    collector.setCapacity (8192);
    collector.setRetention (1.0);

    addPlayback (collector, 1.0, 3);
    addPlayback (collector, 1.5, 4);
    addPlayback (collector, 2.0, 5);
    // Adding alone makes the collector dirty. This call also clears the flag, so the later check
    // sees only what advancing did.
    EXPECT_TRUE (collector.consumeDirty());
    EXPECT_EQ (collector.getNewestIndex(), 2);
    EXPECT_EQ (collector.getWriteIndex(), 3);

    // The window now starts at 2.2 - 1.0 = 1.2: the record at 1.0 falls out and the one at 1.5,
    // index 1, becomes the oldest.
    collector.advanceTo (2.2);
    EXPECT_EQ (collector.getOldestIndex(), 1);
    EXPECT_TRUE (collector.consumeDirty());
    EXPECT_EQ (collector.getLatestTime(), 2.2);

    std::vector<murl::SoundPlaybackEvent> out;
    collector.getRecent (out, 1.0);
    EXPECT_EQ (timesOf (out), (std::vector<double> { 1.5, 2.0 }));
    EXPECT_EQ (out[0].soundId, 4);

    // A window that does not move leaves the collector clean.
    collector.advanceTo (2.3);
    EXPECT_FALSE (collector.consumeDirty());

    // Everything older than now - retention: the window becomes empty.
    collector.advanceTo (3.5);
    // An empty window is expressed by the oldest index meeting the write index, here both 3.
    EXPECT_EQ (collector.getOldestIndex(), collector.getWriteIndex());
    EXPECT_TRUE (collector.consumeDirty());
    collector.getRecent (out, 1.0);
    EXPECT_TRUE (out.empty());
}

TEST (LocatedDataCollector, GetRecentHonoursTheWindowAndTheLatestTime)
{
    PlaybackCollector collector;
    // Long enough to keep all ten records, so only the window passed to getRecent and the latest
    // time limit the result.
    collector.setRetention (10.0);
    for (int i = 0; i < 10; ++i)
        addPlayback (collector, 0.5 * i); // 0 .. 4.5 s

    collector.advanceTo (3.2);
    std::vector<murl::SoundPlaybackEvent> out;

    struct Case
    {
        double window;
        std::vector<double> expected;
    };
    // With the latest time at 3.2, a window of 1.0 starts at 2.2 and gives 2.5 and 3.0, while 0.1
    // starts at 3.1 and finds nothing. A window of 20 reaches back before the first record and is
    // still cut off at 3.2.
    const Case cases[] = {
        { 1.0, { 2.5, 3.0 } },            // records after 3.2 were logged in the running block
        { 0.1, {} },
        { 1.2, { 2.0, 2.5, 3.0 } },       // a record exactly at the window's start is inside
        { 20.0, { 0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0 } },
    };
    for (const auto& c : cases)
    {
        collector.getRecent (out, c.window);
        EXPECT_EQ (timesOf (out), c.expected) << "window " << c.window;
    }
}

TEST (LocatedDataCollector, WindowThatWrapsTheRingIsSearchedAndCopiedInOrder)
{
    PlaybackCollector collector;
    collector.setCapacity (8);
    collector.setRetention (0.5);

    // 13 records at 0.125 s steps: the ring keeps 5 .. 12, record 8 at index 0.
    for (int i = 0; i < 13; ++i)
        addPlayback (collector, 0.125 * i, i);

    struct Case
    {
        double now;
        int oldestIndex;
        std::vector<int> ids;
    };
    // Record i has time 0.125 * i and index i % 8. At 1.1 the window starts at 0.6, so record 5
    // (0.625) is the oldest and record 9 (1.125) is still too new. At 1.4 it starts at 0.9, which
    // drops record 7 (0.875) and moves the start to record 8 at index 0. At 1.6 it starts at 1.1
    // and begins with record 9 at index 1.
    const Case cases[] = {
        { 1.1, 5, { 5, 6, 7, 8 } },   // window 0.6 .. 1.1 crosses the wrap
        { 1.4, 0, { 8, 9, 10, 11 } }, // the search crossed it
        { 1.6, 1, { 9, 10, 11, 12 } },
    };

    std::vector<murl::SoundPlaybackEvent> out;
    for (const auto& c : cases)
    {
        collector.advanceTo (c.now);
        EXPECT_EQ (collector.getOldestIndex(), c.oldestIndex) << "now " << c.now;

        collector.getRecent (out, collector.getRetention());
        std::vector<int> ids;
        for (const auto& e : out)
            ids.push_back (e.soundId);
        EXPECT_EQ (ids, c.ids) << "now " << c.now;
    }
}

TEST (LocatedDataCollector, OverfilledWindowReturnsTheNewestCapacityRecords)
{
    PlaybackCollector collector;
    // The 40 records span 0.39 s, well within the default retention of 5 s, so it is the capacity
    // that limits what is left: records 24 to 39.
    collector.setCapacity (16);
    for (int i = 0; i < 40; ++i)
        addPlayback (collector, 0.01 * i, i);
    collector.advanceTo (1.0);

    std::vector<murl::SoundPlaybackEvent> out;
    collector.getRecent (out, 5.0);
    ASSERT_EQ (out.size(), 16u);
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ (out[i].soundId, 24 + (int) i);
}

TEST (LocatedDataCollector, DetectorEventsStayVisibleUntilTheirLengthHasPassed)
{
    DetectorCollector detector;
    // Gets the same times and retention as the detector, but its records have no length. The
    // different results therefore come from the length alone.
    PlaybackCollector playback;
    detector.setRetention (1.0);
    playback.setRetention (1.0);

    detector.add ({ 1.0, murl::DetectorDisplayEvent::detectedHit, 0.5f, 1.5f, 0.0f }); // ends at 2.5
    detector.add ({ 2.0, murl::DetectorDisplayEvent::gridMark, 1.0f, 0.0f, 0.0f });
    addPlayback (playback, 1.0);
    addPlayback (playback, 2.0);

    // Both windows start at 1.6. The hit is judged by its end at 2.5 and stays, although its start
    // at 1.0 lies before the window; the playback record at 1.0 is dropped.
    detector.advanceTo (2.6);
    playback.advanceTo (2.6);

    std::vector<murl::DetectorDisplayEvent> detectorOut;
    std::vector<murl::SoundPlaybackEvent> playbackOut;
    detector.getRecent (detectorOut, 1.0);
    playback.getRecent (playbackOut, 1.0);

    ASSERT_EQ (detectorOut.size(), 2u);
    EXPECT_EQ (detectorOut[0].time, 1.0);
    EXPECT_EQ (timesOf (playbackOut), (std::vector<double> { 2.0 }));

    detector.advanceTo (3.6); // the hit ended 1.1 s ago, the mark 1.6 s ago
    detector.getRecent (detectorOut, 1.0);
    EXPECT_TRUE (detectorOut.empty());
}

TEST (LocatedDataCollector, RewriteUpdatesTheRecordWithTheSameTime)
{
    DetectorCollector collector;
    collector.add ({ 1.0, 0, 0.3f, 0.0f, 0.0f });
    collector.add ({ 1.2, 2, 1.0f, 0.0f, 0.0f });
    collector.add ({ 1.4, 5, 0.7f, 1.0f, 440.0f });
    // Makes the three records visible to getRecent. The flag is then cleared so that the next
    // check sees the rewrite only.
    collector.advanceTo (1.5);
    (void) collector.consumeDirty();

    // The open hit at 1.0 s grows: found behind two newer records.
    EXPECT_TRUE (collector.rewrite ({ 1.0, 0, 0.6f, 0.45f, 0.0f }));
    EXPECT_TRUE (collector.consumeDirty());

    std::vector<murl::DetectorDisplayEvent> out;
    collector.getRecent (out, 5.0);
    ASSERT_EQ (out.size(), 3u);
    EXPECT_EQ (out[0].level, 0.6f);
    EXPECT_EQ (out[0].length, 0.45f);
    EXPECT_EQ (out[2].frequency, 440.0f);

    // No record at that time (the search stops at the older 1.0 s record).
    EXPECT_FALSE (collector.rewrite ({ 1.1, 0, 0.9f, 0.1f, 0.0f }));
    // A rewrite that finds no record must leave the flag alone, or the reader would fetch
    // unchanged data.
    EXPECT_FALSE (collector.consumeDirty());

    // A record before the window's start is not reached.
    collector.setRetention (0.3);
    collector.advanceTo (1.8); // the 1.0 s hit ended at 1.45: the window starts at the 1.4 s record
    // The window starts at 1.8 - 0.3 = 1.5. The records at 1.0 and 1.2 have ended before that,
    // while the one at 1.4 lasts a second and ends at 2.4.
    EXPECT_EQ (collector.getOldestIndex(), 2);
    EXPECT_FALSE (collector.rewrite ({ 1.0, 0, 0.9f, 0.5f, 0.0f }));
}

TEST (LocatedDataCollector, BlobsHoldTheRecordsLittleEndianBackToBack)
{
    // Expected bytes built field by field, independent of the struct layout.
    auto appendDouble = [] (std::vector<unsigned char>& bytes, double v) {
        // Copies the bit pattern into an integer. The shifts below then give the lowest byte first
        // on a machine of either byte order.
        std::uint64_t bits;
        std::memcpy (&bits, &v, 8);
        for (int i = 0; i < 8; ++i)
            bytes.push_back ((unsigned char) (bits >> (8 * i)));
    };
    auto append32 = [] (std::vector<unsigned char>& bytes, std::uint32_t bits) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back ((unsigned char) (bits >> (8 * i)));
    };
    auto floatBits = [] (float v) {
        std::uint32_t bits;
        std::memcpy (&bits, &v, 4);
        return bits;
    };
    auto bytesOf = [] (const juce::var& blob) {
        const auto* block = blob.getBinaryData();
        // A void var has no binary block; it is turned into an empty vector so that it can be
        // compared like the others.
        if (block == nullptr)
            return std::vector<unsigned char> {};
        const auto* data = static_cast<const unsigned char*> (block->getData());
        return std::vector<unsigned char> (data, data + block->getSize());
    };

    // Negative values check the sign's encoding: the id -3 becomes 0xFFFFFFFD, stored as FD FF FF
    // FF. Each record takes 8 + 4 + 4 = 16 bytes, 32 for both with no padding between them.
    const std::vector<murl::SoundPlaybackEvent> playback { { 1.25, 7, 0.5f }, { -2.0, -3, 1.0f } };
    std::vector<unsigned char> expected;
    for (const auto& e : playback)
    {
        appendDouble (expected, e.time);
        append32 (expected, (std::uint32_t) e.soundId);
        append32 (expected, floatBits (e.level));
    }
    EXPECT_EQ (bytesOf (murl::toDisplayBlob (playback)), expected);

    // One record here takes 8 + 4 * 4 = 24 bytes.
    const std::vector<murl::DetectorDisplayEvent> detector { { 3.5, 5, 0.25f, 1.0f, 440.0f } };
    expected.clear();
    appendDouble (expected, 3.5);
    append32 (expected, 5);
    append32 (expected, floatBits (0.25f));
    append32 (expected, floatBits (1.0f));
    append32 (expected, floatBits (440.0f));
    EXPECT_EQ (bytesOf (murl::toDisplayBlob (detector)), expected);

    // No records give a void var, not a binary block of length zero.
    EXPECT_TRUE (murl::toDisplayBlob (std::vector<murl::SoundPlaybackEvent> {}).isVoid());
}

TEST (LocatedDataCollector, DefaultRecordAndCapacityChangeEmptyingTheWindow)
{
    const murl::SoundPlaybackEvent defaultEvent;
    EXPECT_EQ (defaultEvent.time, 0.0);
    EXPECT_EQ (defaultEvent.soundId, 0);
    EXPECT_EQ (defaultEvent.level, 1.0f);

    PlaybackCollector collector;
    addPlayback (collector, 0.5, 9);
    // Changing the capacity discards the record added above and sets both indices back to 0.
    collector.setCapacity (4);
    EXPECT_EQ (collector.getCapacity(), 4);
    EXPECT_EQ (collector.getWriteIndex(), 0);
    EXPECT_EQ (collector.getOldestIndex(), 0);

    // The window is empty again; new records go on from index 0.
    std::vector<murl::SoundPlaybackEvent> out;
    collector.advanceTo (0.6);
    collector.getRecent (out, 5.0);
    EXPECT_TRUE (out.empty());
    addPlayback (collector, 0.7, 10);
    collector.getRecent (out, 5.0);
    EXPECT_TRUE (out.empty()); // logged after the latest time
    collector.advanceTo (0.8);
    collector.getRecent (out, 5.0);
    ASSERT_EQ (out.size(), 1u);
    EXPECT_EQ (out[0].soundId, 10);
}

TEST (LocatedDataCollector, WriterSideNeverAllocates)
{
    DetectorCollector collector;
    collector.setCapacity (32768);
    // The loop covers about 50 s, far more than this retention, so the window's start moves on
    // during the check as well.
    collector.setRetention (11.1);

    EXPECT_NO_ALLOCATION ({
        double time = 0.0;
        for (int block = 0; block < 5000; ++block)
        {
            time += 0.01;
            if (block % 7 == 0)
                collector.add ({ time, 0, 0.5f, 0.0f, 0.0f });
            // Aims at the record of the last block divisible by 7. The result is ignored, because
            // a successful rewrite and a search that finds nothing must both do without
            // allocation.
            collector.rewrite ({ time - 0.01 * (block % 7), 0, 0.6f, 0.01f * (float) (block % 7), 0.0f });
            collector.advanceTo (time + 0.01);
        }
    });
}

TEST (LocatedDataCollector, ReaderNeverSeesTornOrDisorderedRecordsWhileTheWriterRuns)
{
    // The writer logs hits whose fields all derive from one counter and keeps
    // rewriting the open hit; a copy that mixed two writes would break the
    // pattern, and one that the writer overtook would break the order. The
    // writer runs flat out (far faster than audio blocks come) until the
    // reader has made enough copies.
    DetectorCollector collector;
    // Hits come every 3 ms, so 0.5 s would hold about 166 of them. With only 64 places the writer
    // keeps overwriting the oldest records while the reader copies.
    collector.setCapacity (64);
    collector.setRetention (0.5);
    std::atomic<bool> stop { false };

    std::thread writer ([&] {
        double time = 0.0;
        // Negative until the first hit at block 3, so the first two blocks rewrite nothing.
        double openHit = -1.0;
        for (int block = 1; ! stop.load (std::memory_order_relaxed); ++block)
        {
            time += 0.001;
            if (block % 3 == 0)
            {
                openHit = time;
                collector.add ({ time, 0, 1.0f, 1.0f, 1.0f });
            }
            else if (openHit >= 0.0)
            {
                // Below 1000, so the float holds it exactly, and the same value in three fields
                // makes a mixed copy show as unequal fields.
                const auto v = (float) (block % 1000);
                collector.rewrite ({ openHit, 0, v, v, v });
            }
            collector.advanceTo (time);
        }
    });

    std::vector<murl::DetectorDisplayEvent> out;
    out.reserve (64);
    int nonEmpty = 0; // copies that held records
    // Only copies that held records count towards the 20000, since an empty one proves nothing.
    // The number of readings is capped so that a writer that never delivers fails the test and
    // does not hang it.
    for (int reading = 0; nonEmpty < 20000; ++reading)
    {
        ASSERT_LT (reading, 100000000) << "the writer never filled the window";
        collector.getRecent (out, 0.5);
        ASSERT_LE (out.size(), 64u);
        for (size_t i = 0; i < out.size(); ++i)
        {
            const auto& e = out[i];
            ASSERT_TRUE (e.level == e.length && e.length == e.frequency) << "torn record at " << e.time;
            if (i > 0)
            {
                // Strictly rising, because every hit is added at a later time than the one before.
                // An equal or earlier time means that a place was reused during the copy.
                ASSERT_LT (out[i - 1].time, e.time);
            }
        }
        nonEmpty += out.empty() ? 0 : 1;
    }

    stop = true;
    writer.join();
}
