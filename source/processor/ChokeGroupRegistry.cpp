/*
 * Lets the instances in one process cut each other's sound through shared atomic counters. The
 * deleter of each Membership leads back to leave, so the registry's lifetime follows the member
 * count, under one lock. On the audio side announce raises the group's counter and takeDueCut
 * compares that counter with the member's own lastSeen, so a hit is never addressed to a
 * particular instance.
 */
#include "processor/ChokeGroupRegistry.h"

#include <mutex>

namespace
{
// The registry of this module and its member count; both change only under the lock.
ChokeGroupRegistry* liveRegistry = nullptr;
int numMembers = 0;

std::mutex& membershipLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

//==============================================================================
int ChokeGroupRegistry::validGroup (int group) noexcept
{
    return juce::isPositiveAndBelow (group, numGroups) ? group : 0;
}

ChokeGroupRegistry::Membership ChokeGroupRegistry::join()
{
    const std::lock_guard<std::mutex> lock (membershipLock());

    std::unique_ptr<ChokeGroupRegistry> created;
    if (liveRegistry == nullptr)
        created.reset (new ChokeGroupRegistry());

    // `created` keeps owning a new registry until the member exists: if this allocation throws,
    // the registry is freed again and liveRegistry stays null.
    Membership member (new Member (created != nullptr ? *created : *liveRegistry));

    if (created != nullptr)
        liveRegistry = created.release();
    ++numMembers;
    return member;
}

void ChokeGroupRegistry::leave (Member* member) noexcept
{
    if (member == nullptr)
        return;

    const std::lock_guard<std::mutex> lock (membershipLock());

    // Takes the member out of its group's size; otherwise a lone remaining member would still read
    // 2 there. This must come before the registry is deleted, as it writes through the member's
    // reference.
    member->setGroup (0);
    delete member;

    if (--numMembers == 0)
    {
        delete liveRegistry;
        liveRegistry = nullptr;
    }
}

int ChokeGroupRegistry::getNumMembers()
{
    const std::lock_guard<std::mutex> lock (membershipLock());
    return numMembers;
}

int ChokeGroupRegistry::getCounter (int group)
{
    const std::lock_guard<std::mutex> lock (membershipLock());
    const auto g = validGroup (group);
    return liveRegistry != nullptr && g != 0 ? liveRegistry->counters[(size_t) g].load() : 0;
}

//==============================================================================
void ChokeGroupRegistry::Member::setGroup (int newGroup) noexcept
{
    const auto next = validGroup (newGroup);
    const auto previous = group.load (std::memory_order_relaxed);

    if (next == previous)
        return;

    // Counted in the new group before the audio thread can see the member
    // there, so its "another member exists" test never counts itself out.
    if (next != 0)
        registry.groupSizes[(size_t) next].fetch_add (1, std::memory_order_acq_rel);

    group.store (next, std::memory_order_release);

    if (previous != 0)
        registry.groupSizes[(size_t) previous].fetch_sub (1, std::memory_order_acq_rel);
}

bool ChokeGroupRegistry::Member::takeDueCut() noexcept
{
    const auto g = (size_t) group.load (std::memory_order_acquire);

    if (g == 0)
        return false;

    const auto counter = registry.counters[g].load (std::memory_order_acquire);

    if (registry.groupSizes[g].load (std::memory_order_acquire) < 2 || lastSeen >= counter)
        return false;

    // Several hits since the last look make one cut: with lastSeen 3 and a counter of 5 this call
    // returns true, and the next compares 5 with 5.
    lastSeen = counter;
    return true;
}

void ChokeGroupRegistry::Member::announce (bool hit) noexcept
{
    const auto g = (size_t) group.load (std::memory_order_acquire);

    if (g == 0 || ! hit)
        return;

    // fetch_add returns the old value, hence the + 1: when the counter goes from 4 to 5, lastSeen
    // becomes 5.
    lastSeen = registry.counters[g].fetch_add (1, std::memory_order_acq_rel) + 1;
}
