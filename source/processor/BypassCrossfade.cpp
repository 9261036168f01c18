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
} // namespace

// Every output channel passes here twice a block: with AVX2's eight lanes
// (where the processor has them) instead of SSE's four it costs half as much.
__attribute__ ((target_clones ("avx2", "default"))) void sanitiseSamples (float* samples, int n) noexcept
{
    sanitise (samples, n);
}

__attribute__ ((target_clones ("avx2", "default"))) void sanitiseSamples (double* samples, int n) noexcept
{
    sanitise (samples, n);
}
} // namespace murl
