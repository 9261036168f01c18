#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <xmmintrin.h>

namespace murl
{
/** Steps every render kernel shares after its per-sample loop: the amplitude
    curve of the envelope level, the gains, and the pan gains of a voice for a
    one-channel or a two-channel source.

    Stateless; audio thread (any thread), allocation-free.
*/

namespace amp_curve_detail
{
    inline constexpr float c1 = 0.10162965f, c2 = -0.1349241f, c3 = 0.99123347f, c4 = -1.4227743f,
                           c5 = 1.4648353f;

    /** ((c3 x + c2) x^2 + c1 x) + (c5 x + c4) x^4, in this order of operations. */
    inline float curve (float x) noexcept
    {
        const auto x2 = x * x;
        const auto x4 = x2 * x2;
        return ((c3 * x + c2) * x2 + c1 * x) + (c5 * x + c4) * x4;
    }
} // namespace amp_curve_detail

/** Replaces each envelope level x of `levels` by the amplitude curve y(x): a
    polynomial that maps 0 to 0 and 1 to 1 and falls to about -40 dB at 0.1, so
    that the envelope's linear level sounds evenly graded. Values outside 0..1
    are not clamped. Four values at a time with vector arithmetic, the rest one
    by one in the same order of operations (so the result does not depend on
    where a value sits). Nothing for numValues <= 0. */
inline void applyAmpCurve (float* levels, int numValues) noexcept
{
    using namespace amp_curve_detail;
    int i = 0;

    const auto k1 = _mm_set1_ps (c1), k2 = _mm_set1_ps (c2), k3 = _mm_set1_ps (c3), k4 = _mm_set1_ps (c4),
               k5 = _mm_set1_ps (c5);

    for (; i + 4 <= numValues; i += 4)
    {
        const auto x = _mm_loadu_ps (levels + i);
        const auto x2 = _mm_mul_ps (x, x);
        const auto x4 = _mm_mul_ps (x2, x2);
        const auto low = _mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (k3, x), k2), x2), _mm_mul_ps (k1, x));
        const auto high = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (k5, x), k4), x4);
        _mm_storeu_ps (levels + i, _mm_add_ps (low, high));
    }

    for (; i < numValues; ++i)
        levels[i] = curve (levels[i]);
}

/** The pan gains of a voice for pan value `pan` (-1 left ... 1 right, clamped
    here): the four matrix gains (left to left, right to left, left to right,
    right to right) of a square-root law whose far side folds into the near
    side, and the two gains of a mono source, their sums per output. */
struct PanGains
{
    float matrix[4];
    float left, right;

    static PanGains forPan (float pan) noexcept
    {
        const auto p = pan > 1.0f ? 1.0f : (pan < -1.0f ? -1.0f : pan);
        PanGains g;

        if (p > 0.0f)
        {
            g.matrix[0] = std::sqrt (1.0f - p);
            g.matrix[1] = 0.0f;
            g.matrix[2] = std::sqrt (p / 2.0f);
            g.matrix[3] = std::sqrt (1.0f - p / 2.0f);
        }
        else if (p < 0.0f)
        {
            g.matrix[0] = std::sqrt (1.0f + p / 2.0f);
            g.matrix[1] = std::sqrt (-p / 2.0f);
            g.matrix[2] = 0.0f;
            g.matrix[3] = std::sqrt (1.0f + p);
        }
        else
        {
            g.matrix[0] = 1.0f;
            g.matrix[1] = 0.0f;
            g.matrix[2] = 0.0f;
            g.matrix[3] = 1.0f;
        }

        g.left = g.matrix[0] + g.matrix[1];
        g.right = g.matrix[2] + g.matrix[3];
        return g;
    }
};

/** True when pan value `pan` keeps the gains of the voice's pan cache: it
    equals `lastPan` (-0 equals +0), or either is not a number. */
template <typename PanCache>
inline bool keepsPanGains (const PanCache& voice, float pan) noexcept
{
    return ! (pan < voice.lastPan || pan > voice.lastPan);
}

/** The pan cache of a voice (`lastPan`, `panMatrix`, `panLeft`, `panRight`)
    brought up to pan value `pan`: recomputed only when `pan` differs from
    `lastPan` (-0 equals +0; a NaN on either side compares equal and keeps
    the gains). `lastPan` keeps the value unclamped. Every kernel family
    updates the cache only here, so all seven values always belong to
    `lastPan` whichever kernel the voice runs next. */
template <typename PanCache>
inline void followPan (PanCache& voice, float pan) noexcept
{
    if (! keepsPanGains (voice, pan))
    {
        voice.lastPan = pan;
        const auto gains = PanGains::forPan (pan);
        for (int k = 0; k < 4; ++k)
            voice.panMatrix[k] = gains.matrix[k];
        voice.panLeft = gains.left;
        voice.panRight = gains.right;
    }
}

/** The end of the run of samples from `start` (whose pan the cache already
    follows) up to `numSamples` that keep the cache's gains. */
