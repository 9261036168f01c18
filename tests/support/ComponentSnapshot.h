#pragma once

#include "support/BuildPaths.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdlib>

namespace drumvex3::test
{
/** Paints a component (and its children) into an image, at `scale` image
    pixels per component pixel. Works without a display. */
inline juce::Image snapshot (juce::Component& component, float scale = 1.0f)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

/** Writes an image as `name`.png into the test output folder and returns the
    file; an invalid file (juce::File()) when writing failed. */
inline juce::File writeSnapshotPng (const juce::Image& image, const juce::String& name)
{
    const auto file = testOutputFolder().getChildFile (name).withFileExtension ("png");
    file.deleteFile();

    juce::FileOutputStream stream (file);
    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
        return {};

    stream.flush();
    return file;
}

/** Writes the pictures of `component` (of `area` in its coordinates, the
    whole of it when empty) that a person looks at: at the editor's default
    scale as `name`-125.png and at double size as `name`-200.png. Returns the
    1.25 picture, or an invalid image when a file could not be written. */
inline juce::Image writePictures (juce::Component& component, const juce::String& name, juce::Rectangle<int> area = {})
{
    if (area.isEmpty())
        area = component.getLocalBounds();

    const auto write = [&] (float scale, const char* suffix)
    {
        const auto image = component.createComponentSnapshot (area, true, scale);
        return writeSnapshotPng (image, name + suffix) == juce::File() ? juce::Image() : image;
    };
    const auto atDefaultScale = write (1.25f, "-125");
    return atDefaultScale.isValid() && write (2.0f, "-200").isValid() ? atDefaultScale : juce::Image();
}

/** True when two colours differ by at most `tolerance` in each of the four channels. */
inline bool coloursMatch (juce::Colour a, juce::Colour b, int tolerance = 1)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
        && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
        && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance
        && std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance;
}
} // namespace drumvex3::test

namespace drumvex3::test
{
/** The smallest rectangle holding every pixel with any alpha (only those of
    the opaque colour `only` when it is given); empty when nothing was painted. */
inline juce::Rectangle<int> paintedArea (const juce::Image& image, juce::Colour only = {})
{
    juce::Rectangle<int> area;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto pixel = image.getPixelAt (x, y);
                pixel.getAlpha() > 0 && (only.isTransparent() || pixel.withAlpha ((juce::uint8) 255) == only))
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
    return area;
}

/** The first of the most opaque pixels of an image. */
inline juce::Colour strongestPixel (const juce::Image& image)
{
    juce::Colour best;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                best = image.getPixelAt (x, y);
    return best;
}

/** True when two images of the same size hold the same pixels. */
inline bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace drumvex3::test
