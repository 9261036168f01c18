#include "platform/SnapshotPublisher.h"
#include "support/AllocationCounter.h"
#include "support/StressBudget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <utility>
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
// Plays the other thread's side at a chosen point between one side's atomic
// steps: `atStep` runs once, when that side's hook is reached the
// `injectAtStep`-th time. Steps of the side playing the other are not counted.
struct InjectedOtherSide
{
    enum class Side { audio, message };

    static void betweenAudioSteps() noexcept { betweenSteps (Side::audio); }
    static void betweenMessageSteps() noexcept { betweenSteps (Side::message); }

    static void injectInto (Side side, int step, std::function<void()> action)
    {
        interrupted = side;
        stepsSeen = 0;
        injectAtStep = step;
        atStep = std::move (action);
    }

    static void betweenSteps (Side side) noexcept
    {
        if (side == interrupted && atStep != nullptr && stepsSeen++ == injectAtStep)
            std::exchange (atStep, nullptr)();
    }

    static inline Side interrupted = Side::audio;
    static inline int stepsSeen = 0, injectAtStep = -1;
    static inline std::function<void()> atStep;
};

using InterleavedPublisher = murl::SnapshotPublisher<Settings, InjectedOtherSide>;

// Drives one interleaving: after a first snapshot was taken and a second
// published, `interleave` runs one side with the other injected at a step.
// Once both are through and publishing has stopped, the next acquire must
// hold the newest snapshot, whole, with never more than three alive; a
// snapshot retired at the wrong moment would leave the audio thread on an
// old one until somebody collects again.
void expectTheNewestAfter (const std::function<void (InterleavedPublisher&, const std::function<void()>& publishNext)>& interleave)
{
    {
        InterleavedPublisher publisher;
        auto newest = 0, mostAlive = 0;
        const std::function<void()> publishNext = [&]
        {
            publisher.publish (std::make_unique<const Settings> (++newest));
            mostAlive = std::max (mostAlive, Settings::live.load());
        };

        publishNext();
        publisher.acquire();
        publishNext();

        interleave (publisher, publishNext);
        EXPECT_EQ (InjectedOtherSide::atStep, nullptr) << "the injection point lies past the last step";

        const auto* taken = publisher.acquire();
        ASSERT_NE (taken, nullptr);
        EXPECT_EQ (taken->value, newest);
        EXPECT_TRUE (taken->intact());
        EXPECT_LE (mostAlive, 3);
    }
    EXPECT_EQ (Settings::live, 0);
}
} // namespace

TEST (SnapshotPublisher, EveryInterleavingOfPublishAndAcquireLetsTheNextAcquireTakeTheNewest)
{
    using Side = InjectedOtherSide::Side;

    // The message thread publishes (once or twice) at each point between the
    // audio side's steps.
    constexpr int audioStepPoints = 3;
    for (int injectAt = 0; injectAt < audioStepPoints; ++injectAt)
    {
        for (const int injectedPublishes : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << "publishes " << injectedPublishes << " inside acquire at step " << injectAt);
            expectTheNewestAfter ([&] (InterleavedPublisher& publisher, const std::function<void()>& publishNext)
            {
                InjectedOtherSide::injectInto (Side::audio, injectAt, [&]
                {
                    for (int i = 0; i < injectedPublishes; ++i)
                        publishNext();
                });
                publisher.acquire();
            });
        }
    }

    // The audio thread takes (once or twice: a second take finds the first's
    // retirement uncollected) at each point between the message side's steps.
    constexpr int messageStepPoints = 2;
    for (int injectAt = 0; injectAt < messageStepPoints; ++injectAt)
    {
        for (const int injectedAcquires : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << "acquires " << injectedAcquires << " inside publish at step " << injectAt);
            expectTheNewestAfter ([&] (InterleavedPublisher& publisher, const std::function<void()>& publishNext)
            {
                InjectedOtherSide::injectInto (Side::message, injectAt, [&]
                {
                    for (int i = 0; i < injectedAcquires; ++i)
                        publisher.acquire();
                });
                publishNext();
            });
        }
    }
}

TEST (SnapshotPublisher, ReaderOnAnotherThreadSeesWholeSnapshotsInOrder)
{
    // The reader signals that it runs before the first publish, and publishing
    // goes on until the reader has taken many distinct snapshots, so reading
    // and publishing certainly overlapped (and ThreadSanitizer saw them do so):
    // a hundred at least, a thousand while the budget lasts (each waits for the
    // reader to run, which a loaded machine may make it do a time slice later).
    constexpr int leastDistinct = 100, wantedDistinct = 1000, minimumPublishes = 20000;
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
    const drumvex3::test::StressBudget budget;
    const auto hangDeadline = juce::Time::getMillisecondCounter() + 20000;
    const auto goesOn = [&] (int published)
    {
        const auto distinct = distinctSeen.load (std::memory_order_relaxed);
        return published < minimumPublishes
               || (distinct < leastDistinct && juce::Time::getMillisecondCounter() < hangDeadline)
               || (distinct < wantedDistinct && budget.lasts());
    };
    int i = 0;
    for (; goesOn (i); ++i)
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
    EXPECT_GE (distinctSeen.load(), leastDistinct) << "of " << i << " published";
    EXPECT_LE (mostAlive, 3); // in use, retired and newest at most
}
