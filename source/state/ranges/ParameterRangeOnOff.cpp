/*
 * Maps a two-state switch between value, position and text. Both mapping directions share one
 * helper, so values and positions snap to exactly 0 or 1.
 */
#include "state/ranges/ParameterRangeOnOff.h"

#include <cmath>

namespace murl
{
namespace
{
    float isOn (float value) noexcept
    {
        // NaN compares unequal to 0, so it needs its own test to count as off.
        return value != 0.0f && ! std::isnan (value) ? 1.0f : 0.0f;
    }
} // namespace

float ParameterRangeOnOff::convertTo0to1 (float value) const noexcept      { return isOn (value); }
float ParameterRangeOnOff::convertFrom0to1 (float normalised) const noexcept { return isOn (normalised); }

juce::String ParameterRangeOnOff::valueToText (float value) const
{
    return value > 0.0f ? "on" : "off";
}

float ParameterRangeOnOff::textToValue (const juce::String& text) const
{
    const auto t = withFirstCommaAsPoint (text);
    const auto number = readLeadingNumber (t);

    // Only a lower-case "y" or "n" at the start counts: a capital "Y" alone reads as its number.
    auto result = 1.0f;
    if (! t.containsIgnoreCase ("on") && ! t.containsIgnoreCase ("tr") && ! t.startsWithChar ('y'))
        result = number;

    // Tested last so that the off words win: "none" contains "on" and gets 1 above, but its
    // leading "n" turns it into 0.
    if (t.containsIgnoreCase ("of") || t.containsIgnoreCase ("fa") || t.startsWithChar ('n'))
        result = 0.0f;

    return result;
}

int ParameterRangeOnOff::getNumSteps() const noexcept  { return 2; }
bool ParameterRangeOnOff::isDiscrete() const noexcept  { return true; }
} // namespace murl
