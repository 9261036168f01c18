/*
 * Maps values to positions and back with a separate power curve on each side of a centre. Each
 * direction picks the half first, then scales by the distance from the centre to that half's end.
 */
#include "state/ranges/ParameterRangePowerSym.h"

#include <cmath>

namespace murl
{
// The centre must lie strictly between the ends, since its distance to either end is a divisor.
ParameterRangePowerSym::ParameterRangePowerSym (float minimum, float maximum, const juce::String& unitText,
                                                float centreValue, float exp)
    : ParameterRange (minimum, maximum, unitText), centre (centreValue), exponent (exp)
{
}

float ParameterRangePowerSym::convertTo0to1 (float value) const noexcept
{
    const auto b = getBounds();
    const auto c = (double) centre;
    const auto v = (double) value;
    const auto inverse = 1.0 / (double) exponent;

    // The maximum's half of the travel lies above the centre, or below it in an
    // inverted range (minimum above maximum).
    const auto towardsMaximum = b.maximum >= b.minimum ? v >= c : v <= c;
    // With -60..60, centre 0 and exponent 2, the value 15 gives sqrt (15 / 60) = 0.5 and so
    // position 0.75.
    if (towardsMaximum)
        return (float) (0.5 + 0.5 * std::pow ((v - c) / ((double) b.maximum - c), inverse));

    return (float) (0.5 - 0.5 * std::pow ((v - c) / ((double) b.minimum - c), inverse));
}

float ParameterRangePowerSym::convertFrom0to1 (float normalised) const noexcept
{
    const auto b = getBounds();
    const auto c = (double) centre;
    const auto m = 2.0 * (double) normalised;

    if (m >= 1.0)
        return (float) (c + std::pow (m - 1.0, (double) exponent) * ((double) b.maximum - c));

    return (float) (c + std::pow (1.0 - m, (double) exponent) * ((double) b.minimum - c));
}
} // namespace murl
