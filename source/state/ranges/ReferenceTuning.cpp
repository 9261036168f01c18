/*
 * Keeps one process-wide tuning frequency in an atomic. Values are clamped on writing, so readers
 * get a number within 400..500 Hz without checking.
 */
#include "state/ranges/ReferenceTuning.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace murl
{
namespace
{
    // Relaxed order suffices: the value is a single word that carries no other data.
    std::atomic<float> referenceFrequency { ReferenceTuning::defaultFrequency };
    // Stops the build on a platform where this atomic would need a lock.
    static_assert (std::atomic<float>::is_always_lock_free);
} // namespace

void ReferenceTuning::set (float frequency) noexcept
{
    // std::clamp would return NaN unchanged, because its comparisons are false for it.
    const auto clamped = std::isnan (frequency) ? lowestFrequency
                                                : std::clamp (frequency, lowestFrequency, highestFrequency);
    referenceFrequency.store (clamped, std::memory_order_relaxed);
}

ReferenceTuning::Value ReferenceTuning::get() noexcept
{
    const auto frequency = getFrequency();
    return { frequency, std::log2 (frequency) };
}

double ReferenceTuning::getFrequency() noexcept
{
    return (double) referenceFrequency.load (std::memory_order_relaxed);
}
} // namespace murl
