/*
 * Runs a bounded first-in first-out queue and a queue of discarded objects through filling,
 * refusing and draining, partly on one thread and partly across two. The single-threaded tests
 * number their records so that a lost, repeated or reordered one shows at once. The threaded ones
 * let one side push or retire while the consumer or collector stays on the test's own thread. A
 * refused element must remain with its owner, and the calls made on the producing side are checked
 * for heap allocation.
 */
#include "platform/RetireQueue.h"
#include "platform/SpscFifo.h"
#include "support/AllocationCounter.h"
#include "support/StressBudget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
TEST (SpscFifo, KeepsOrderAcrossWrapsAndRefusesWhenFull)
{
    murl::SpscFifo<int, 3> fifo;
    int next = 0, expected = 0;

    // Round 0 pushes 0, 1, 2 and pops 0, 1. Each later round has two free places, so it pushes two
    // and pops two. After five rounds next is 11, expected is 10, and record 10 is still queued.
    for (int round = 0; round < 5; ++round)
    {
        // The refusal ends the loop before next is raised, so the refused number is offered again
        // in the following round and the sequence has no gap.
        while (fifo.push (next))
            ++next;
        EXPECT_EQ (fifo.getNumReady(), 3);

        // Drain two, leaving one behind so the indices wrap on the next round.
        for (int i = 0; i < 2; ++i)
        {
            int value = -1;
            ASSERT_TRUE (fifo.pop (value));
            EXPECT_EQ (value, expected++);
        }
    }

    int value = -1;
    while (fifo.pop (value))
        EXPECT_EQ (value, expected++);
    EXPECT_EQ (expected, next);
    EXPECT_FALSE (fifo.pop (value));
}

TEST (SpscFifo, RefusedRecordStaysWithTheCaller)
{
    murl::SpscFifo<std::unique_ptr<int>, 1> fifo;
    auto first = std::make_unique<int> (1);
    auto second = std::make_unique<int> (2);
    ASSERT_TRUE (fifo.push (std::move (first)));
    // std::move is only a cast: a refusing push must not have moved from its argument, or the
    // object would be lost.
    EXPECT_FALSE (fifo.push (std::move (second)));
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (*second, 2);
}

TEST (SpscFifo, PushAndPopNeverAllocate)
{
    murl::SpscFifo<int, 64> fifo;
    EXPECT_NO_ALLOCATION ({
        for (int i = 0; i < 1000; ++i)
        {
            fifo.push (i);
            int value;
            fifo.pop (value);
        }
    });
}

TEST (SpscFifo, ProducerAndConsumerThreadsSeeEveryRecordInOrder)
{
    // Each fill of the queue waits for the consumer: twenty thousand records
    // at least, up to two hundred thousand while the budget lasts.
    murl::SpscFifo<int, 16> fifo;
    constexpr int leastRecords = 20000, mostRecords = 200000;
    std::atomic<bool> consumerReady { false };
    std::atomic<int> numPushed { -1 }; // once the producer has stopped

    std::thread producer ([&] {
        // Holds the producer back until the consumer is about to read, so the time budget is not
        // spent before both sides can run.
        while (! consumerReady.load())
            std::this_thread::yield();
        const drumvex3::test::StressBudget budget;
        int i = 0;
        while (i < leastRecords || (i < mostRecords && budget.lasts()))
            if (fifo.push (i))
                ++i;
        // Stored after the last push. Until then the -1 keeps the consumer going even when it
        // finds the queue empty.
        numPushed = i;
    });

    consumerReady = true;
    int expected = 0, maxWaiting = 0;
    while (numPushed.load() < 0 || expected < numPushed.load())
    {
        maxWaiting = std::max (maxWaiting, fifo.getNumReady());
        int value;
        if (fifo.pop (value))
        {
            ASSERT_EQ (value, expected++);
        }
    }
    producer.join();
    EXPECT_GT (maxWaiting, 1); // the two sides really overlapped
}

//==============================================================================
struct Tracked
{
    explicit Tracked (std::atomic<int>& d) : destroyed (d) {}
    // Notes the thread before raising the count, so the test can tell where the last object died.
    ~Tracked() { destroyedOn = std::this_thread::get_id(); ++destroyed; }
    std::atomic<int>& destroyed;
    static inline std::thread::id destroyedOn;
};

TEST (RetireQueue, ObjectsDieOnlyWhenTheMessageThreadCollects)
{
    std::atomic<int> destroyed { 0 };
    murl::RetireQueue<std::unique_ptr<Tracked>, 8> queue;

    std::thread audio ([&] {
        for (int i = 0; i < 5; ++i)
        {
            auto object = std::make_unique<Tracked> (destroyed);
            bool accepted = false;
            EXPECT_NO_ALLOCATION (accepted = queue.retire (object));
            EXPECT_TRUE (accepted);
            EXPECT_EQ (object, nullptr);
        }
    });
    // Joining first makes the count final: a zero below proves that the retiring thread destroyed
    // nothing.
    audio.join();

    EXPECT_EQ (destroyed.load(), 0);
    EXPECT_EQ (queue.getNumWaiting(), 5);
    queue.collectGarbage();
    EXPECT_EQ (destroyed.load(), 5);
    EXPECT_EQ (Tracked::destroyedOn, std::this_thread::get_id());
}

TEST (RetireQueue, FullQueueLeavesTheObjectWithTheCaller)
{
    // Declared outside the inner block because both destructors still write to it when the block
    // ends.
    std::atomic<int> destroyed { 0 };
    {
        murl::RetireQueue<std::unique_ptr<Tracked>, 1> queue;
        auto a = std::make_unique<Tracked> (destroyed);
        auto b = std::make_unique<Tracked> (destroyed);
        EXPECT_TRUE (queue.retire (a));
        EXPECT_FALSE (queue.retire (b));
        EXPECT_NE (b, nullptr);
        EXPECT_EQ (destroyed.load(), 0);
    } // b dies with the caller, a with the queue
    EXPECT_EQ (destroyed.load(), 2);
}
} // namespace
