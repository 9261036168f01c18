#include "trigger/TriggerEventQueue.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{
using Events = std::vector<TriggerEvent>;

TriggerEvent event (int kind, int offset, float value = 0.0f, int index = 0)
{
    return { kind, offset, index, value, false };
}

std::string describe (const Events& events)
{
    std::ostringstream text;
    for (const auto& e : events)
        text << "{" << e.kind << " @" << e.offset << " v" << e.value << " i" << e.index << "} ";
    return text.str();
}

// Runs consecutive blocks of 64 samples with look-ahead and window 48 (the
// case the processor makes: the look-ahead is both) and returns what each
// block emitted. Blocks beyond `input` get no new events. Each block's list
// has room for what falls due, as the processor's has.
std::vector<Events> runBlocks (std::vector<Events> input, int blocks, int lookAhead = 48, int blockLength = 64)
{
    murl::TriggerEventQueue queue;
    queue.prepare (blockLength);
    input.resize ((size_t) blocks);

    std::vector<Events> output;
    for (auto& block : input)
    {
        block.reserve (64);
        queue.process (block, lookAhead, lookAhead, blockLength);
        output.push_back (block);
    }
    return output;
}

// Compares kind, offset, index and value (the flag is the queue's own business).
void expectEmitted (const Events& actual, const Events& expected, const std::string& where)
{
    ASSERT_EQ (actual.size(), expected.size()) << where << ": got " << describe (actual);
    for (size_t i = 0; i < actual.size(); ++i)
    {
        EXPECT_EQ (actual[i].kind, expected[i].kind) << where << " #" << i;
        EXPECT_EQ (actual[i].offset, expected[i].offset) << where << " #" << i;
        EXPECT_EQ (actual[i].index, expected[i].index) << where << " #" << i;
        EXPECT_FLOAT_EQ (actual[i].value, expected[i].value) << where << " #" << i;
    }
}

struct MergeCase
{
    const char* name;
    Events firstBlock;
    Events expectedFirst, expectedSecond;
};

const MergeCase mergeCases[] = {
    { "a hit with nothing after it is emitted one sample before its delayed position",
      { event (1, 10, 0.4f) },
      { event (1, 57, 0.4f) }, {} },
    { "other kinds are only delayed, into the next block",
      { event (5, 20, 38.0f) },
      {}, { event (5, 4, 38.0f) } },
    { "a hit moves to its loudest peak, beyond the block end; no peak is emitted",
      { event (1, 10, 0.3f), event (3, 12, 0.5f), event (3, 20, 0.8f) },
      {}, { event (1, 4, 0.8f) } },
    { "a quieter peak is swallowed and the hit keeps its place and level",
      { event (1, 10, 0.6f), event (3, 12, 0.5f) },
      { event (1, 57, 0.6f) }, {} },
    { "of equal peaks the earliest wins",
      { event (1, 2, 0.3f), event (3, 4, 0.7f), event (3, 8, 0.7f) },
      { event (1, 52, 0.7f) }, {} },
    { "a hit end closes the scan; the louder peak after it stays a peak",
      { event (1, 2, 0.3f), event (2, 3), event (3, 5, 0.9f) },
      { event (1, 49, 0.3f), event (2, 51), event (3, 53, 0.9f) }, {} },
    { "the next hit closes the scan too",
      { event (1, 2, 0.3f), event (1, 4, 0.2f), event (3, 6, 0.9f) },
      { event (1, 49, 0.3f), event (1, 54, 0.9f) }, {} },
    { "a peak at the window's end is outside it",
      { event (1, 2, 0.3f), event (3, 3, 0.4f), event (3, 50, 0.9f) },
      { event (1, 51, 0.4f) }, { event (3, 34, 0.9f) } },
    { "kinds other than peaks inside the window pass through in place",
      { event (1, 2, 0.3f), event (4, 3, 0.5f, 7), event (3, 5, 0.6f) },
      { event (4, 51, 0.5f, 7), event (1, 53, 0.6f) }, {} },
    { "a hit behind a not yet due event of its own position comes out at -1",
      { event (5, 16, 40.0f), event (1, 16, 0.5f) },
      {}, { event (5, 0, 40.0f), event (1, -1, 0.5f) } },
};
} // namespace

TEST (TriggerEventQueue, MergesHitsWithTheirLoudestPeak)
{
    for (const auto& c : mergeCases)
    {
        const auto output = runBlocks ({ c.firstBlock }, 3);
        expectEmitted (output[0], c.expectedFirst, std::string (c.name) + ", first block");
        expectEmitted (output[1], c.expectedSecond, std::string (c.name) + ", second block");
        EXPECT_TRUE (output[2].empty()) << c.name << ": " << describe (output[2]);
    }
}

