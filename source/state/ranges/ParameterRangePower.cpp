#include "state/ranges/ParameterRangePower.h"

#include <algorithm>
#include <cmath>

namespace murl
{
ParameterRangePower::ParameterRangePower (float minimum, float maximum, const juce::String& unitText, float exp)
    : ParameterRange (minimum, maximum, unitText), exponent (exp)
{
}

float ParameterRangePower::convertTo0to1 (float value) const noexcept
{
    const auto b = getBounds();
    // The signed span keeps an inverted range consistent with convertFrom0to1.
    const auto t = ((double) value - (double) b.minimum) / ((double) b.maximum - (double) b.minimum);
    // NaN (also from an empty range) gives 0.
    const auto clamped = t > 0.0 ? std::min (t, 1.0) : 0.0;
    return (float) std::pow (clamped, 1.0 / (double) exponent);
}

float ParameterRangePower::convertFrom0to1 (float normalised) const noexcept
{
    const auto b = getBounds();
    return (float) (std::pow ((double) normalised, (double) exponent) * ((double) b.maximum - (double) b.minimum)
                    + (double) b.minimum);
}
} // namespace murl
