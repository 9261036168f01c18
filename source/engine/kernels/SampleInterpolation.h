#pragma once

#include <cmath>
#include <cstdint>
#include <xmmintrin.h>

namespace murl
{
/** Reading sampled audio at a fractional position, for every kernel that
    plays stored or recorded audio.

    The value between two samples is a barycentric rational interpolation over
    the neighbouring samples: twelve for stored audio, whose channels carry
    seven zero samples of padding at each end so that no read needs a bounds
    test; 8, 4 or 2 for a ring that is still being written, where fewer samples
    may exist after the read point.

    All functions are stateless, allocation-free and callable on any thread;
    kernels call them once per output sample and channel.
*/

/** A playback position split into the index of the stored sample at or just
    before it and the fraction (0 <= fraction < 1) towards the next one. */
struct InterpolationPoint
{
    std::int32_t index;
    float fraction;
};

/** Splits a playback position (samples) into read index and fraction. The
    index is floor(position); a fraction that rounds up to 1.0 in single
    precision moves to the next index with fraction 0, so such a position plays
    that stored sample exactly. */
inline InterpolationPoint splitPosition (double position) noexcept
{
    auto index = (std::int32_t) position;
    if (position < 0.0 && (double) index != position)
        --index;

    const auto fraction = (float) (position - (double) index);
    if (fraction >= 1.0f)
        return { index + 1, 0.0f };
    return { index, fraction };
}

/** splitPosition of `count` positions into index[i] and fraction[i], bit for
    bit; a position at or past `end` (or not a number) gives index 0 and
    fraction 0, which reads frame 0 itself. Returns how many positions lie
    before `end`. On processors with AVX2 four positions at a time. */
int splitPositionsBefore (double end, const double* positions, std::int32_t* index, float* fraction,
                          int count) noexcept;

namespace interpolation_detail
{
    /** Weights of the twelve nodes, offsets -5 to 6: magnitudes fall off from
        the centre pair by 11/15, 9/17, 7/19, 5/21 and 3/23, signs alternate. */
    alignas (16) inline constexpr float weights12[12] = { -33.0f / 7429.0f, 11.0f / 323.0f, -231.0f / 1615.0f,
                                                          33.0f / 85.0f,    -11.0f / 15.0f, 1.0f,
                                                          -1.0f,            11.0f / 15.0f,  -33.0f / 85.0f,
                                                          231.0f / 1615.0f, -11.0f / 323.0f, 33.0f / 7429.0f };

    /** Lagrange weights on equally spaced nodes, offsets -3 to 4 and -1 to 2. */
    alignas (16) inline constexpr float weights8[8] = { -1.0f / 35.0f, 1.0f / 5.0f, -3.0f / 5.0f, 1.0f,
                                                        -1.0f,         3.0f / 5.0f, -1.0f / 5.0f, 1.0f / 35.0f };
    alignas (16) inline constexpr float weights4[4] = { -1.0f / 3.0f, 1.0f, -1.0f, 1.0f / 3.0f };

    /** Four consecutive offsets starting at `firstOffset`, as floats. */
    inline __m128 offsets (int firstOffset) noexcept
    {
        const auto o = (float) firstOffset;
        return _mm_set_ps (o + 3.0f, o + 2.0f, o + 1.0f, o);
    }

    /** Terms (w * x) / (x - o) of four nodes and their products with the samples,
        added into the lane sums. */
    inline void accumulate (const float* weights, const float* samples, int firstOffset, __m128 x,
                            __m128& numerator, __m128& denominator) noexcept
    {
        const auto terms = _mm_div_ps (_mm_mul_ps (_mm_load_ps (weights), x), _mm_sub_ps (x, offsets (firstOffset)));
        numerator = _mm_add_ps (numerator, _mm_mul_ps (terms, _mm_loadu_ps (samples)));
        denominator = _mm_add_ps (denominator, terms);
    }

    /** The quotient of the two lane-sum vectors, each combined as
        (s0 + s2) + (s1 + s3). Both reductions run side by side in one register. */
    inline float quotient (__m128 numerator, __m128 denominator) noexcept
    {
        // [n0 + n2, n1 + n3, d0 + d2, d1 + d3]
        const auto pairs = _mm_add_ps (_mm_movelh_ps (numerator, denominator), _mm_movehl_ps (denominator, numerator));
        // lane 0: (n0 + n2) + (n1 + n3), lane 2: (d0 + d2) + (d1 + d3)
        const auto sums = _mm_add_ps (pairs, _mm_shuffle_ps (pairs, pairs, _MM_SHUFFLE (2, 3, 0, 1)));
        return _mm_cvtss_f32 (_mm_div_ss (sums, _mm_movehl_ps (sums, sums)));
    }

    /** Evaluation over `passes` groups of four nodes starting at `firstOffset`;
        lane k of the sums collects the offsets firstOffset + k, + 4, + 8 in order. */
    template <int passes>
    inline float evaluate (const float* p, float x, const float* weights, int firstOffset) noexcept
    {
        const auto xs = _mm_set1_ps (x);
        auto numerator = _mm_setzero_ps();
        auto denominator = _mm_setzero_ps();
        for (int pass = 0; pass < passes; ++pass)
            accumulate (weights + 4 * pass, p + firstOffset + 4 * pass, firstOffset + 4 * pass, xs, numerator,
                        denominator);
        return quotient (numerator, denominator);
    }

