/*
 * Narrows the whole-number range to even results by adjusting what the base mapping or the integer
 * reader returns; fixed texts are looked up first and bypass that step.
 */
#include "state/ranges/ParameterRangeEvenInt.h"

#include <cmath>

namespace murl
{
float ParameterRangeEvenInt::convertFrom0to1 (float normalised) const noexcept
{
    const auto nearest = (double) ParameterRangeInt::convertFrom0to1 (normalised);
    return (float) (std::fmod (nearest, 2.0) != 0.0 ? nearest + 1.0 : nearest);
}

juce::String ParameterRangeEvenInt::valueToText (float value) const
{
    if (const auto* fixed = findValueTextNear (value))
        return fixed->text;

    // An odd value goes up: 3 gives 1.5 + 0.5001, truncated to 2, hence "4".
    return wholeNumberText (2.0 * std::trunc ((double) value * 0.5 + 0.5001));
}

float ParameterRangeEvenInt::textToValue (const juce::String& text) const
{
    if (const auto* fixed = findValueTextNamed (text))
        return fixed->value;

    return (float) (2.0 * std::round ((double) readLeadingInteger (text) * 0.5));
}
} // namespace murl
