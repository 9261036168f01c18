/*
 * Dims its area with a quarter-opaque black fill and passes mouse releases to onClick, if set.
 */
#include "GUIBlocker.h"

namespace murl
{
GUIBlocker::GUIBlocker()
{
    setSize (600, 400);
}

void GUIBlocker::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x3f000000));
}

void GUIBlocker::mouseUp (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}
} // namespace murl
