#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace murl
{
/** Hands larger storage for an audio-thread object from the message thread to
    the audio thread, and the storage it replaces back to be freed.

    Objects that the audio thread fills at note start (a voice's routes, its
    destination tables, its envelope copies) must never grow there. When the
    message thread learns that a note may need more room (a sound with more
    envelope stages or rules was published), it builds a `Room` of the new size
    and offers it; at its next safe point the audio thread swaps its storage
    with the room's (a swap of buffers, no allocation) and hands the room, now
    holding the old buffers, back; the message thread frees it.

    Same three-slot shape as SnapshotPublisher, but the room is written by the
    audio thread after it is taken:
    - `pending`: the newest room not yet taken; an offer exchanges it, so a
      room the audio thread never took is freed by the offering thread.
    - `retired`: a room the audio thread gave back, freed by the message thread
      (at the next offer() or collectGarbage()). The audio thread takes a new
      room only while this slot is empty, so it never frees and never waits;
      until the slot is emptied it keeps its current storage.

    Threads: offer() and collectGarbage() on the message thread (one thread at
    a time); adopt() on the audio thread (or while no audio runs). Memory
    orders: acquire/release on both slots, so a room's contents are visible
    before its pointer, and the audio thread's writes into a returned room
    happen before the message thread frees it.
*/
template <typename Room>
class RoomHandOver
{
public:
    RoomHandOver() = default;

    /** Frees the rooms still in the slots; neither side may run any more. */
    ~RoomHandOver()
    {
        delete pending.load (std::memory_order_acquire);
        delete retired.load (std::memory_order_acquire);
    }

    //==============================================================================
    /** Message thread: offers a room; replaces (and frees) an earlier room
        that was not taken yet, and frees a returned one. Once offer()
        returns, the room is taken at the latest by the next adopt().

        The returned room is freed after the new one is in place: freed before,
        an adopt() of the earlier room in between would fill the return slot
        again and refuse the new room until the next collectGarbage(). */
    void offer (std::unique_ptr<Room> room)
    {
        delete pending.exchange (room.release(), std::memory_order_acq_rel);
        collectGarbage();
    }

    /** Message thread: frees the room the audio thread gave back, if any. */
    void collectGarbage()
    {
        delete retired.exchange (nullptr, std::memory_order_acq_rel);
    }

    //==============================================================================
    /** Audio thread: when a room is offered and the return slot is free, calls
        swapInto (Room&) to exchange the caller's storage with the room's, hands
        the room back and returns true. Otherwise returns false and calls
        nothing. Never allocates, frees or waits. */
    template <typename SwapFunction>
    bool adopt (SwapFunction&& swapInto) noexcept
    {
        if (retired.load (std::memory_order_acquire) != nullptr)
            return false;

        auto* room = pending.exchange (nullptr, std::memory_order_acq_rel);

        if (room == nullptr)
            return false;

        swapInto (*room);
        retired.store (room, std::memory_order_release);
        return true;
    }

private:
    std::atomic<Room*> pending { nullptr };
    std::atomic<Room*> retired { nullptr };

    JUCE_DECLARE_NON_COPYABLE (RoomHandOver)
};
} // namespace murl
