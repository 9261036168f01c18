#pragma once

#include <algorithm>
#include <type_traits>

namespace murl
{
/** A value that moves in a straight line to a target over a number of steps
    (samples, usually): the gain ramps, crossfades, delay glides and weight
    fades of the audio path.

    The value is always computed as target - remaining * increment, never by
    adding up increments, so it lands exactly on the target when the ramp ends,
    and a ramp advanced by n steps at once matches one advanced n times by one
    step (for whole step counts).

    A plain value type with public fields; every member function is
    allocation-free and meant for the audio thread.
*/
template <typename T>
struct LinearRamp
{
    static_assert (std::is_floating_point_v<T>);

    /** The value now, the value it moves to, the change per step and the steps left. */
    T current {}, target {}, increment {}, remaining {};

    /** Starts a ramp from the current value to `newTarget` over `numSteps` (> 0)
        steps. A ramp already running restarts from where it stands. */
    void rampTo (T newTarget, T numSteps) noexcept
    {
        target = newTarget;
        increment = (newTarget - current) / numSteps;
        remaining = numSteps;
    }

    /** Moves `numSteps` along a running ramp, stopping at its end; does nothing
        when no ramp runs. */
    void advance (T numSteps = T (1)) noexcept
    {
        if (! (remaining > T()))
            return;

        remaining = std::max (T(), remaining - numSteps);
        current = target - remaining * increment;
    }

    /** Ends a running ramp at its target. */
    void finish() noexcept
    {
        current = target;
        remaining = T();
    }

    /** Jumps to `value` and ends any ramp. */
    void setValue (T value) noexcept
    {
        current = target = value;
        remaining = T();
    }

    bool isRunning() const noexcept { return remaining > T(); }
};
} // namespace murl
