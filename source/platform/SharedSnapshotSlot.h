#pragma once

#include "platform/SnapshotPublisher.h"

#include <juce_core/juce_core.h>

namespace murl
{
/** Hands an immutable, reference-counted snapshot (a sound's envelopes and
    routes, a sample's audio, the pool's list of sounds) from the message
    thread to the audio thread, where holders such as voices may keep it
    beyond the slot's next publish.

    A SnapshotPublisher of references: each published record holds one
    reference to its snapshot, so the snapshot lives while the audio thread
    uses the record and while any holder keeps its own reference. Records are
    created and destroyed on the message thread only, as SnapshotPublisher
    guarantees; the message thread also keeps a reference to the newest
    snapshot (getLatest), for its own reads.

    Audio-thread holders take a reference with acquireShared() (an atomic
    increment, no allocation). They must never drop the last reference there:
    they hand it to a RetireQueue whose message-thread side releases it (see
    SamplePoolManager::retire).

    Threads: publish(), getLatest() and collectGarbage() on the message thread
    (one thread at a time); acquire() and acquireShared() on the audio thread
    (or while no audio runs).

    T derives from juce::ReferenceCountedObject and is not changed once it is
    published.
*/
template <typename T>
class SharedSnapshotSlot
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<T>;

    SharedSnapshotSlot() = default;

    //==============================================================================
    /** Message thread: makes `snapshot` the newest one. */
    void publish (Ptr snapshot)
    {
        latest = snapshot;
        publisher.publish (std::make_unique<const Reference> (Reference { std::move (snapshot) }));
    }

    /** Message thread: the newest published snapshot (null before the first). */
    const T* getLatest() const noexcept { return latest.get(); }

    /** Message thread: a reference to the newest published snapshot. */
    Ptr getLatestPtr() const noexcept { return latest; }

    /** Message thread: releases the record the audio thread stopped using. */
    void collectGarbage() { publisher.collectGarbage(); }

    //==============================================================================
    /** Audio thread: the newest snapshot (null before the first publish).
        Never allocates, frees or waits. */
    const T* acquire() noexcept
    {
        const auto* reference = publisher.acquire();
        return reference != nullptr ? reference->snapshot.get() : nullptr;
    }

    /** Audio thread: acquire(), as a counted reference for a holder that keeps
        the snapshot. The holder must not change it. */
    Ptr acquireShared() noexcept
    {
        const auto* reference = publisher.acquire();
        return reference != nullptr ? reference->snapshot : Ptr();
    }

private:
    struct Reference
    {
        Ptr snapshot;
    };

    Ptr latest;
    SnapshotPublisher<Reference> publisher;

    JUCE_DECLARE_NON_COPYABLE (SharedSnapshotSlot)
};
} // namespace murl
