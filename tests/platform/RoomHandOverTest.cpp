#include "platform/RoomHandOver.h"
#include "support/AllocationCounter.h"
#include "support/StressBudget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
struct Room
{
    explicit Room (int size) { values.reserve ((std::size_t) size); }
    std::vector<int> values;
};

// The audio side's storage, grown only by adopting rooms.
struct Storage
{
    std::vector<int> values;

    bool adopt (murl::RoomHandOver<Room>& handOver) noexcept
    {
        return handOver.adopt ([this] (Room& room)
        {
            room.values.assign (values.begin(), values.end()); // within the room's capacity
            values.swap (room.values);
        });
    }
};
} // namespace

TEST (RoomHandOver, TheAudioSideSwapsInOfferedRoomsWithoutAllocating)
{
    murl::RoomHandOver<Room> handOver;
    Storage storage;
    storage.values.reserve (2);
    storage.values = { 1, 2 };

    bool adopted = true;
    EXPECT_NO_ALLOCATION (adopted = storage.adopt (handOver));
    EXPECT_FALSE (adopted) << "nothing offered";

    handOver.offer (std::make_unique<Room> (8));
    EXPECT_NO_ALLOCATION (adopted = storage.adopt (handOver));
    EXPECT_TRUE (adopted);
    EXPECT_EQ (storage.values, (std::vector<int> { 1, 2 }));
    EXPECT_GE (storage.values.capacity(), 8u);

    // Until the returned room is freed, a newer room waits.
    handOver.offer (std::make_unique<Room> (16)); // frees the returned room first
    handOver.offer (std::make_unique<Room> (32)); // replaces the room never taken
    EXPECT_TRUE (storage.adopt (handOver));
    EXPECT_GE (storage.values.capacity(), 32u);

    handOver.offer (std::make_unique<Room> (64));
    EXPECT_TRUE (storage.adopt (handOver));
    handOver.offer (std::make_unique<Room> (128));
    handOver.collectGarbage();
    EXPECT_TRUE (storage.adopt (handOver));
    EXPECT_GE (storage.values.capacity(), 128u);
    EXPECT_EQ (storage.values, (std::vector<int> { 1, 2 }));
}

TEST (RoomHandOver, OffersRaceWithAdoption)
{
    murl::RoomHandOver<Room> handOver;
    Storage storage;
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        while (! done.load (std::memory_order_acquire))
        {
            if (storage.adopt (handOver) && storage.values.size() < storage.values.capacity())
                storage.values.push_back ((int) storage.values.size());
        }
    });

    for (int size = 1; size <= 2000; ++size)
    {
        handOver.offer (std::make_unique<Room> (size));
        if (size % 7 == 0)
            handOver.collectGarbage();
    }

    done.store (true, std::memory_order_release);
    audio.join();

    for (std::size_t i = 0; i < storage.values.size(); ++i)
        ASSERT_EQ (storage.values[i], (int) i);
}

TEST (RoomHandOver, ARoomOfferedWhileAnEarlierOneIsTakenIsTakenByTheNextAdoption)
{
    // Two offers in a row, the audio side adopting all the while: however the
    // second offer interleaves with the adoption of the first, the audio side
    // must reach the second room without another collection, or a note could
    // start on storage too small for a sound published after the offer.
    struct TaggedRoom
    {
        int tag = 0;
    };
    murl::RoomHandOver<TaggedRoom> handOver;
    std::atomic<int> held { 0 };
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        int tag = 0;
        while (! done.load (std::memory_order_acquire))
            if (handOver.adopt ([&tag] (TaggedRoom& room) { std::swap (tag, room.tag); }))
                held.store (tag, std::memory_order_release);
    });

    // Each round waits for the audio side's adoption: a thousand rounds at
    // least, up to twenty thousand while the budget lasts.
    constexpr int leastRounds = 1000, mostRounds = 20000;
    const drumvex3::test::StressBudget budget;
    int stuckAt = 0;
    for (int round = 1; (round <= leastRounds || (round <= mostRounds && budget.lasts())) && stuckAt == 0; ++round)
    {
        for (int tag : { 2 * round - 1, 2 * round })
        {
            auto room = std::make_unique<TaggedRoom>();
            room->tag = tag;
            handOver.offer (std::move (room));
        }
        // Only a guard against a hang: a loaded machine may keep the audio
        // side waiting for the processor long after the offer.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        while (held.load (std::memory_order_acquire) != 2 * round)
            if (std::chrono::steady_clock::now() > deadline)
            {
                stuckAt = round;
                break;
            }
    }

    done.store (true, std::memory_order_release);
    audio.join();
    EXPECT_EQ (stuckAt, 0) << "the audio side kept room " << held.load() << " of " << 2 * stuckAt;
}
