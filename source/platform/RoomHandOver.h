#pragma once

#include "platform/SpscFifo.h"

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

    Like SnapshotPublisher, a slot for the newest offer, but the rooms come
    back through a small queue, since the audio thread writes a room after
    taking it:
    - `pending`: the newest room not yet taken; an offer exchanges it, so a
      room the audio thread never took is freed by the offering thread.
    - `returned`: rooms the audio thread gave back, freed by the message thread
      (at the next offer() or collectGarbage()). The audio thread takes a new
      room only while the queue has space, so it never frees and never waits.
      Every offer() empties the queue after placing its room, and after that
      at most one adoption can return a room taken before (one in progress
      while the offer ran): with space for two, the audio thread always takes
      the offered room at its next adoption, also when one offer follows
      another while it adopts.

    Threads: offer() and collectGarbage() on the message thread (one thread at
    a time); adopt() on the audio thread (or while no audio runs). Memory
    orders: acquire/release on the slot and the queue, so a room's contents
    are visible before its pointer, and the audio thread's writes into a
    returned room happen before the message thread frees it.
*/
template <typename Room>
class RoomHandOver
{
public:
    RoomHandOver() = default;

    /** Frees the rooms still held; neither side may run any more. */
    ~RoomHandOver()
    {
        delete pending.load (std::memory_order_acquire);
        collectGarbage();
    }

    //==============================================================================
    /** Message thread: offers a room; replaces (and frees) an earlier room
        that was not taken yet, and frees the returned ones. Once offer()
        returns, the room is taken at the latest by the next adopt(). */
    void offer (std::unique_ptr<Room> room)
    {
        delete pending.exchange (room.release(), std::memory_order_acq_rel);
        collectGarbage();
    }

    /** Message thread: frees the rooms the audio thread gave back. */
    void collectGarbage()
    {
        Room* room = nullptr;
        while (returned.pop (room))
            delete room;
    }

    //==============================================================================
    /** Audio thread: when a room is offered and the return queue has space,
        calls swapInto (Room&) to exchange the caller's storage with the room's,
        hands the room back and returns true. Otherwise returns false and calls
        nothing. Never allocates, frees or waits. */
    template <typename SwapFunction>
    bool adopt (SwapFunction&& swapInto) noexcept
    {
        if (returned.getNumReady() >= returnRoom)
            return false;

        auto* room = pending.exchange (nullptr, std::memory_order_acq_rel);

        if (room == nullptr)
            return false;

        swapInto (*room);
        returned.push (room); // never full: only this thread pushes, and it had space
        return true;
    }

private:
    static constexpr int returnRoom = 2;

    std::atomic<Room*> pending { nullptr };
    SpscFifo<Room*, returnRoom> returned;

    JUCE_DECLARE_NON_COPYABLE (RoomHandOver)
};
} // namespace murl
