/*
 * Rounds to whole numbers in both mapping directions, so a position between two integers lands on
 * the nearer one. Fixed texts take precedence over digits when showing and when reading.
 */
#include "state/ranges/ParameterRangeInt.h"

#include <climits>
#include <cmath>

namespace murl
{
ParameterRangeInt::ParameterRangeInt (int minimum, int maximum, const juce::String& unitText)
    : ParameterRange ((float) minimum, (float) maximum, unitText)
{
}

// The linear mapping of the nearest whole value (exact in float: a float that
// large is whole already).
float ParameterRangeInt::convertTo0to1 (float value) const noexcept
{
    return ParameterRange::convertTo0to1 ((float) std::floor ((double) value + 0.5));
}

float ParameterRangeInt::convertFrom0to1 (float normalised) const noexcept
{
    const auto b = getBounds();
    const auto span = (double) b.maximum - (double) b.minimum;
    // Adding 0.5 before floor sends halves upwards: for 1..16, position 0.5 means 8.5 and gives 9.
    return (float) std::floor (span * (double) normalised + (double) b.minimum + 0.5);
}

juce::String ParameterRangeInt::valueToText (float value) const
{
    if (const auto* fixed = findValueTextNear (value))
        return fixed->text;

    return wholeNumberText (roundHalfToEven (value));
}

float ParameterRangeInt::textToValue (const juce::String& text) const
{
    if (const auto* fixed = findValueTextNamed (text))
        return fixed->value;

    return (float) readLeadingInteger (text);
}

int ParameterRangeInt::getNumSteps() const noexcept
{
    const auto b = getBounds();
    // The distance is absolute for inverted ranges. One counts the second end, the extra half
    // guards the truncation: 1..16 gives 16.5, hence 16.
    const auto count = std::abs ((double) b.maximum - (double) b.minimum) + 1.5;
    return count < (double) INT_MAX ? (int) count : INT_MAX;
}
} // namespace murl
