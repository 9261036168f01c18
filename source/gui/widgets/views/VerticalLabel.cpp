/*
 * Draws the label's text as one filled path made for its bounds, its colour faded while the label
 * is disabled.
 */
#include "VerticalLabel.h"

#include "gui/foundation/drawing/ColourAlpha.h"
#include "gui/foundation/drawing/DrawingHelpers.h"

namespace murl
{
void VerticalLabel::paint (juce::Graphics& g)
{
    g.setColour (timesAlpha (findColour (textColourId), isEnabled() ? 1.0f : 0.5f));
    g.fillPath (createVerticalTextPath (getFont(), getText(), getLocalBounds().toFloat()));
}
} // namespace murl
