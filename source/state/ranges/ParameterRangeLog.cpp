#include "state/ranges/ParameterRangeLog.h"

#include <cmath>

namespace murl
{
ParameterRangeLog::ParameterRangeLog (float minimum, float maximum, const juce::String& unitText)
    : ParameterRange (minimum, maximum, unitText)
{
}

// The logarithms of the ends are taken from one reading of the bounds on every
// call, so a concurrent setRange can never pair the old minimum with the new
// maximum. Double precision makes positions 0 and 1 land exactly on the ends.
float ParameterRangeLog::convertTo0to1 (float value) const noexcept
{
    const auto b = getBounds();
    const auto log2Minimum = std::log2 ((double) b.minimum);
    const auto span = std::log2 ((double) b.maximum) - log2Minimum;
    if (span == 0.0)
        return 0.0f;

    const auto v = (double) value > 0.000001 ? (double) value : 0.000001;
    return (float) ((std::log2 (v) - log2Minimum) / span);
}

float ParameterRangeLog::convertFrom0to1 (float normalised) const noexcept
{
    const auto b = getBounds();
    const auto log2Minimum = std::log2 ((double) b.minimum);
    const auto span = std::log2 ((double) b.maximum) - log2Minimum;
    return (float) std::exp2 ((double) normalised * span + log2Minimum);
}
} // namespace murl
