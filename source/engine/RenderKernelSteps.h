#pragma once

#include <cmath>
#include <xmmintrin.h>

namespace murl
{
/** Steps every render kernel shares after its per-sample loop: the amplitude
    curve of the envelope level and the pan gains of a voice.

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

/** The pan step of a mono kernel over `numSamples` samples. `voice` holds the
    pan cache (`lastPan`, `panMatrix`, `panLeft`, `panRight`); the gains are
    recomputed only where `panCurve` differs from `lastPan` (a NaN compares
    equal and keeps them). `left` holds the mono signal and becomes the left
    output; `right` receives the right output. */
template <typename PanCache>
inline void applyMonoPan (PanCache& voice, const float* panCurve, float* left, float* right, int numSamples) noexcept
{
    // Runs of samples that keep the gains are scaled in one vectorisable loop.
    const auto keepsGains = [&voice] (float p) noexcept { return ! (p < voice.lastPan || p > voice.lastPan); };
    int i = 0;

    while (i < numSamples)
    {
        if (! keepsGains (panCurve[i]))
        {
            voice.lastPan = panCurve[i];
            const auto gains = PanGains::forPan (voice.lastPan);
            for (int k = 0; k < 4; ++k)
                voice.panMatrix[k] = gains.matrix[k];
            voice.panLeft = gains.left;
            voice.panRight = gains.right;
        }

        auto end = i + 1;
        while (end < numSamples && keepsGains (panCurve[end]))
            ++end;

        const auto gainLeft = voice.panLeft, gainRight = voice.panRight;
        for (; i < end; ++i)
        {
            const auto x = left[i];
            left[i] = x * gainLeft;
            right[i] = x * gainRight;
        }
    }
}
} // namespace murl
