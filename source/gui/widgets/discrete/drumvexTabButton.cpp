/*
 * Paints a tab whose toggle state decides its panel size, fill and text strength. paint first gets
 * the panel from the mouse state and the inset flags, then rounds the corners that no neighbour
 * touches, and last draws the text over it in the chosen orientation. The geometry functions are
 * static and depend on their arguments alone.
 */
#include "drumvexTabButton.h"

#include "gui/foundation/drawing/ColourAlpha.h"
#include "gui/foundation/drawing/DrawingHelpers.h"
#include "gui/foundation/drawing/Fonts.h"
#include "gui/foundation/frame/PluginComponent.h"
#include "state/Identifiers.h"

namespace murl
{
drumvexTabButton::drumvexTabButton (const juce::String& buttonText) : juce::TextButton (buttonText)
{
    setSize (20, 100);
}

void drumvexTabButton::setOrientation (int newOrientation)
{
    if (orientation != newOrientation)
    {
        orientation = newOrientation;
        repaint();
    }
}

juce::Font drumvexTabButton::getTextFont() const
{
    // The size follows the side that lies across the text: a vertical tab 20 px wide gets a font
    // of about 11.7 px.
    return makeFont (7.0f / 12.0f * (float) (orientation == 0 ? getHeight() : getWidth()));
}

float drumvexTabButton::getEdgeInset (bool isPressed, bool isMouseOver) noexcept
{
    return isPressed ? 2.0f : (isMouseOver ? 1.0f : 1.5f);
}

juce::Rectangle<float> drumvexTabButton::getPanelArea (float width, float height, bool isSelected, float t,
                                                       bool left, bool top, bool right, bool bottom) noexcept
{
    juce::Rectangle<float> panel (0.0f, 0.0f, width, height);

    if (isSelected)
        return panel;

    // Each edge cuts from what the edge before it left. With t = 1.5 and all four flags, a 20 x
    // 100 tab ends as 17 x 97 at (1.5, 1.5). jmax stops at zero, so a tab smaller than its insets
    // gets no negative size.
    if (left)
        panel = { t, panel.getY(), juce::jmax (panel.getWidth() - t, 0.0f), panel.getHeight() };
    if (top)
        panel = { panel.getX(), t, panel.getWidth(), juce::jmax (panel.getHeight() - t, 0.0f) };
    if (right)
        panel.setWidth (juce::jmax (panel.getWidth() - t, 0.0f));
    if (bottom)
        panel.setHeight (juce::jmax (panel.getHeight() - t, 0.0f));

    return panel;
}

bool drumvexTabButton::isPressedByAMouse() const
{
    // Several sources can be down at once on a touch screen, so each is asked.
    for (const auto& source : juce::Desktop::getInstance().getMouseSources())
        if (source.isDragging() && source.getComponentUnderMouse() == this)
            return true;

    return false;
}

void drumvexTabButton::paint (juce::Graphics& g)
{
    const auto on = getToggleState();
    const auto panel = getPanelArea ((float) getWidth(), (float) getHeight(), on, getEdgeInset (isPressedByAMouse(), isMouseOver()),
                                     insetLeft, insetTop, insetRight, insetBottom);

    const auto edges = getConnectedEdgeFlags();
    const bool left = (edges & ConnectedOnLeft) != 0, right = (edges & ConnectedOnRight) != 0;
    const bool top = (edges & ConnectedOnTop) != 0, bottom = (edges & ConnectedOnBottom) != 0;

    juce::Path shape;
    // A corner is round if neither of its two edges is connected: a tab connected on the left has
    // both left corners square.
    shape.addRoundedRectangle (panel.getX(), panel.getY(), panel.getWidth(), panel.getHeight(), 6.0f, 6.0f,
                               ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom));

    g.setColour (findSchemeColour (this, on ? ids::backgroundtop : ids::backgroundmiddle));
    g.fillPath (shape);

    const auto textColour = findSchemeColour (this, ids::textmain);
    g.setColour (on ? textColour : withAlphaFraction (textColour, 0.7f));

    if (orientation == 0)
    {
        g.setFont (getTextFont());
        g.drawText (getButtonText(), juce::Rectangle<float> (textOffset.x, textOffset.y, (float) getWidth(), (float) getHeight()),
                    juce::Justification::centred, false);
    }
    else if (orientation == 1)
    {
        // Laid out in the full bounds, not in the panel, so the text stays put while hovering
        // changes the insets. textOffset has no effect here.
        g.fillPath (createVerticalTextPath (getTextFont(), getButtonText(), getLocalBounds().toFloat()));
    }
}
} // namespace murl
