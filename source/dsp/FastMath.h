#pragma once

#include <bit>
#include <cfloat>
#include <cstdint>

#include <xmmintrin.h>

namespace murl
{
/** The fast base-2 logarithm, power of two and decibel-to-gain conversion of
    the audio path (filter designs, the analyser, the trigger stage, the sound
    engine's per-note and modulation arithmetic).

    There is one approximation of 2^x here, fastExp2(); fastDbToGain() is that
    one applied to dB * log2(10) / 20. All three are branch-free, single
    precision, and callable on any thread (the audio thread included: they
    behave the same with flush-to-zero and denormals-are-zero on).

    Nothing outside the DSP layer uses them today; should the state layer ever
    need them, this header moves to the platform layer that both may include.
*/

/** Approximates log2(x) for positive normal floats (absolute error below 1e-5).
    It reads only the bits of x: the sign is ignored, zero and subnormals give
    -127 .. -126, infinity 128. */
inline float fastLog2 (float x) noexcept
{
    const auto bits = std::bit_cast<std::uint32_t> (x);
    const auto exponent = (int) ((bits >> 23) & 0xffu);
    // The mantissa of x under the exponent of 2.0: 2 <= a < 4.
    const auto a = std::bit_cast<float> ((bits & 0x007fffffu) | 0x40000000u);
    return (2.1369512f * a + 0.7114995f * a * a - 2.8286488f) / (1.0f + 1.4033582f * a + 0.12113383f * a * a)
         + (float) (exponent - 128);
}

/** Approximates 2^x: the whole part of x goes straight into the exponent field,
    a [2/2] rational function covers the fraction. Relative error below 1e-6 for
    -126 <= x < 128, exact where x is a whole number.

    Saturation: every result is a positive, normal, finite float, so it is
    always a valid input of fastLog2() and never a denormal or a division by
    zero downstream. x <= -126 and NaN give the smallest normal float (2^-126),
    x >= 128 gives the largest float. */
inline float fastExp2 (float x) noexcept
{
    // SSE max and min (no branches) yield their second operand when the first is
    // NaN, so NaN lands on the floor. At the ceiling (128) the exponent field is
    // that of infinity, which the last step holds at the largest float; nothing
    // in between can wrap. The packed forms are used because GCC 12 folds the
    // scalar ones wrongly for a NaN known at compile time.
    const auto limit = [] (float value, float floor, float ceiling) noexcept
    {
        const auto raised = _mm_max_ps (_mm_set_ss (value), _mm_set_ss (floor));
        return _mm_cvtss_f32 (_mm_min_ps (raised, _mm_set_ss (ceiling)));
    };
    x = limit (x, -126.0f, 128.0f);

    // floor(x) without a branch or a library call: truncation, one lower when
    // that rounded a negative fraction up.
    const auto truncated = (int) x;
    const auto whole = truncated - ((float) truncated > x ? 1 : 0);
    const auto r = x - (float) whole;
    const auto powerOfTwo = std::bit_cast<float> ((std::uint32_t) (whole + 127) << 23);
    const auto fraction = (1.0f + 0.36685514f * r + 0.047886018f * (r * r))
                        / (1.0f - 0.3262717f * r + 0.033642303f * (r * r));
    return limit (fraction * powerOfTwo, 0.0f, FLT_MAX);
}

/** Approximates 10^(dB / 20) as fastExp2 (dB * 0.1660964) (the float nearest
    log2(10) / 20): error below 0.0001 dB, exact where the power of two is whole
    (6.0206 dB gives 2, 0 dB gives 1). Saturates as fastExp2() does: below about
    -758 dB and for NaN the smallest normal float, above about +764 dB the
    largest float. */
inline float fastDbToGain (float dB) noexcept
{
    return fastExp2 (dB * 0.1660964f);
}

/** Fast decibels of a linear gain: fastLog2 (gain) x 6.0206, and -1000 dB for
    a gain that is not above 0 (silence, negative values, NaN). Any thread. */
inline float fastGainToDb (float gain) noexcept
{
    return gain > 0.0f ? fastLog2 (gain) * 6.0206f : -1000.0f;
}
} // namespace murl
