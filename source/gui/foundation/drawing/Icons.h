#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace murl
{
/** The editor's small icons, built as vector paths in their own design
    coordinates and returned as new drawables filled with `colour` (no
    stroke). Buttons scale them to their size, so only shape and proportions
    matter. Each call returns a new, independent drawable. Message thread. */

std::unique_ptr<juce::DrawablePath> createMenuIcon (const juce::Colour& colour);
std::unique_ptr<juce::DrawablePath> createLockIcon (const juce::Colour& colour);
std::unique_ptr<juce::DrawablePath> createCloseIcon (const juce::Colour& colour);
std::unique_ptr<juce::DrawablePath> createMinusIcon (const juce::Colour& colour);
std::unique_ptr<juce::DrawablePath> createPlusMinusIcon (const juce::Colour& colour);
std::unique_ptr<juce::DrawablePath> createAddToListIcon (const juce::Colour& colour);
/** A plus of two 13 x 3 bars crossing at their centres, corners rounded by 1. */
std::unique_ptr<juce::DrawablePath> createPlusIcon (const juce::Colour& colour);
/** Equilateral triangles of side 10 centred on the origin. */
std::unique_ptr<juce::DrawablePath> createTriangleUpIcon (const juce::Colour& colour);
std::unique_ptr<juce::DrawablePath> createTriangleDownIcon (const juce::Colour& colour);
std::unique_ptr<juce::DrawablePath> createPowerIcon (const juce::Colour& colour);
std::unique_ptr<juce::DrawablePath> createSpeakerIcon (const juce::Colour& colour);

/** The curved undo arrow; `mirrored` (redo) reflects it about x = 20. Callers
    that speak of a direction pass 0 for undo and 1 for redo. */
std::unique_ptr<juce::DrawablePath> createUndoIcon (bool mirrored, const juce::Colour& colour);

/** Icons of the sound-group modes; all four share the bounds (-0.75, -0.75)
    to (18.75, 12.75) so that they scale alike. */
std::unique_ptr<juce::DrawablePath> createSequenceIcon (const juce::Colour& colour);
std::unique_ptr<juce::DrawablePath> createRandomNoRepeatIcon (const juce::Colour& colour);
std::unique_ptr<juce::DrawablePath> createStackIcon (const juce::Colour& colour);
std::unique_ptr<juce::DrawablePath> createRandomIcon (const juce::Colour& colour);

/** A gear of seven teeth, outer radius 10, centred on the origin, with a hole
    of radius 4 (even-odd fill rule). */
juce::Path createGearPath();
} // namespace murl
