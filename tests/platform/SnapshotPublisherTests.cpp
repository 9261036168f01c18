#include "platform/SnapshotPublisher.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// A snapshot that counts the live instances and notes any freed away from the
// publishing thread.
struct Settings
{
    explicit Settings (int v) : value (v), copies (64, v) { ++live; }

    ~Settings()
    {
        --live;
        lastFreed = value;
        if (std::this_thread::get_id() != publishingThread)
            freedElsewhere = true;
    }

    bool intact() const
    {
        for (const auto c : copies)
            if (c != value)
                return false;
        return true;
    }

    const int value;
    const std::vector<int> copies;

    static inline std::atomic<int> live { 0 };
    static inline std::atomic<int> lastFreed { -1 };
    static inline std::atomic<bool> freedElsewhere { false };
    static inline const std::thread::id publishingThread = std::this_thread::get_id();
};

void publish (murl::SnapshotPublisher<Settings>& publisher, int value)
{
    publisher.publish (std::make_unique<const Settings> (value));
}
} // namespace

TEST (SnapshotPublisher, AudioSideTakesTheNewestAndFreesNothing)
{
    {
        murl::SnapshotPublisher<Settings> publisher;
        const Settings* taken = nullptr;
        EXPECT_NO_ALLOCATION (taken = publisher.acquire());
        EXPECT_EQ (taken, nullptr);

        // Snapshots nobody took are freed by the next publish.
        publish (publisher, 1);
        publish (publisher, 2);
        publish (publisher, 3);
        EXPECT_EQ (Settings::live, 1);
        EXPECT_EQ (Settings::lastFreed, 2);

        EXPECT_NO_ALLOCATION (taken = publisher.acquire());
        ASSERT_NE (taken, nullptr);
        EXPECT_EQ (taken->value, 3);
        EXPECT_EQ (publisher.acquire(), taken); // nothing newer: the same one
        EXPECT_EQ (publisher.getCurrent(), taken);

        // Taking a newer one retires the old one without freeing it there ...
        publish (publisher, 4);
        EXPECT_NO_ALLOCATION (taken = publisher.acquire());
        EXPECT_EQ (taken->value, 4);
        EXPECT_EQ (Settings::live, 2);

        // ... the message thread frees it.
        publisher.collectGarbage();
        EXPECT_EQ (Settings::live, 1);
        EXPECT_EQ (Settings::lastFreed, 3);
        EXPECT_EQ (taken->value, 4);

        publish (publisher, 5);
        publisher.acquire();
        publish (publisher, 6); // also collects the retired 4
        EXPECT_EQ (Settings::lastFreed, 4);
        EXPECT_EQ (Settings::live, 2);
    }

    EXPECT_EQ (Settings::live, 0);
}

TEST (SnapshotPublisher, ReaderOnAnotherThreadSeesWholeSnapshotsInOrder)
{
    constexpr int numSnapshots = 20000;
    murl::SnapshotPublisher<Settings> publisher;
    std::atomic<bool> done { false };
    std::atomic<bool> readerFailed { false };
    std::atomic<int> lastSeen { -1 };

    std::thread reader ([&]
    {
        drumvex3::test::ScopedAllocationCounter counter;
        auto previous = -1;

        for (;;)
        {
            const auto finished = done.load();

            if (const auto* s = publisher.acquire())
            {
                if (s->value < previous || ! s->intact())
                    readerFailed = true;
                previous = s->value;
            }

            if (finished && previous == numSnapshots - 1)
                break;
        }

        lastSeen = previous;
        if (counter.allocations() != 0 || counter.deallocations() != 0)
            readerFailed = true;
    });

    auto mostAlive = 0;
    for (int i = 0; i < numSnapshots; ++i)
    {
        publish (publisher, i);
        mostAlive = std::max (mostAlive, Settings::live.load());
    }

    done = true;
    reader.join();

    EXPECT_FALSE (readerFailed);
    EXPECT_FALSE (Settings::freedElsewhere);
    EXPECT_EQ (lastSeen, numSnapshots - 1);
    EXPECT_LE (mostAlive, 3); // in use, retired and newest at most
}
