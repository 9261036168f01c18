/*
 * Draws random numbers by stepping one atomic state that concurrent callers share. The bounded and
 * float draws both rescale the 32 bits of nextInt(), so each uses up one step of the same
 * sequence, except that a non-positive bound returns without drawing.
 */
#include "state/SharedRandom.h"

#include <limits>

namespace murl
{
namespace
{
    // juce::Random's 48-bit linear congruential step.
    constexpr juce::uint64 advance (juce::uint64 state) noexcept
    {
        return (state * 0x5deece66dULL + 11) & 0xffffffffffffULL;
    }
} // namespace

SharedRandom sharedRandom;

//==============================================================================
SharedRandom::SharedRandom()
    : SharedRandom (juce::Random().getSeed())
{
}

// Bits of the seed above the lowest 48 have no effect, since the first step masks them off.
SharedRandom::SharedRandom (juce::int64 seed) noexcept
    : state ((juce::uint64) seed)
{
}

//==============================================================================
int SharedRandom::nextInt() noexcept
{
    // Relaxed is enough: the draws need a single order of steps, which the
    // read-modify-write gives, and publish nothing else.
    auto current = state.load (std::memory_order_relaxed);
    auto next = advance (current);
    // A failed exchange loads the newer state into `current`, so the step must be computed again
    // from there.
    while (! state.compare_exchange_weak (current, next, std::memory_order_relaxed))
        next = advance (current);

    return (int) (juce::uint32) (next >> 16);
}

int SharedRandom::nextInt (int maxValue) noexcept
{
    if (maxValue <= 0)
        return 0;
    // Scales the 32 bits instead of taking a remainder: a draw of 0x80000000 with maxValue 10
    // gives 5.
    return (int) (((juce::uint64) (juce::uint32) nextInt() * (juce::uint64) maxValue) >> 32);
}

float SharedRandom::nextFloat() noexcept
{
    const auto result = (float) (juce::uint32) nextInt() / ((float) std::numeric_limits<juce::uint32>::max() + 1.0f);
    // Draws close to 2^32 round up to it as floats, which makes the quotient exactly 1.
    return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
}
} // namespace murl
