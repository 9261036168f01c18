#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace murl
{
/** The default of SnapshotPublisher's StepHook: nothing runs between either
    side's atomic steps. */
struct NoStepHook
{
    static void betweenAudioSteps() noexcept {}
    static void betweenMessageSteps() noexcept {}
};

/** Hands settings that the audio thread reads every block from the message
    thread to the audio thread: the message thread builds a complete,
    immutable snapshot from the state tree whenever something changed and
    publishes it; the audio thread takes the newest one at the start of a block
    and reads it without locks until it takes the next.

    Why this shape: the tree has no lock, and the audio thread may neither wait
    nor allocate nor free. Three atomic pointer slots do the whole job without
    either side ever waiting:
    - `pending`: the newest published snapshot not yet taken. Publishing
      exchanges it, so a snapshot the audio thread never saw is freed by the
      publisher right away.
    - the snapshot in use, touched by the audio thread only.
    - `retired`: the snapshot the audio thread stopped using, freed by the
      message thread (at the next publish() or collectGarbage()). The audio
      thread only fills this slot when it is empty, and fills it before it
      takes the pending one; while it is full it keeps its snapshot one block
      longer, so it never frees and never waits. Every publish() empties the
      slot after placing its snapshot, so once publishing stops the next
      acquire() takes the newest, in every interleaving.
    At most three snapshots exist at once, however fast either side runs.

    Threads: publish() and collectGarbage() on the message thread (one thread
    at a time); acquire() and getCurrent() on the audio thread (or while no
    audio runs). Memory orders: acquire/release on both slots, so a snapshot's
    contents are visible before its pointer, and the audio thread's last reads
    of a retired snapshot happen before the message thread deletes it.

    Any type works; T is only ever read through a const pointer, created and
    destroyed on the message thread. StepHook::betweenAudioSteps() runs between
    the audio side's atomic steps and betweenMessageSteps() between the message
    side's: no-ops but in tests, which play the other side there to check
    every interleaving.
*/
template <typename T, typename StepHook = NoStepHook>
class SnapshotPublisher
{
public:
    SnapshotPublisher() = default;

    /** Frees every snapshot; neither side may run any more. */
    ~SnapshotPublisher()
    {
        delete pending.load (std::memory_order_acquire);
        delete retired.load (std::memory_order_acquire);
        delete current;
    }

    //==============================================================================
    /** Message thread: makes `snapshot` the newest one. A snapshot published
        earlier and not yet taken is freed here, and so is a retired one. */
    void publish (std::unique_ptr<const T> snapshot)
    {
        // Placed before the collection: a snapshot the audio thread retires
        // before the placing is freed below, and one it retires after the
        // placing goes with its take of this snapshot, so it is never left
        // on a superseded one.
        const auto* untaken = pending.exchange (snapshot.release(), std::memory_order_acq_rel);
        StepHook::betweenMessageSteps();
        delete untaken;
        StepHook::betweenMessageSteps();
        collectGarbage();
    }

    /** Message thread: frees the snapshot the audio thread retired, if any.
        Calling it from a timer releases memory when nothing is published. */
    void collectGarbage()
    {
        delete retired.exchange (nullptr, std::memory_order_acq_rel);
    }

    //==============================================================================
    /** Audio thread: the newest snapshot (null before the first publish()).
        Never allocates, frees or waits. */
    const T* acquire() noexcept
    {
        // The old snapshot goes into `retired` before the new one is taken:
        // a publish that follows the take then always finds it there and frees
        // it, so `retired` is empty again once publishing stops, and the next
        // acquire() takes the newest. (Retiring after the take could fill the
        // slot just after that publish's collection, and leave the audio thread
        // on a superseded snapshot until the message thread collected again.)
        // Only this thread empties `pending` and fills `retired`, so both stay
        // as checked until the take.
        if (pending.load (std::memory_order_acquire) == nullptr)
            return current;

        StepHook::betweenAudioSteps();
        if (retired.load (std::memory_order_acquire) != nullptr)
            return current;

        StepHook::betweenAudioSteps();
        retired.store (current, std::memory_order_release);
        StepHook::betweenAudioSteps();
        current = pending.exchange (nullptr, std::memory_order_acq_rel);

        return current;
    }

    /** Audio thread: the snapshot the last acquire() returned. */
    const T* getCurrent() const noexcept { return current; }

private:
    std::atomic<const T*> pending { nullptr };
    std::atomic<const T*> retired { nullptr };
    const T* current = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SnapshotPublisher)
};
} // namespace murl