template <typename PanCache>
inline int endOfSamePan (const PanCache& voice, const float* panCurve, int start, int numSamples) noexcept
{
    auto end = start + 1;
    while (end < numSamples && keepsPanGains (voice, panCurve[end]))
        ++end;
    return end;
}

/** The pan step of a mono kernel over `numSamples` samples. `voice` holds the
    pan cache (see followPan). `left` holds the mono signal and becomes the
    left output; `right` receives the right output. */
template <typename PanCache>
inline void applyMonoPan (PanCache& voice, const float* panCurve, float* left, float* right, int numSamples) noexcept
{
    // Runs of samples that keep the gains are scaled in one vectorisable loop.
    for (int i = 0; i < numSamples;)
    {
        followPan (voice, panCurve[i]);
        const auto end = endOfSamePan (voice, panCurve, i, numSamples);

        const auto gainLeft = voice.panLeft, gainRight = voice.panRight;
        for (; i < end; ++i)
        {
            const auto x = left[i];
            left[i] = x * gainLeft;
            right[i] = x * gainRight;
        }
    }
}

/** The pan step of a two-channel kernel over `numSamples` samples: for each
    sample in order the pan cache follows `panCurve`[i] (followPan), then the
    pair (l, r) = (left[i], right[i]) becomes (l x m0 + r x m1, l x m2 + r x m3)
    with the cache's `panMatrix` m. */
template <typename PanCache>
inline void applyStereoBalance (PanCache& voice, const float* panCurve, float* left, float* right,
                                int numSamples) noexcept
{
    // Runs of samples that keep the matrix are mixed in one vectorisable loop.
    for (int i = 0; i < numSamples;)
    {
        followPan (voice, panCurve[i]);
        const auto end = endOfSamePan (voice, panCurve, i, numSamples);

        const auto m0 = voice.panMatrix[0], m1 = voice.panMatrix[1], m2 = voice.panMatrix[2],
                   m3 = voice.panMatrix[3];
        for (; i < end; ++i)
        {
            const auto l = left[i];
            const auto r = right[i];
            left[i] = l * m0 + r * m1;
            right[i] = l * m2 + r * m3;
        }
    }
}

/** The tail of a kernel with a `numChannels` (1 or 2) source over
    `numSamples` samples, after the filter: `ampLevel` becomes the amplitude
    curve of the levels, `gainCurve` is multiplied by it, the source channels
    by `gainCurve`; then a one-channel source in `voiceLeft` is panned into
    `voiceLeft` / `voiceRight` (applyMonoPan), a two-channel source is mixed
    through the pan matrix (applyStereoBalance). `context` is the render
    workspace (`voiceLeft`, `voiceRight`, `ampLevel`, `gainCurve`,
    `panCurve`); `voice` holds the pan cache. */
template <int numChannels, typename PanCache, typename Workspace>
inline void applyGainAndPan (PanCache& voice, Workspace& context, int numSamples) noexcept
{
    static_assert (numChannels == 1 || numChannels == 2);
    if (numSamples <= 0)
        return;

    auto* const left = context.voiceLeft.data();
    auto* const right = context.voiceRight.data();
    auto* const gains = context.gainCurve.data();

    applyAmpCurve (context.ampLevel.data(), numSamples);
    juce::FloatVectorOperations::multiply (gains, context.ampLevel.data(), numSamples);
    juce::FloatVectorOperations::multiply (left, gains, numSamples);

    if constexpr (numChannels == 2)
    {
        juce::FloatVectorOperations::multiply (right, gains, numSamples);
        applyStereoBalance (voice, context.panCurve.data(), left, right, numSamples);
    }
    else
    {
        applyMonoPan (voice, context.panCurve.data(), left, right, numSamples);
    }
}
/** applyGainAndPan for a call in which the envelope level, the gain and the
    pan stay the same for every sample (nothing in the kernel's loop moves
    them): the same arithmetic on the one value each curve would repeat, so
    every output sample equals applyGainAndPan's bit for bit, without the
    curves being written or scanned. */
template <int numChannels, typename PanCache, typename Workspace>
inline void applySteadyGainAndPan (PanCache& voice, Workspace& context, int numSamples, float level, float gain,
                                   float pan) noexcept
{
    static_assert (numChannels == 1 || numChannels == 2);
    if (numSamples <= 0)
        return;

    auto* const left = context.voiceLeft.data();
    auto* const right = context.voiceRight.data();
    const auto g = gain * amp_curve_detail::curve (level);
    followPan (voice, pan);

    if constexpr (numChannels == 2)
    {
        const auto m0 = voice.panMatrix[0], m1 = voice.panMatrix[1], m2 = voice.panMatrix[2],
                   m3 = voice.panMatrix[3];
        for (int i = 0; i < numSamples; ++i)
        {
            const auto l = left[i] * g;
            const auto r = right[i] * g;
            left[i] = l * m0 + r * m1;
            right[i] = l * m2 + r * m3;
        }
    }
    else
    {
        const auto gainLeft = voice.panLeft, gainRight = voice.panRight;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = left[i] * g;
            left[i] = x * gainLeft;
            right[i] = x * gainRight;
        }
    }
}

} // namespace murl
