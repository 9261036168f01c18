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

/** `colour` with each of red, green and blue moved to `keep` of its distance
    from white (when `towardsWhite`: 0.5 lightens halfway) or to `keep` of
    itself (darkening), truncated to whole steps; alpha unchanged. */
inline juce::Colour scaledChannels (juce::Colour colour, double keep, bool towardsWhite) noexcept
{
    const auto scale = [=] (juce::uint8 channel)
    {
        return towardsWhite ? (juce::uint8) (int) (255.0 - (255.0 - channel) * keep)
                            : (juce::uint8) (int) (channel * keep);
    };
    return juce::Colour (scale (colour.getRed()), scale (colour.getGreen()), scale (colour.getBlue()), colour.getAlpha());
}
} // namespace murl
