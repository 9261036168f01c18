#pragma once

#include "state/TextAndNumberHelpers.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace murl
{
/** Fast 10^(dB / 20) in single precision, for the filter designs, the analyser's
    decay, the trigger stage and the output mix.

    2^y with y = dB * log2(10) / 20 is split into its whole part, which goes
    straight into the exponent field, and the fraction, which a [2/2] rational
    approximation covers. The error stays below 0.0001 dB, and the result is
    exact where y is a whole number (6.0206 dB gives 2, 0 dB gives 1).

    Inputs whose power of two leaves the normal float range (below about
    -758 dB or above about +764 dB) saturate at the smallest normal float and
    at the largest float; NaN gives the smallest normal float. Callable on any
    thread; no branches on the value.
*/
inline float fastDbToGain (float dB) noexcept
{
    constexpr auto highest = 127.99998f; // the largest float below 128
    const auto y = std::fmin (std::fmax (dB * 0.1660964f, -126.0f), highest);
    const auto whole = std::floor (y);
    const auto r = y - whole;
    const auto powerOfTwo = std::bit_cast<float> ((std::uint32_t) ((int) whole + 127) << 23);
    const auto fraction = (1.0f + 0.36685514f * r + 0.047886018f * (r * r))
                        / (1.0f - 0.3262717f * r + 0.033642303f * (r * r));
    return std::fmin (fraction * powerOfTwo, FLT_MAX);
}

/** Fast decibels of a linear gain: fastLog2 (gain) x 6.0206, and -1000 dB for
    a gain that is not above 0 (silence, negative values, NaN). Any thread. */
inline float fastGainToDb (float gain) noexcept
{
    return gain > 0.0f ? fastLog2 (gain) * 6.0206f : -1000.0f;
}
} // namespace murl
