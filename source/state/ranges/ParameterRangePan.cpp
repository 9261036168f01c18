/*
 * Shows a signed pan value as a magnitude with a side letter and reads such texts back; a hook,
 * when set, takes over its direction entirely.
 */
#include "state/ranges/ParameterRangePan.h"

#include <cmath>
#include <cstdio>

namespace murl
{
juce::String ParameterRangePan::valueToText (float value) const
{
    if (valueToTextHook)
        return valueToTextHook (value);

    if (value == 0.0f)
        return "0";

    char buffer[64];
    if (value > 0.0f)
        std::snprintf (buffer, sizeof (buffer), "%.0fR", (double) value);
    else
        std::snprintf (buffer, sizeof (buffer), "%.0fL", -(double) value);
    return juce::String (buffer);
}

float ParameterRangePan::textToValue (const juce::String& text) const
{
    const auto t = withFirstCommaAsPoint (text);

    if (textToValueHook)
        return textToValueHook (t);

    const auto number = readLeadingNumber (t);
    // "center" also contains "r", so this test must come before the side letters.
    if (t.containsIgnoreCase ("of") || t.containsIgnoreCase ("cen"))
        return 0.0f;
    // Subtracting from 0 gives "0L" a plain 0 rather than a negative zero.
    if (t.containsIgnoreCase ("l"))
        return 0.0f - std::abs (number);
    if (t.containsIgnoreCase ("r"))
        return std::abs (number);
    return number;
}
} // namespace murl
