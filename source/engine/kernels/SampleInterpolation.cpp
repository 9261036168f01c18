/*
 * Turns blocks of playback positions into sample indices and fractions, and blocks of indices and
 * fractions into twelve-point interpolated output. Both public functions work the same way: if the
 * processor reports AVX2, a vector loop takes the full groups and returns how many entries it
 * finished, and a scalar loop carries on from that entry. Without AVX2 the scalar loop does the
 * whole block. The two paths must agree bit for bit, so a change to the order of operations in one
 * needs the same change in the other and in the single read.
 */
#include "engine/kernels/SampleInterpolation.h"

#include <immintrin.h>

namespace murl
{
namespace
{
    using namespace interpolation_detail;

    // `count` is the end of the block, not a length: with first 16 and count 19 this renders
    // points 16, 17 and 18, and with first equal to count nothing. The vector loop's return value
    // can therefore be passed straight in as `first`.
    void interpolatePointByPoint (const float* const* channels, int numChannels, const std::int32_t* index,
                                  const float* fraction, float* const* out, int first, int count) noexcept
    {
        for (int i = first; i < count; ++i)
        {
            if (numChannels == 2)
            {
                // The pair read writes two adjacent floats, while the outputs are separate arrays,
                // so the values pass through here.
                float frame[2];
                interpolateBarycentric12Pair (channels[0] + index[i], channels[1] + index[i], fraction[i], frame);
                out[0][i] = frame[0];
                out[1][i] = frame[1];
            }
            else
            {
                out[0][i] = interpolateBarycentric12 (channels[0] + index[i], fraction[i]);
            }
        }
    }

    // Eight points at a time, one point per lane. Every lane does the single
    // read's operations in the single read's order (terms, lane sums of four
    // nodes, their pairwise reduction, one division), so each value is the
    // same bit for bit; only the twelve divisions of the terms now serve
    // eight points. The multiplications and additions stay separate
    // instructions: this target has no FMA, so none can be contracted.
#define DRUMVEX3_INTERPOLATION_KERNEL __attribute__ ((target ("avx2"), always_inline))

