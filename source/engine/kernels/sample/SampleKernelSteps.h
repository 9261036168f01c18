#pragma once

#include "engine/kernels/SampleInterpolation.h"

#include <algorithm>
#include <emmintrin.h>

namespace murl
{
/** The source step of the sample render kernels: one frame of one or two
    channels read at the voice's playback position, with the fades of the
    active range.

    Stateless; audio thread (any thread), allocation-free.
*/

/** `value` times the fades of the active range at `position` (samples): the
    fade-in factor 1 - (fadeInEnd - position) x fadeInSlope before
    `fadeInEnd`, the fade-out factor 1 - fadeOutSlope x (position -
    fadeOutStart) after `fadeOutStart`; each factor is computed in double
    precision and rounded to float before it multiplies, and both apply where
    the fades overlap. `range` is a playback range (`fadeInEnd`,
    `fadeInSlope`, `fadeOutStart`, `fadeOutSlope`). */
template <typename PlaybackRange>
inline float applySampleFades (float value, const PlaybackRange& range, double position) noexcept
{
    if (position < range.fadeInEnd)
        value *= (float) (1.0 - (range.fadeInEnd - position) * (double) range.fadeInSlope);
    if (position > range.fadeOutStart)
        value *= (float) (1.0 - (double) range.fadeOutSlope * (position - range.fadeOutStart));
    return value;
}

/** True when every one of the `count` positions lies in [fadeInEnd,
    fadeOutStart] and before `end` (a position that is not a number does not),
    tested two at a time. */
inline bool allBetweenTheFades (const double* positions, int count, double fadeInEnd, double fadeOutStart,
                                double end) noexcept
{
    const auto from = _mm_set1_pd (fadeInEnd), to = _mm_set1_pd (fadeOutStart), before = _mm_set1_pd (end);
    auto outside = _mm_setzero_pd();
    int i = 0;
    for (; i + 2 <= count; i += 2)
    {
        const auto p = _mm_loadu_pd (positions + i);
        outside = _mm_or_pd (outside, _mm_or_pd (_mm_or_pd (_mm_cmplt_pd (p, from), _mm_cmpgt_pd (p, to)),
                                                 _mm_cmpnlt_pd (p, before)));
    }
    bool between = _mm_movemask_pd (outside) == 0;
    for (; i < count; ++i)
        between = between && positions[i] >= fadeInEnd && positions[i] <= fadeOutStart && positions[i] < end;
    return between;
}

/** The source step of a sample kernel with `numChannels` channels (1 or 2)
    for a whole call: for each of the `count` playback positions that lies
    before the range's `activeEnd`, out[c][i] becomes channel c read at that
    position (twelve-node interpolation, see splitPosition and
    interpolateBarycentric12Block) times the fades. At or past the end (and
    for a position that is not a number) out[c][i] is 0: the voice has played
    out, and the result is false. When any position lies before the end,
    `channels`[c] points at frame 0 of channel c, which must have at least 5
    readable frames before and 6 after every position read and frame 0; when
    none does, nothing is read (a voice without audio has no channels).
    `index` and `fraction` are the caller's scratch of `count` entries. */
template <int numChannels, typename PlaybackRange>
inline bool readSampleBlock (const float* const* channels, const PlaybackRange& range, const double* positions,
                             int count, float* const* out, std::int32_t* index, float* fraction) noexcept
{
    static_assert (numChannels == 1 || numChannels == 2);

    const auto end = (double) range.activeEnd;
    const auto beforeEnd = splitPositionsBefore (end, positions, index, fraction, count);

    // Positions past the end read frame 0, which exists whenever any position
    // lies before the end; with none, there may be no audio to read at all.
    if (beforeEnd == 0)
    {
        for (int c = 0; c < numChannels; ++c)
            std::fill (out[c], out[c] + count, 0.0f);
        return count == 0;
    }
    interpolateBarycentric12Block (channels, numChannels, index, fraction, out, count);

    // Most calls lie between the fades: one test over all positions spares
    // them the per-sample ones (a position that is not a number fails it).
    if (allBetweenTheFades (positions, count, range.fadeInEnd, range.fadeOutStart, end))
        return true;

    for (int i = 0; i < count; ++i)
        for (int c = 0; c < numChannels; ++c)
            out[c][i] = positions[i] < end ? applySampleFades (out[c][i], range, positions[i]) : 0.0f;
    return beforeEnd == count;
}
} // namespace murl
