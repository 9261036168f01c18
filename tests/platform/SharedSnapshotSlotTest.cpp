/*
 * Takes one slot through its life on a single thread: empty, published, held by a reader,
 * published again and destroyed. A count of live instances shows who keeps which snapshot and when
 * it is freed. The calls that take a snapshot are also checked to allocate nothing.
 */
#include "platform/SharedSnapshotSlot.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
// A published snapshot that counts the live instances.
struct Shape : juce::ReferenceCountedObject
{
    using Ptr = juce::ReferenceCountedObjectPtr<Shape>;

    explicit Shape (int v) : value (v) { ++live; }
    ~Shape() override { --live; }

    const int value;
    static inline std::atomic<int> live { 0 };
};
} // namespace

TEST (SharedSnapshotSlot, HoldersKeepTheirSnapshotAfterTheNextPublish)
{
    {
        // The inner scope ends the slot's life before the last check of live, which must then be
        // 0.
        murl::SharedSnapshotSlot<Shape> slot;
        EXPECT_EQ (slot.getLatest(), nullptr);
        EXPECT_EQ (slot.acquire(), nullptr);
        EXPECT_EQ (slot.acquireShared(), nullptr);

        slot.publish (new Shape (1));
        EXPECT_EQ (slot.getLatest()->value, 1);

        Shape::Ptr held;
        EXPECT_NO_ALLOCATION (held = slot.acquireShared());
        ASSERT_NE (held, nullptr);
        EXPECT_EQ (held->value, 1);

        slot.publish (new Shape (2));
        EXPECT_EQ (slot.getLatest()->value, 2) << "the message side sees the newest at once";
        EXPECT_EQ (slot.getLatestPtr()->value, 2);

        const Shape* taken = nullptr;
        EXPECT_NO_ALLOCATION (taken = slot.acquire());
        ASSERT_NE (taken, nullptr);
        EXPECT_EQ (taken->value, 2);

        // The record of the first snapshot is gone; the holder's reference keeps it.
        slot.collectGarbage();
        // Snapshot 1 lives through held and snapshot 2 through the slot, which makes two. Clearing
        // held drops the last reference to 1, so one remains.
        EXPECT_EQ (Shape::live.load(), 2);
        EXPECT_EQ (held->value, 1);

        held = nullptr;
        EXPECT_EQ (Shape::live.load(), 1);
    }

    EXPECT_EQ (Shape::live.load(), 0) << "the slot frees what it still holds";
}
