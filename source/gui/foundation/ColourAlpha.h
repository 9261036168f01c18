#pragma once

#include <juce_graphics/juce_graphics.h>

namespace murl
{
/** `colour` with its alpha byte set to round(alpha x 255), halves to even
    (the rounding of juce::roundToInt), clamped to 0..255. */
inline juce::Colour withAlphaFraction (juce::Colour colour, float alpha) noexcept
{
    return colour.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt (alpha * 255.0f)));
}

/** `colour` with its alpha byte multiplied by `factor`, rounded like
    withAlphaFraction and clamped to 0..255. */
inline juce::Colour timesAlpha (juce::Colour colour, float factor) noexcept
{
    return colour.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((float) colour.getAlpha() * factor)));
}
} // namespace murl
