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
    // The action usually deletes this blocker: it runs from a copy, so the
    // function object it is made of outlives the deletion.
    if (const auto action = onClick)
        action();
}
} // namespace murl
