/*
 * Makes font values, with the fixed-size helpers going through the named-typeface overload, and
 * puts ligature characters into text.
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

juce::Font lunokaFont10()   { return makeFont (lunokaTypefaceName, "Regular", 10.0f); }
juce::Font lunokaFont13()   { return makeFont (lunokaTypefaceName, "Regular", 13.0f); }
juce::Font lunokaFont15()   { return makeFont (lunokaTypefaceName, "Regular", 15.0f); }

juce::String withLigatures (const juce::String& text)
{
    // Only the pair itself is joined, so "ffi" becomes "f" followed by U+FB01, and text without
    // either pair comes back unchanged.
    return text.replace ("fi", juce::String::charToString ((juce::juce_wchar) 0xfb01))
               .replace ("fl", juce::String::charToString ((juce::juce_wchar) 0xfb02));
}
} // namespace murl
