#pragma once

#include <juce_graphics/juce_graphics.h>

namespace murl
{
/** Converts a colour given in the Okhsl space (the perceptual hue, saturation
    and lightness space built on Oklab) to an 8-bit sRGB colour.

    hue is in turns (0 to 1, 1 = 360 degrees); saturation, lightness and alpha
    run from 0 to 1. Lightness 1 is white and 0 black whatever the hue. All
    arithmetic is single precision, so results are reproducible byte for byte.
    Any thread.
*/
juce::Colour colourFromOkhsl (float hue, float saturation, float lightness, float alpha);
} // namespace murl