    /** Rows r[0..7] (one point's eight samples each) become columns: r[j]
        holds sample j of all eight points. */
    DRUMVEX3_INTERPOLATION_KERNEL inline void transpose8x8 (__m256* r) noexcept
    {
        // Unpack and shuffle work inside each 128-bit half. t0 starts with sample 0 of points 0
        // and 1, then sample 1 of both; its upper half holds samples 4 and 5 likewise.
        const auto t0 = _mm256_unpacklo_ps (r[0], r[1]), t1 = _mm256_unpackhi_ps (r[0], r[1]);
        const auto t2 = _mm256_unpacklo_ps (r[2], r[3]), t3 = _mm256_unpackhi_ps (r[2], r[3]);
        const auto t4 = _mm256_unpacklo_ps (r[4], r[5]), t5 = _mm256_unpackhi_ps (r[4], r[5]);
        const auto t6 = _mm256_unpacklo_ps (r[6], r[7]), t7 = _mm256_unpackhi_ps (r[6], r[7]);
        // s0 now has sample 0 of points 0 to 3 in its lower half and sample 4 of the same points
        // in its upper half; s4 has the same for points 4 to 7.
        const auto s0 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0));
        const auto s1 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
        const auto s2 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0));
        const auto s3 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
        const auto s4 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (1, 0, 1, 0));
        const auto s5 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (3, 2, 3, 2));
        const auto s6 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (1, 0, 1, 0));
        const auto s7 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (3, 2, 3, 2));
        // 0x20 joins the two lower halves (samples 0 to 3), 0x31 the two upper halves (samples 4
        // to 7).
        r[0] = _mm256_permute2f128_ps (s0, s4, 0x20);
        r[1] = _mm256_permute2f128_ps (s1, s5, 0x20);
        r[2] = _mm256_permute2f128_ps (s2, s6, 0x20);
        r[3] = _mm256_permute2f128_ps (s3, s7, 0x20);
        r[4] = _mm256_permute2f128_ps (s0, s4, 0x31);
        r[5] = _mm256_permute2f128_ps (s1, s5, 0x31);
        r[6] = _mm256_permute2f128_ps (s2, s6, 0x31);
        r[7] = _mm256_permute2f128_ps (s3, s7, 0x31);
    }

    /** The twelve samples p[-5] to p[6] of eight points as columns:
        nodes[j] holds offset j - 5 of every point. */
    DRUMVEX3_INTERPOLATION_KERNEL inline void loadNodeColumns (const float* channel, const std::int32_t* index,
                                                                __m256* nodes) noexcept
    {
        // Eight floats from p - 5 cover offsets -5 to 2 and four from p + 3 cover 3 to 6, so
        // nothing outside the twelve samples is read.
        __m128 tails[8];
        for (int k = 0; k < 8; ++k)
        {
            const auto* p = channel + index[k];
            nodes[k] = _mm256_loadu_ps (p - 5);
            tails[k] = _mm_loadu_ps (p + 3);
        }
        transpose8x8 (nodes);

        // Offsets 3 to 6: points k and k + 4 side by side, then a 4 x 4
        // transpose within each half.
        __m256 rows[4];
        // With point k below and point k + 4 above, the transpose within halves leaves the points
        // in lane order 0 to 7, matching nodes[0] to nodes[7].
        for (int k = 0; k < 4; ++k)
            rows[k] = _mm256_insertf128_ps (_mm256_castps128_ps256 (tails[k]), tails[k + 4], 1);
        const auto a0 = _mm256_unpacklo_ps (rows[0], rows[1]), a1 = _mm256_unpackhi_ps (rows[0], rows[1]);
        const auto a2 = _mm256_unpacklo_ps (rows[2], rows[3]), a3 = _mm256_unpackhi_ps (rows[2], rows[3]);
        nodes[8] = _mm256_shuffle_ps (a0, a2, _MM_SHUFFLE (1, 0, 1, 0));
        nodes[9] = _mm256_shuffle_ps (a0, a2, _MM_SHUFFLE (3, 2, 3, 2));
        nodes[10] = _mm256_shuffle_ps (a1, a3, _MM_SHUFFLE (1, 0, 1, 0));
        nodes[11] = _mm256_shuffle_ps (a1, a3, _MM_SHUFFLE (3, 2, 3, 2));
    }

    /** ((s0 + s2) + (s1 + s3)), the single read's reduction of its lane sums. */
    DRUMVEX3_INTERPOLATION_KERNEL inline __m256 reduceLaneSums (const __m256* sums) noexcept
    {
        return _mm256_add_ps (_mm256_add_ps (sums[0], sums[2]), _mm256_add_ps (sums[1], sums[3]));
    }

    // The terms depend only on the fraction, so they and their sum are computed once and serve
    // each channel; only the numerators are built per channel.
    DRUMVEX3_INTERPOLATION_KERNEL inline void interpolateEight (const float* const* channels, int numChannels,
                                                                 const std::int32_t* index, const float* fraction,
                                                                 float* const* out) noexcept
    {
        const auto x = _mm256_loadu_ps (fraction);
        // The lanes for which takesNodeItself would be true. The ordered comparison is false for
        // NaN, hence the second, unordered one.
        const auto takesNode = _mm256_or_ps (_mm256_cmp_ps (x, _mm256_setzero_ps(), _CMP_EQ_OQ),
                                             _mm256_cmp_ps (x, x, _CMP_UNORD_Q));

        // A sample played at the output's own rate reads whole positions:
        // no division at all.
        if (_mm256_movemask_ps (takesNode) == 0xff)
        {
            // Indices such as 100 to 107 can be copied with one load. Repeats or jumps, for
            // instance index 0 for positions past the end, are fetched one by one.
            const auto indices = _mm256_loadu_si256 ((const __m256i*) index);
            const auto consecutive = _mm256_add_epi32 (_mm256_set1_epi32 (index[0]), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7));
            const auto inOneRun = _mm256_movemask_epi8 (_mm256_cmpeq_epi32 (indices, consecutive)) == -1;
            for (int c = 0; c < numChannels; ++c)
            {
                if (inOneRun)
                    _mm256_storeu_ps (out[c], _mm256_loadu_ps (channels[c] + index[0]));
                else
                    for (int k = 0; k < 8; ++k)
                        out[c][k] = channels[c][index[k]];
            }
            return;
        }

        __m256 terms[12];
        __m256 denominators[4];
        for (int k = 0; k < 4; ++k)
            denominators[k] = _mm256_setzero_ps();
        for (int j = 0; j < 12; ++j)
        {
            // For x = 0.25 the term at offset 0 is 0.25 / 0.25 = 1 and at offset 1 it is -0.25 /
            // -0.75 = 1/3.
            terms[j] = _mm256_div_ps (_mm256_mul_ps (_mm256_set1_ps (weights12[j]), x),
                                      _mm256_sub_ps (x, _mm256_set1_ps ((float) (j - 5))));
            // j % 4 stands for the register lane of the single read: sum 0 collects j = 0, 4 and 8
            // in that order. Adding in another order could round differently.
            denominators[j % 4] = _mm256_add_ps (denominators[j % 4], terms[j]);
        }
        const auto denominator = reduceLaneSums (denominators);

        for (int c = 0; c < numChannels; ++c)
        {
            __m256 nodes[12];
            loadNodeColumns (channels[c], index, nodes);
            __m256 numerators[4];
            for (int k = 0; k < 4; ++k)
                numerators[k] = _mm256_setzero_ps();
            for (int j = 0; j < 12; ++j)
                numerators[j % 4] = _mm256_add_ps (numerators[j % 4], _mm256_mul_ps (terms[j], nodes[j]));
            const auto value = _mm256_div_ps (reduceLaneSums (numerators), denominator);
            // A lane with fraction 0 has computed 0 / 0 at offset 0 and holds NaN, so it takes
            // nodes[5], the sample p[0], instead. This lets such lanes share a group with ordinary
            // fractions.
            _mm256_storeu_ps (out[c], _mm256_blendv_ps (value, nodes[5], takesNode));
        }
    }

    /** splitPosition of four positions, the in-range ones; the others give
        index 0 and fraction 0. Returns the in-range lanes as bits. */
    DRUMVEX3_INTERPOLATION_KERNEL inline int splitFour (double end, const double* positions, std::int32_t* index,
                                                        float* fraction) noexcept
    {
        const auto given = _mm256_loadu_pd (positions);
        // The comparison is false for NaN, and the mask then turns every rejected position into
        // 0.0, which yields index 0 and fraction 0 below.
        const auto inRange = _mm256_cmp_pd (given, _mm256_set1_pd (end), _CMP_LT_OQ);
        const auto p = _mm256_and_pd (given, inRange);

        // Floor rather than truncation keeps negative positions right: -0.25 gives index -1 and
        // fraction 0.75.
        const auto floor = _mm256_floor_pd (p);
        auto whole = _mm256_cvttpd_epi32 (floor);
        auto part = _mm256_cvtpd_ps (_mm256_sub_pd (p, floor));

        // A fraction that rounds to 1 reads the next sample itself.
        const auto reachesOne = _mm_cmpge_ps (part, _mm_set1_ps (1.0f));
        // A true comparison is all ones, which is -1 as an integer, so subtracting it adds 1.
        // Position 6.99999999 has a fraction that rounds to 1.0f and becomes index 7, fraction 0.
        whole = _mm_sub_epi32 (whole, _mm_castps_si128 (reachesOne));
        part = _mm_andnot_ps (reachesOne, part);

        _mm_storeu_si128 ((__m128i*) index, whole);
        _mm_storeu_ps (fraction, part);
        // The bits reflect the position before rounding: with end = 7, position 6.99999999 counts
        // as in range although its index is 7.
        return _mm256_movemask_pd (inRange);
    }

    // Handles full groups of four and returns how many positions that was. `beforeEnd` is added
    // to, not reset, so the caller must start it at 0. The AVX2 target is set on this function so
    // that the always-inline kernel can be inlined here, while its callers stay free of AVX2 code.
    __attribute__ ((target ("avx2"))) int splitFoursAvx2 (double end, const double* positions, std::int32_t* index,
                                                          float* fraction, int count, int& beforeEnd) noexcept
    {
        int i = 0;
        for (; i + 4 <= count; i += 4)
            beforeEnd += __builtin_popcount ((unsigned) splitFour (end, positions + i, index + i, fraction + i));
        return i;
    }

    // Handles full groups of eight and returns the number of points done: 16 for a count of 19,
    // and 0 for a count below 8.
    __attribute__ ((target ("avx2"))) int interpolateEightsAvx2 (const float* const* channels, int numChannels,
                                                                 const std::int32_t* index, const float* fraction,
                                                                 float* const* out, int count) noexcept
    {
        int i = 0;
        for (; i + 8 <= count; i += 8)
        {
            // out[1] is looked at only for two channels, so a mono caller need not supply it.
            float* const outAt[2] = { out[0] + i, numChannels == 2 ? out[1] + i : nullptr };
            interpolateEight (channels, numChannels, index + i, fraction + i, outAt);
        }
        return i;
    }
