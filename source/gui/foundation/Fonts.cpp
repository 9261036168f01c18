/*
 * Builds fonts by handing height and style, with or without a typeface name, to juce::Font.
 */
#include "Fonts.h"

namespace murl
{
juce::Font makeFont (float height, int styleFlags)
{
    return juce::Font (height, styleFlags);
}

juce::Font makeFont (const juce::String& typefaceName, const juce::String& style, float height)
{
    return juce::Font (typefaceName, style, height);
}
} // namespace murl
