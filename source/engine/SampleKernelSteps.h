#pragma once

#include "engine/RenderKernelSteps.h"
#include "engine/SampleInterpolation.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace murl
{
/** Steps of the sample render kernels: the source step that reads one frame
    of one or two channels at the voice's playback position, and the tail of a
    two-channel kernel (amplitude curve, gains and the full pan matrix).

    Stateless apart from the voice fields they are given; audio thread (any
    thread), allocation-free.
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
    splitPosition and interpolateBarycentric12) times the fades, and the
    result is true. At or past the end (and for a position that is not a
    number) every `frame`[c] is 0 and the result is false: the voice has
    played out. `channels`[c] points at frame 0 of channel c, which must have
    at least 5 readable frames before and 6 after every position read. */
template <int numChannels, typename PlaybackRange>
inline bool readSampleFrame (const float* const* channels, const PlaybackRange& range, double position,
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

    for (int c = 0; c < numChannels; ++c)
        frame[c] = applySampleFades (interpolateBarycentric12 (channels[c] + point.index, point.fraction), range,
                                     position);
    return true;
}

/** The pan step of a two-channel kernel over `numSamples` samples: for each
    sample in order the pan cache follows `panCurve`[i] (followPan), then the
    pair (l, r) = (left[i], right[i]) becomes (l x m0 + r x m1, l x m2 + r x m3)
    with the cache's `panMatrix` m. */
template <typename PanCache>
inline void applyStereoBalance (PanCache& voice, const float* panCurve, float* left, float* right,
                                int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        followPan (voice, panCurve[i]);

        const auto l = left[i];
        const auto r = right[i];
        left[i] = l * voice.panMatrix[0] + r * voice.panMatrix[1];
        right[i] = l * voice.panMatrix[2] + r * voice.panMatrix[3];
    }
}

/** The tail of a two-channel kernel over `numSamples` samples, after the
    filter: `ampLevel` becomes the amplitude curve of the levels, `gainCurve`
    is multiplied by it, both channels by `gainCurve`, and the pan matrix
    mixes the two channels (applyStereoBalance). `context` is the render
    workspace (`voiceLeft`, `voiceRight`, `ampLevel`, `gainCurve`,
    `panCurve`). */
template <typename PanCache, typename Workspace>
inline void applyStereoGainAndBalance (PanCache& voice, Workspace& context, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    auto* left = context.voiceLeft.data();
    auto* right = context.voiceRight.data();
    auto* gains = context.gainCurve.data();

    applyAmpCurve (context.ampLevel.data(), numSamples);
    juce::FloatVectorOperations::multiply (gains, context.ampLevel.data(), numSamples);
    juce::FloatVectorOperations::multiply (left, gains, numSamples);
    juce::FloatVectorOperations::multiply (right, gains, numSamples);
    applyStereoBalance (voice, context.panCurve.data(), left, right, numSamples);
}
} // namespace murl
