/*
 * Delays events in one time-ordered list and hands back those that fall due, after each due hit
 * has looked ahead for a louder peak. process() appends the block's new events, walks from the
 * front to the first one not yet due, erases what it walked and rebases the rest to the next
 * block. prepare() comes first, as the room it reserves is the limit process() keeps to.
 */
#include "trigger/TriggerEventQueue.h"

namespace murl
{
void TriggerEventQueue::prepare (int maximumBlockSize)
{
    pending.clear();
    pending.reserve ((std::size_t) (2 * maximumBlockSize + 40000));
    refused = 0;
}

void TriggerEventQueue::reset() noexcept
{
    pending.clear();
}

void TriggerEventQueue::process (std::vector<TriggerEvent>& events, int lookAhead, int window, int blockLength) noexcept
{
    if (lookAhead == 0)
        return;

    for (auto event : events)
    {
        if (pending.size() == pending.capacity())
        {
            ++refused;
            continue;
        }

        // A hit is due one sample before any other event of its input position.
        event.offset += event.kind == TriggerEvent::hit ? lookAhead - 1 : lookAhead;
        event.flag = false;
        pending.push_back (event);
    }

    events.clear();

    std::size_t position = 0;

    for (; position < pending.size(); ++position)
    {
        auto& event = pending[position];

        if (event.offset >= blockLength)
            break;

        // The flag marks a hit that has had its look-ahead, so it merges once. With look-ahead and
        // window 100, a hit at 10 is due at 109 and a louder peak at 40 is due at 140, before the
        // window's end at 209: the hit moves to 140.
        if (event.kind == TriggerEvent::hit && ! event.flag)
        {
            event.flag = true;

            if (mergeWithLoudestPeak (position, window))
                continue; // the hit now waits at the peak's place
        }

        if (event.kind == TriggerEvent::peak && event.flag)
            continue;

        if (events.size() < events.capacity())
            events.push_back (event);
        else
            ++refused;
    }

    pending.erase (pending.begin(), pending.begin() + (std::ptrdiff_t) position);

    for (auto& event : pending)
        event.offset -= blockLength;
}

bool TriggerEventQueue::mergeWithLoudestPeak (std::size_t position, int window) noexcept
{
    const auto& hit = pending[position];
    const auto windowEnd = hit.offset + window;
    auto bestLevel = hit.value;
    // 0 can stand for "no louder peak", since candidates begin at position + 1.
    std::size_t best = 0;

    for (auto i = position + 1; i < pending.size(); ++i)
    {
        auto& event = pending[i];

        if (event.offset >= windowEnd || event.kind == TriggerEvent::hit || event.kind == TriggerEvent::release)
            break;

        if (event.kind == TriggerEvent::peak)
        {
            event.flag = true;

            if (event.value > bestLevel)
            {
                bestLevel = event.value;
                best = i;
            }
        }
    }

    if (best == 0)
        return false;

    auto moved = hit;
    moved.offset = pending[best].offset;
    moved.value = pending[best].value;
    pending[best] = moved;
    return true;
}
} // namespace murl