TEST (TriggerEventQueue, ZeroLookAheadChangesNeitherTheListNorTheQueue)
{
    murl::TriggerEventQueue queue;
    queue.prepare (64);

    Events first { event (5, 30, 36.0f) };
    queue.process (first, 48, 48, 64); // leaves the note queued for the next block
    ASSERT_EQ (queue.getPending().size(), 1u);
    const auto queued = queue.getPending();

    const Events block { event (1, 3, 0.5f), event (3, 4, 0.9f), event (7, 9, 0.25f, 1) };
    auto events = block;
    queue.process (events, 0, 48, 64);

    EXPECT_EQ (events, block);
    EXPECT_EQ (queue.getPending(), queued);
}

TEST (TriggerEventQueue, EventsSpanningSeveralBlocksKeepTheirOrderAndDelay)
{
    // A look-ahead longer than the block: everything arrives two blocks later.
    const auto output = runBlocks ({ { event (5, 1, 40.0f), event (1, 5, 0.5f), event (3, 9, 0.6f), event (6, 20, -0.5f) } },
                                   4, 100, 64);
    EXPECT_TRUE (output[0].empty());
    expectEmitted (output[1], { event (5, 37, 40.0f), event (1, 45, 0.6f), event (6, 56, -0.5f) }, "second block");
    EXPECT_TRUE (output[2].empty());
}

TEST (TriggerEventQueue, AMovedHitIsNotScannedAgain)
{
    // The hit moves to the 0.8 peak, due at 4 of the next block. A louder
    // peak arriving in that block within the window of the moved hit does
    // not move it again: it passes through as a peak.
    const auto output = runBlocks ({ { event (1, 10, 0.3f), event (3, 20, 0.8f) }, { event (3, 0, 0.9f) } }, 3);
    EXPECT_TRUE (output[0].empty()) << describe (output[0]);
    expectEmitted (output[1], { event (1, 4, 0.8f), event (3, 48, 0.9f) }, "second block");
    EXPECT_TRUE (output[2].empty()) << describe (output[2]);
}

TEST (TriggerEventQueue, ResetForgetsQueuedEvents)
{
    murl::TriggerEventQueue queue;
    queue.prepare (64);
    Events events { event (5, 40, 36.0f) };
    queue.process (events, 48, 48, 64);
    ASSERT_FALSE (queue.getPending().empty());

    queue.reset();
    EXPECT_TRUE (queue.getPending().empty());
    events.clear();
    events.reserve (8);
    queue.process (events, 48, 48, 64);
    EXPECT_TRUE (events.empty());
}

TEST (TriggerEventQueue, ProcessingWithinTheReserveNeverAllocates)
{
    murl::TriggerEventQueue queue;
    queue.prepare (512);
    Events events;
    events.reserve (1024);

    EXPECT_NO_ALLOCATION ({
        for (int block = 0; block < 200; ++block)
        {
            events.clear();
            for (int i = 0; i < 512; i += 16)
            {
                events.push_back (event (1, i, 0.2f));
                events.push_back (event (3, i + 3, 0.5f));
                events.push_back (event (2, i + 9));
            }
            queue.process (events, 441, 441, 512);
        }
    });
}

TEST (TriggerEventQueue, AFloodIsCutToItsRoomKeepingTheEarliestEventsInOrder)
{
    // The queue holds 2 x 16 + 40000 events; the caller's list has room for
    // 1000. Neither grows: the newest events are refused and counted.
    murl::TriggerEventQueue queue;
    queue.prepare (16);
    constexpr int flood = 50000, listRoom = 1000, blockLength = 16, lookAhead = 8;

    Events events;
    events.reserve (flood);
    for (int i = 0; i < flood; ++i)
        events.push_back (event (7, i * blockLength / flood, (float) i, i));
    Events due;
    due.reserve (listRoom);

    EXPECT_NO_ALLOCATION ({
        queue.process (events, lookAhead, lookAhead, blockLength);
        due.clear();
        queue.process (due, lookAhead, lookAhead, blockLength);
    });

    const auto queued = events.size() + due.size() + queue.getPending().size();
    EXPECT_EQ (queued + queue.getRefusedCount(), (std::size_t) flood);
    EXPECT_GT (queue.getRefusedCount(), (std::uint64_t) (flood - 40032 - 1));
    ASSERT_FALSE (events.empty());
    ASSERT_EQ (due.size(), (std::size_t) listRoom);

    // What came out is the earliest of the flood, without gaps, in order.
    int next = 0;
    for (const auto* list : { &events, &due })
        for (const auto& e : *list)
            EXPECT_EQ (e.index, next++);
}
