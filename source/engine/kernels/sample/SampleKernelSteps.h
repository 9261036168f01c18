#pragma once

#include "engine/kernels/SampleInterpolation.h"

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

/** The source step of a sample kernel with `numChannels` channels (1 or 2):
    when `position` lies before the range's `activeEnd`, `frame`[c] becomes
    channel c read at `position` (twelve-node interpolation, see
    splitPosition and interpolateBarycentric12; both channels of a pair at
    once) times the fades, and the
    result is true. At or past the end (and for a position that is not a
    number) every `frame`[c] is 0 and the result is false: the voice has
    played out. `channels`[c] points at frame 0 of channel c, which must have
    at least 5 readable frames before and 6 after every position read. */
// Always inlined: as a call it keeps the position and the frame in memory in
// the kernels' per-sample loop.
template <int numChannels, typename PlaybackRange>
[[gnu::always_inline]] inline bool readSampleFrame (const float* const* channels, const PlaybackRange& range, double position,
                             float* frame) noexcept
{
    static_assert (numChannels == 1 || numChannels == 2);

    if (! (position < (double) range.activeEnd))
    {
        for (int c = 0; c < numChannels; ++c)
            frame[c] = 0.0f;
        return false;
    }

    const auto point = splitPosition (position);

    if constexpr (numChannels == 2)
        interpolateBarycentric12Pair (channels[0] + point.index, channels[1] + point.index, point.fraction, frame);
    else
        frame[0] = interpolateBarycentric12 (channels[0] + point.index, point.fraction);

    for (int c = 0; c < numChannels; ++c)
        frame[c] = applySampleFades (frame[c], range, position);
    return true;
}
} // namespace murl
