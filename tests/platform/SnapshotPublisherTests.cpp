#include "platform/SnapshotPublisher.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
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

namespace
{
// Plays the message thread's side at a chosen point between the audio side's
// atomic steps: `atStep` runs once, when the hook is reached the
// `injectAtStep`-th time.
struct InjectedMessageSide
{
    static void betweenSteps() noexcept
    {
        if (stepsSeen++ == injectAtStep && atStep)
            atStep();
    }

    static inline int stepsSeen = 0, injectAtStep = -1;
    static inline std::function<void()> atStep;
};
} // namespace

TEST (SnapshotPublisher, EveryInterleavingOfAPublishLetsTheNextAcquireTakeTheNewest)
{
    // The audio side takes a snapshot while the message thread publishes
    // newer ones (one or two) at each point between the audio side's steps.
    // Once publishing stops, the next acquire must hold the newest snapshot;
    // a snapshot retired too late would leave the audio thread on an old one
    // until somebody collects again.
    constexpr int hookPointsToTry = 4;

    for (int injectAt = 0; injectAt <= hookPointsToTry; ++injectAt)
    {
        for (const int injectedPublishes : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << "publishes " << injectedPublishes << " at step " << injectAt);
            {
                murl::SnapshotPublisher<Settings, InjectedMessageSide> publisher;
                auto newest = 0, mostAlive = 0;
                const auto publishNext = [&]
                {
                    publisher.publish (std::make_unique<const Settings> (++newest));
                    mostAlive = std::max (mostAlive, Settings::live.load());
                };

                publishNext();
                publisher.acquire();
                publishNext();

                InjectedMessageSide::stepsSeen = 0;
                InjectedMessageSide::injectAtStep = injectAt;
                InjectedMessageSide::atStep = [&]
                {
                    for (int i = 0; i < injectedPublishes; ++i)
                        publishNext();
                };
                publisher.acquire();
                InjectedMessageSide::atStep = nullptr;

                const auto* taken = publisher.acquire();
                ASSERT_NE (taken, nullptr);
                EXPECT_EQ (taken->value, newest);
                EXPECT_TRUE (taken->intact());
                EXPECT_LE (mostAlive, 3);
            }
            EXPECT_EQ (Settings::live, 0);
        }
    }
}

TEST (SnapshotPublisher, ReaderOnAnotherThreadSeesWholeSnapshotsInOrder)
{
    // The reader signals that it runs before the first publish, and publishing
    // goes on until the reader has taken many distinct snapshots, so reading
    // and publishing certainly overlapped (and ThreadSanitizer saw them do so).
    constexpr int wantedDistinct = 1000, minimumPublishes = 20000;
    murl::SnapshotPublisher<Settings> publisher;
    std::atomic<bool> readerReady { false }, done { false }, readerFailed { false }, readerFinished { false },
        giveUp { false };
    std::atomic<int> distinctSeen { 0 }, lastSeen { -1 }, lastPublished { -1 };

    std::thread reader ([&]
    {
        drumvex3::test::ScopedAllocationCounter counter;
        auto previous = -1;
        readerReady = true;

        for (;;)
        {
            const auto finished = done.load();

            if (const auto* s = publisher.acquire())
            {
                if (s->value < previous || ! s->intact())
                    readerFailed = true;
                if (s->value != previous)
                    distinctSeen.fetch_add (1, std::memory_order_relaxed);
                previous = s->value;
            }

            if ((finished && previous == lastPublished.load()) || giveUp.load())
                break;
        }

        lastSeen = previous;
        if (counter.allocations() != 0 || counter.deallocations() != 0)
            readerFailed = true;
        readerFinished = true;
    });

    while (! readerReady.load())
        std::this_thread::yield();

    auto mostAlive = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    int i = 0;
    for (; i < minimumPublishes || (distinctSeen.load (std::memory_order_relaxed) < wantedDistinct
                                    && juce::Time::getMillisecondCounter() < deadline);
         ++i)
    {
        publish (publisher, i);
        mostAlive = std::max (mostAlive, Settings::live.load());
    }

    lastPublished = i - 1;
    done = true;

    // The message thread goes on collecting, as the product's timer does, and
    // gives up after a bound, so a reader that never sees the last snapshot
    // fails the test instead of hanging it.
    const auto readerDeadline = juce::Time::getMillisecondCounter() + 10000;
    while (! readerFinished.load() && juce::Time::getMillisecondCounter() < readerDeadline)
    {
        publisher.collectGarbage();
        std::this_thread::yield();
    }
    giveUp = true;
    reader.join();

    EXPECT_FALSE (readerFailed);
    EXPECT_FALSE (Settings::freedElsewhere);
    EXPECT_EQ (lastSeen, i - 1);
    EXPECT_GE (distinctSeen.load(), wantedDistinct) << "of " << i << " published";
    EXPECT_LE (mostAlive, 3); // in use, retired and newest at most
}
