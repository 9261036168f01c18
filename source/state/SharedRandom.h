#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace murl
{
/** A random generator that any number of threads may draw from at once: the
    module-wide generator behind the per-hit random value, the sound groups'
    random choices and the random modulation values of every instance.

    It yields the same sequence as a juce::Random with the same seed, but keeps
    its state in one atomic word that each draw advances with a compare-and-swap,
    so concurrent draws never lose or repeat a step. Lock-free and allocation-free:
    safe on audio threads.
*/
class SharedRandom
{
public:
    /** Seeded randomly, as juce::Random's default constructor does. */
    SharedRandom();

    /** Seeded with `seed`, giving the sequence of juce::Random (seed). */
    explicit SharedRandom (juce::int64 seed) noexcept;

    //==============================================================================
    /** The next 32-bit value (any int). */
    int nextInt() noexcept;

    /** A value in 0 .. maxValue - 1; 0 when `maxValue` is not positive. */
    int nextInt (int maxValue) noexcept;

    /** A value in 0 .. 1 - 2^-23 (never 1). */
    float nextFloat() noexcept;

private:
    std::atomic<juce::uint64> state;
    static_assert (std::atomic<juce::uint64>::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE (SharedRandom)
};

/** The module's one shared generator, seeded randomly when the module loads. */
extern SharedRandom sharedRandom;
} // namespace murl
