#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>

/** The choke groups of all instances of this module in the process.

    An instance in group 1 to 8 cuts its own sound when another instance of the
    same group has hit since it last looked, and announces its own hits by
    raising its group's counter. The registry is created by the first instance
    that joins and deleted when the last one leaves; each instance holds one
    Member.

    The audio threads never walk a list of other instances' members: each group
    keeps an atomic count of its members beside its hit counter, so "is there
    another member in my group" is one atomic load. A member is therefore read
    only by its own instance (message thread and audio thread) and is freed
    when that instance leaves, with no other thread able to hold it; the
    registry outlives every member. Joining and leaving are serialised by one
    process-wide lock that the audio threads never take.
*/
class ChokeGroupRegistry
{
public:
    /** Hit counters, one per group number; 0 is "no group" and never counts. */
    static constexpr int numGroups = 16;

    /** One instance's place in the registry. */
    class Member
    {
    public:
        /** Moves the member to another group; 0, and any number outside
            1..numGroups-1, means no group. Keeps the member's last seen
            counter value. The thread that owns the instance (message thread). */
        void setGroup (int newGroup) noexcept;

        /** The member's group (0 for none). Any thread. */
        int getGroup() const noexcept                  { return group.load (std::memory_order_acquire); }

        /** The receiving half, at the start of a block: true when another
            member of this member's group exists and the group's counter is
            above the value this member last took into account (which then
            becomes the counter's value). Never true in group 0. Audio thread. */
        bool takeDueCut() noexcept;

        /** The sending half, after the trigger stage: when `hit` is true and
            the member is in a group, raises the group's counter by one and
            takes the raised value as seen, so the member does not cut itself.
            Audio thread. */
        void announce (bool hit) noexcept;

        /** The counter value this member last took into account (-1 before any). Audio thread. */
        int getLastSeen() const noexcept               { return lastSeen; }

    private:
        friend class ChokeGroupRegistry;
        explicit Member (ChokeGroupRegistry& owner) noexcept : registry (owner) {}

        ChokeGroupRegistry& registry;
        std::atomic<int> group { 0 };
        int lastSeen = -1;

        JUCE_DECLARE_NON_COPYABLE (Member)
    };

    /** Makes a member leave the registry when it is released. */
    struct Leave
    {
        void operator() (Member* member) const noexcept   { ChokeGroupRegistry::leave (member); }
    };

    using Membership = std::unique_ptr<Member, Leave>;

    /** Joins the process-wide registry (creating it for the first instance)
        with a new member in group 0 that has seen nothing yet. The thread that
        constructs the instance; allocates. */
    static Membership join();

    /** The number of members, 0 while no registry exists. Any thread that
        does not race with join or leave (tests). */
    static int getNumMembers();

    /** The current hit counter of a group of the live registry, 0 while no
        registry exists or for a group outside 1..numGroups-1. Tests. */
    static int getCounter (int group);

private:
    ChokeGroupRegistry() = default;
    static void leave (Member* member) noexcept;
    static int validGroup (int group) noexcept;

    std::array<std::atomic<int>, numGroups> counters {};
    std::array<std::atomic<int>, numGroups> groupSizes {};

    JUCE_DECLARE_NON_COPYABLE (ChokeGroupRegistry)
};