    /** The twelve terms (w * x) / (x - o) of offsets -5 to 6 for fraction x,
        lane k of `terms`[g] holding offset -5 + 4 g + k, and their lane sums,
        added in the order accumulate() adds them. Two channels read at the
        same fraction share them. */
    struct Terms12
    {
        explicit Terms12 (float x) noexcept
        {
            const auto xs = _mm_set1_ps (x);
            denominator = _mm_setzero_ps();
            for (int g = 0; g < 3; ++g)
            {
                terms[g] = _mm_div_ps (_mm_mul_ps (_mm_load_ps (weights12 + 4 * g), xs),
                                       _mm_sub_ps (xs, offsets (-5 + 4 * g)));
                denominator = _mm_add_ps (denominator, terms[g]);
            }
        }

        /** Lane sums of the terms times the samples p[-5] to p[6], in the
            order of accumulate(). */
        __m128 numerator (const float* p) const noexcept
        {
            auto sum = _mm_setzero_ps();
            for (int g = 0; g < 3; ++g)
                sum = _mm_add_ps (sum, _mm_mul_ps (terms[g], _mm_loadu_ps (p - 5 + 4 * g)));
            return sum;
        }

        __m128 terms[3];
        __m128 denominator;
    };

    /** Both channels' quotients of one fraction: the lane sums reduced as in
        quotient(), then one division of [n_a, n_b] by [d, d]. Each lane's
        division is the one quotient() makes, so each value equals it bit for bit. */
    inline void quotientPair (__m128 numeratorA, __m128 numeratorB, __m128 denominator, float* out) noexcept
    {
        // [a0 + a2, a1 + a3, b0 + b2, b1 + b3] and [d0 + d2, d1 + d3, d0 + d2, d1 + d3]
        const auto pairs = _mm_add_ps (_mm_movelh_ps (numeratorA, numeratorB), _mm_movehl_ps (numeratorB, numeratorA));
        const auto dPairs = _mm_add_ps (_mm_movelh_ps (denominator, denominator), _mm_movehl_ps (denominator, denominator));
        // lanes 0 and 2: each channel's (s0 + s2) + (s1 + s3)
        const auto sums = _mm_add_ps (pairs, _mm_shuffle_ps (pairs, pairs, _MM_SHUFFLE (2, 3, 0, 1)));
        const auto dSums = _mm_add_ps (dPairs, _mm_shuffle_ps (dPairs, dPairs, _MM_SHUFFLE (2, 3, 0, 1)));
        const auto q = _mm_div_ps (sums, dSums);
        out[0] = _mm_cvtss_f32 (q);
        out[1] = _mm_cvtss_f32 (_mm_movehl_ps (q, q));
    }

    inline bool takesNodeItself (float x) noexcept { return x == 0.0f || std::isnan (x); }
} // namespace interpolation_detail

/** The value at fraction x (0 <= x < 1) between p[0] and p[1], from the twelve
    samples p[-5] to p[6], which the caller must provide. x = 0 (or NaN)
    returns p[0] unchanged. */
[[gnu::always_inline]] inline float interpolateBarycentric12 (const float* p, float x) noexcept
{
    using namespace interpolation_detail;
    if (takesNodeItself (x))
        return p[0];
    const Terms12 terms (x);
    return quotient (terms.numerator (p), terms.denominator);
}

/** interpolateBarycentric12 of two channels at the same fraction, `a` into
    out[0] and `b` into out[1], bit for bit as two single calls would give,
    sharing the terms and the division. */
[[gnu::always_inline]] inline void interpolateBarycentric12Pair (const float* a, const float* b, float x, float* out) noexcept
{
    using namespace interpolation_detail;
    if (takesNodeItself (x))
    {
        out[0] = a[0];
        out[1] = b[0];
        return;
    }
    const Terms12 terms (x);
    quotientPair (terms.numerator (a), terms.numerator (b), terms.denominator, out);
}

/** interpolateBarycentric12 of `numChannels` (1 or 2) channels at `count`
    points, bit for bit: out[c][i] is the value of channels[c] + index[i] at
    fraction[i]. Every point must have its twelve samples, as for the single
    read. On processors with AVX2 eight points share each division. */
void interpolateBarycentric12Block (const float* const* channels, int numChannels, const std::int32_t* index,
                                    const float* fraction, float* const* out, int count) noexcept;

/** Like interpolateBarycentric12 for a source of which only p[1] to
    p[validAfter] hold data: with 6 or more valid samples twelve nodes, with 4
    or 5 eight (p[-3] to p[4]), with 2 or 3 four (p[-1] to p[2]), with 1 a
    straight line between p[0] and p[1], otherwise p[0]. It never reads beyond
    p[validAfter] while validAfter is below 6. */
inline float interpolateBarycentricLimited (const float* p, float x, std::int32_t validAfter) noexcept
{
    using namespace interpolation_detail;
    if (takesNodeItself (x) || validAfter <= 0)
        return p[0];
    if (validAfter >= 6)
        return interpolateBarycentric12 (p, x);
    if (validAfter >= 4)
        return evaluate<2> (p, x, weights8, -3);
    if (validAfter >= 2)
        return evaluate<1> (p, x, weights4, -1);

    const auto t0 = x / x;
    const auto t1 = (-1.0f * x) / (x - 1.0f);
    return (t0 * p[0] + t1 * p[1]) / (t0 + t1);
}
} // namespace murl
