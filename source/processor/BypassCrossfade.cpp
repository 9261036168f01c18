#include "processor/BypassCrossfade.h"

#include <limits>

namespace murl
{
namespace
{
template <typename Sample>
[[gnu::always_inline]] inline void sanitise (Sample* samples, int n) noexcept
{
    // Normal means a magnitude from the smallest normal number up to the
    // largest finite one; not a number fails both comparisons. Written as
    // plain comparisons and a select, the loop runs over vectors.
    constexpr auto smallest = std::numeric_limits<Sample>::min(), largest = std::numeric_limits<Sample>::max();
    for (int i = 0; i < n; ++i)
    {
        const auto s = samples[i];
        const auto magnitude = std::abs (s);
        const auto clamped = std::min (std::max (s, (Sample) -1000), (Sample) 1000);
        samples[i] = (magnitude >= smallest && magnitude <= largest) ? clamped : Sample();
    }
}

// Every output channel passes here twice a block: with AVX2's eight lanes
// (where the processor has them) instead of SSE's four it costs half as much.
template <typename Sample>
__attribute__ ((target ("avx2"))) void sanitiseAvx2 (Sample* samples, int n) noexcept
{
    sanitise (samples, n);
}
} // namespace

void sanitiseSamples (float* samples, int n) noexcept
{
    __builtin_cpu_supports ("avx2") ? sanitiseAvx2 (samples, n) : sanitise (samples, n);
}

void sanitiseSamples (double* samples, int n) noexcept
{
    __builtin_cpu_supports ("avx2") ? sanitiseAvx2 (samples, n) : sanitise (samples, n);
}
} // namespace murl
