#pragma once

#include <juce_graphics/juce_graphics.h>

namespace murl
{
/** The name under which fonts ask for the product's own typeface; the shared
    look-and-feel resolves it (and JUCE's default sans-serif name) to the
    embedded faces. */
inline constexpr const char* lunokaTypefaceName = "Lunoka";

/** A font in the default typeface (drawn in the embedded face once the shared
    look-and-feel is installed), of `height` pixels with JUCE style flags
    (juce::Font::bold, ...). The one place fonts are made, in place of the
    font options of later JUCE versions. */
juce::Font makeFont (float height, int styleFlags = juce::Font::plain);

/** A font of a named typeface and style ("Bold", "Bold Italic", ...). */
juce::Font makeFont (const juce::String& typefaceName, const juce::String& style, float height);

/** The product typeface, style "Regular", 10, 13 and 15 px high. Each call
    makes a new font value that the caller may change freely. */
juce::Font lunokaFont10();
juce::Font lunokaFont13();
juce::Font lunokaFont15();

/** `text` with every "fi" replaced by U+FB01 and then every "fl" by U+FB02
    (case-sensitive, left to right), as labels, buttons and table headers show
    them. */
juce::String withLigatures (const juce::String& text);
} // namespace murl
