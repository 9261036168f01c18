/*
 * Paints the label's text as a vertical path within its bounds, with half the colour's alpha while
 * disabled.
 */
#include "VerticalLabel.h"

#include "gui/foundation/ColourAlpha.h"
#include "gui/foundation/DrawingHelpers.h"

namespace murl
{
void VerticalLabel::paint (juce::Graphics& g)
{
    g.setColour (timesAlpha (findColour (textColourId), isEnabled() ? 1.0f : 0.5f));
    g.fillPath (createVerticalTextPath (getFont(), getText(), getLocalBounds().toFloat()));
}
} // namespace murl
