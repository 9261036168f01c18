#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace murl
{
/** Hands an immutable, reference-counted snapshot (a sound's envelopes and
    routes, a sample's audio, the pool's list of sounds) from the message
    thread to the audio thread, where holders such as voices may keep it
    beyond the slot's next publish.

    The same three-slot shape as SnapshotPublisher: `pending` (the newest
    snapshot not yet taken), the audio thread's `current`, and `retired` (the
    snapshot the audio thread stopped using, released by the message thread).
    Each slot holds one reference. The message thread also keeps its own
    reference to the newest snapshot (getLatest), for its own reads.

    Audio-thread holders take a reference to what acquire() returned (an
    atomic increment, no allocation). They must never drop the last reference
    there: they hand their reference to a RetireQueue whose message-thread
    side releases it (see SamplePoolManager::retire).

    Threads: publish(), getLatest() and collectGarbage() on the message thread
    (one thread at a time); acquire() and getCurrent() on the audio thread (or
    while no audio runs). acquire/release orders on both slots: a snapshot's
    contents are visible before its pointer, and the audio thread's last use of
    a retired snapshot happens before the message thread releases it.

    T derives from juce::ReferenceCountedObject and is not changed once it is
    published.
*/
template <typename T>
class SharedSnapshotSlot
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<T>;

    SharedSnapshotSlot() = default;

    /** Releases every reference the slot holds; neither side may run any more. */
    ~SharedSnapshotSlot()
    {
        release (pending.load (std::memory_order_acquire));
        release (retired.load (std::memory_order_acquire));
        release (current);
    }

    //==============================================================================
    /** Message thread: makes `snapshot` (not null) the newest one. A snapshot
        published earlier and never taken is released here, and so is a
        retired one. */
    void publish (Ptr snapshot)
    {
        jassert (snapshot != nullptr);
        latest = snapshot;
        auto* raw = snapshot.get();
        raw->incReferenceCount();
        release (pending.exchange (raw, std::memory_order_acq_rel));
        collectGarbage();
    }

    /** Message thread: the newest published snapshot (null before the first). */
    const T* getLatest() const noexcept { return latest.get(); }

    /** Message thread: a reference to the newest published snapshot. */
    Ptr getLatestPtr() const noexcept { return latest; }

    /** Message thread: releases the snapshot the audio thread retired, if any. */
    void collectGarbage()
    {
        release (retired.exchange (nullptr, std::memory_order_acq_rel));
    }

    //==============================================================================
    /** Audio thread: the newest snapshot (null before the first publish).
        Never allocates, frees or waits. */
    const T* acquire() noexcept
    {
        if (retired.load (std::memory_order_acquire) == nullptr)
        {
            if (auto* newest = pending.exchange (nullptr, std::memory_order_acq_rel))
            {
                retired.store (current, std::memory_order_release);
                current = newest;
            }
        }

        return current;
    }

    /** Audio thread: acquire(), as a counted reference for a holder that keeps
        the snapshot (an atomic increment, no allocation; null before the first
        publish). The holder must not change it. */
    Ptr acquireShared() noexcept { return Ptr (const_cast<T*> (acquire())); }

    /** Audio thread: the snapshot the last acquire() returned. */
    const T* getCurrent() const noexcept { return current; }

private:
    static void release (T* snapshot)
    {
        if (snapshot != nullptr)
            snapshot->decReferenceCount();
    }

    Ptr latest;
    std::atomic<T*> pending { nullptr };
    std::atomic<T*> retired { nullptr };
    T* current = nullptr;

    JUCE_DECLARE_NON_COPYABLE (SharedSnapshotSlot)
};
} // namespace murl