#undef DRUMVEX3_INTERPOLATION_KERNEL
} // namespace

int splitPositionsBefore (double end, const double* positions, std::int32_t* index, float* fraction,
                          int count) noexcept
{
    int beforeEnd = 0;
    const auto done = __builtin_cpu_supports ("avx2") ? splitFoursAvx2 (end, positions, index, fraction, count, beforeEnd) : 0;
    for (int i = done; i < count; ++i)
    {
        const auto inRange = positions[i] < end;
        // Testing the range first keeps NaN away from splitPosition, whose cast to an integer is
        // undefined for it.
        const auto point = inRange ? splitPosition (positions[i]) : InterpolationPoint { 0, 0.0f };
        index[i] = point.index;
        fraction[i] = point.fraction;
        beforeEnd += inRange ? 1 : 0;
    }
    return beforeEnd;
}

void interpolateBarycentric12Block (const float* const* channels, int numChannels, const std::int32_t* index,
                                    const float* fraction, float* const* out, int count) noexcept
{
    // The processor check must come before the call, since AVX2 instructions fault on a processor
    // that lacks them.
    const auto done = __builtin_cpu_supports ("avx2") ? interpolateEightsAvx2 (channels, numChannels, index, fraction, out, count) : 0;
    interpolatePointByPoint (channels, numChannels, index, fraction, out, done, count);
}
} // namespace murl
