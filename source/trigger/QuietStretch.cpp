/*
 * Follows a quiet run in two stages: a four-lane loop that takes only plainly quiet fours, then a
 * scalar loop that finishes the run and meets the value that ends it.
 */
#include "trigger/QuietStretch.h"

#include <algorithm>
#include <emmintrin.h>

namespace murl
{
int followQuietStretch (const float* detector, int start, int stop, float threshold, float& previous,
                        float& valley) noexcept
{
    auto i = start;
    if (i >= stop || previous > threshold)
        return i;

    const auto limit = _mm_set1_ps (threshold);
    const auto negativeZero = _mm_set1_epi32 ((int) 0x80000000u);
    auto lowest = _mm_setzero_ps();
    auto fours = 0;

    for (; i + 4 <= stop; i += 4, ++fours)
    {
        const auto v = _mm_loadu_ps (detector + i);
        // The limit test alone would let a not-a-number through, as ordered comparisons with it
        // are false; -0 is matched by its bits because it compares equal to +0.
        const auto unusual = _mm_or_ps (_mm_cmpunord_ps (v, v), _mm_castsi128_ps (_mm_cmpeq_epi32 (_mm_castps_si128 (v), negativeZero)));
        if (_mm_movemask_ps (_mm_or_ps (_mm_cmpgt_ps (v, limit), unusual)) != 0)
            break;
        // The first four replaces the zero start value, which would otherwise win over any
        // positive minimum.
        lowest = fours == 0 ? v : _mm_min_ps (v, lowest);
    }

    if (fours > 0)
    {
        // The lanes' minima, then the valley's: std::min (older, newer) is
        // _mm_min_ps (newer, older), the valley being the oldest.
        lowest = _mm_min_ps (_mm_shuffle_ps (lowest, lowest, _MM_SHUFFLE (1, 0, 3, 2)), lowest);
        lowest = _mm_min_ps (_mm_shuffle_ps (lowest, lowest, _MM_SHUFFLE (2, 3, 0, 1)), lowest);
        valley = std::min (valley, _mm_cvtss_f32 (lowest));
        previous = detector[i - 1];
    }

    for (; i < stop && ! (previous > threshold); ++i)
    {
        valley = std::min (valley, detector[i]);
        previous = detector[i];
    }
    return i;
}
} // namespace murl
