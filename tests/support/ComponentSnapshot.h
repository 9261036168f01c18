#pragma once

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

/** The folder in the build tree where tests leave pictures for a person to
    look at; created when missing. */
inline juce::File testOutputFolder()
{
    const juce::File folder (DRUMVEX3_TEST_OUTPUT_DIR);
    folder.createDirectory();
    return folder;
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

/** True when two colours differ by at most `tolerance` in each of the four channels. */
inline bool coloursMatch (juce::Colour a, juce::Colour b, int tolerance = 1)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
        && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
        && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance
        && std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance;
}
} // namespace drumvex3::test
