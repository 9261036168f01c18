#include "processor/ChokeGroupRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using Membership = ChokeGroupRegistry::Membership;

Membership joinGroup (int group)
{
    auto member = ChokeGroupRegistry::join();
    member->setGroup (group);
    return member;
}
} // namespace

TEST (ChokeGroupRegistry, AHitCutsTheOtherMembersOfItsGroupOnce)
{
    auto first = joinGroup (3);
    auto second = joinGroup (3);

    // Two new members of one group each cut their (silent) sound once.
    EXPECT_TRUE (first->takeDueCut());
    EXPECT_TRUE (second->takeDueCut());
    EXPECT_FALSE (first->takeDueCut());
    EXPECT_FALSE (second->takeDueCut());

    first->announce (true);
    EXPECT_EQ (ChokeGroupRegistry::getCounter (3), 1);
    EXPECT_FALSE (first->takeDueCut()) << "a member never cuts itself";
    EXPECT_TRUE (second->takeDueCut());
    EXPECT_FALSE (second->takeDueCut());

    first->announce (false);
    EXPECT_EQ (ChokeGroupRegistry::getCounter (3), 1) << "a block without a hit announces nothing";
}

TEST (ChokeGroupRegistry, TheLaterOfTwoHitsStands)
{
    auto first = joinGroup (2);
    auto second = joinGroup (2);
    first->takeDueCut();
    second->takeDueCut();

    first->announce (true);
    second->announce (true);

    EXPECT_TRUE (first->takeDueCut());
    EXPECT_FALSE (second->takeDueCut());
}

TEST (ChokeGroupRegistry, AMemberAloneOrOutsideAGroupNeverCuts)
{
    auto alone = joinGroup (5);
    alone->announce (true);
    alone->announce (true);
    EXPECT_FALSE (alone->takeDueCut());

    // Group 0, and numbers no group has, neither send nor receive.
    for (const int group : { 0, -1, ChokeGroupRegistry::numGroups, 1000 })
    {
        SCOPED_TRACE (group);
        auto off = joinGroup (group);
        auto other = joinGroup (group);
        EXPECT_EQ (off->getGroup(), 0);
        off->announce (true);
        EXPECT_FALSE (other->takeDueCut());
        EXPECT_FALSE (off->takeDueCut());
    }
}

TEST (ChokeGroupRegistry, ChangingGroupKeepsLastSeenAndCutsOnceWhenBehind)
{
    auto mover = joinGroup (1);
    auto inOne = joinGroup (1);
    auto inTwo = joinGroup (2);
    auto alsoInTwo = joinGroup (2);
    for (auto* m : { mover.get(), inOne.get(), inTwo.get(), alsoInTwo.get() })
        m->takeDueCut();

    for (int i = 0; i < 3; ++i)
        inTwo->announce (true);
    inOne->announce (true);
    EXPECT_TRUE (mover->takeDueCut());
    EXPECT_EQ (mover->getLastSeen(), 1);

    mover->setGroup (2);
    EXPECT_TRUE (mover->takeDueCut()) << "group 2's counter (3) is above the last seen value (1)";
    EXPECT_EQ (mover->getLastSeen(), 3);
    EXPECT_FALSE (mover->takeDueCut());

    // Having left group 1, the remaining member there is alone.
    mover->announce (true);
    EXPECT_FALSE (inOne->takeDueCut());
}

TEST (ChokeGroupRegistry, TheLastLeaverDeletesTheRegistry)
{
    ASSERT_EQ (ChokeGroupRegistry::getNumMembers(), 0);
    {
        auto first = joinGroup (4);
        auto second = joinGroup (4);
        EXPECT_EQ (ChokeGroupRegistry::getNumMembers(), 2);
        first->announce (true);
        first.reset();
        EXPECT_EQ (ChokeGroupRegistry::getNumMembers(), 1);
        EXPECT_EQ (ChokeGroupRegistry::getCounter (4), 1) << "the registry outlives a leaving member";
        EXPECT_FALSE (second->takeDueCut()) << "the member that hit has left the group";
    }
    EXPECT_EQ (ChokeGroupRegistry::getNumMembers(), 0);

    auto fresh = joinGroup (4);
    EXPECT_EQ (ChokeGroupRegistry::getCounter (4), 0) << "a new registry starts with its counters at 0";
}

// Instances process on their own threads (receive, then announce a hit now
// and then) while the message thread creates and destroys other instances and
// moves them between groups. Run under ThreadSanitizer to check the hand-over.
TEST (ChokeGroupRegistry, InstancesComeAndGoWhileOthersProcess)
{
    constexpr int numPlaying = 4;
    std::atomic<bool> running { true };
    std::atomic<int> cuts { 0 };
    std::vector<Membership> playing;
    for (int i = 0; i < numPlaying; ++i)
        playing.push_back (joinGroup (1 + i % 2));

    std::vector<std::thread> audioThreads;
    for (int i = 0; i < numPlaying; ++i)
    {
        audioThreads.emplace_back ([&, member = playing[(size_t) i].get(), i]
        {
            for (int block = 0; running.load (std::memory_order_relaxed); ++block)
            {
                if (member->takeDueCut())
                    cuts.fetch_add (1, std::memory_order_relaxed);
                member->announce ((block + i) % 7 == 0);
                std::this_thread::yield();
            }
        });
    }

    // The coming and going instances process too, on threads of their own,
    // which end before their instance is destroyed (as a host's do).
    for (int round = 0; round < 200; ++round)
    {
        auto visitor = joinGroup (1 + round % 3);
        std::atomic<bool> visiting { true };
        std::thread visitorAudio ([&visiting, member = visitor.get()]
        {
            while (visiting.load (std::memory_order_relaxed))
            {
                member->takeDueCut();
                member->announce (true);
                std::this_thread::yield();
            }
        });

        visitor->setGroup (1 + (round + 1) % 3);
        visiting = false;
        visitorAudio.join();
        visitor.reset();
    }

    running = false;
    for (auto& thread : audioThreads)
        thread.join();

    EXPECT_GT (cuts.load(), 0);
    EXPECT_EQ (ChokeGroupRegistry::getNumMembers(), numPlaying);
    playing.clear();
    EXPECT_EQ (ChokeGroupRegistry::getNumMembers(), 0);
}
