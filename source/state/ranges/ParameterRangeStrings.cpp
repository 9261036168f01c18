/*
 * Treats a list of texts as a whole-number range from 0 to size - 1 and converts between an index
 * and its text.
 */
#include "state/ranges/ParameterRangeStrings.h"

namespace murl
{
ParameterRangeStrings::ParameterRangeStrings (const juce::StringArray& entryTexts)
    : ParameterRangeInt (0, entryTexts.size() - 1, {}), texts (entryTexts)
{
}

juce::String ParameterRangeStrings::valueToText (float value) const
{
    const auto index = roundHalfToEven ((double) value - (double) getMinimum());
    // NaN fails both comparisons and, like an index outside the list, is shown as a number.
    if (index >= 0.0 && index < (double) texts.size())
        return texts[(int) index];

    return wholeNumberText (index);
}

float ParameterRangeStrings::textToValue (const juce::String& text) const
{
    // Equal texts go first, so "1" is not taken by an earlier "10".
    for (int i = 0; i < texts.size(); ++i)
        if (texts[i].equalsIgnoreCase (text))
            return (float) i;

    for (int i = 0; i < texts.size(); ++i)
        if (texts[i].containsIgnoreCase (text))
            return (float) i;

    return (float) readLeadingInteger (text);
}

bool ParameterRangeStrings::isDiscrete() const noexcept
{
    return true;
}
} // namespace murl
