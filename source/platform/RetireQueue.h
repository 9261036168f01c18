#pragma once

#include "platform/SpscFifo.h"

#include <utility>

namespace murl
{
/** Carries objects that the audio thread stops using to the message thread,
    which destroys them: no destructor, free or lock of a retired object ever
    runs on the audio thread.

    Ptr is an owning handle whose destruction may free (a
    juce::ReferenceCountedObjectPtr, a std::unique_ptr). The audio thread moves
    its handle in with retire(); the message thread's timer calls
    collectGarbage(), which drops every handle it finds.

    Threads: retire() on the audio thread (one producer), collectGarbage() on
    the message thread (one consumer). Sized once: retire() never allocates and
    returns false when the queue is full, in which case the caller still owns
    the object and must keep it (and try again later) rather than drop it.
*/
template <typename Ptr, int capacity = 1024>
class RetireQueue
{
public:
    RetireQueue() = default;

    /** Frees whatever is still queued; neither side may run any more. */
    ~RetireQueue() { collectGarbage(); }

    /** Audio thread: hands `object` over (it is left empty on success). */
    bool retire (Ptr& object) noexcept
    {
        if (object == nullptr)
            return true;
        return queue.push (std::move (object));
    }

    /** Message thread: destroys every retired object. */
    void collectGarbage()
    {
        Ptr object;
        while (queue.pop (object))
            object = Ptr();
    }

    /** Either side: how many objects wait to be destroyed. */
    int getNumWaiting() const noexcept { return queue.getNumReady(); }

private:
    SpscFifo<Ptr, capacity> queue;

    JUCE_DECLARE_NON_COPYABLE (RetireQueue)
};
} // namespace murl
