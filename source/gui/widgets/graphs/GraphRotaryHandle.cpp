/*
 * Turns mouse drags into a value and paints that value as a two-part arc with a dot. Mouse-down
 * records the start value and position, each drag step adds to an accumulated distance from which
 * the value is recomputed, and the listener hears of it after the handle's own fields are set.
 * Painting reads the same value, clamped.
 */
#include "GraphRotaryHandle.h"

#include "gui/foundation/drawing/ColourAlpha.h"

#include <algorithm>
#include <cmath>

namespace
{
float angleOf (const GraphRotaryHandle& handle, float fraction) noexcept
{
    return handle.startAngle + (handle.endAngle - handle.startAngle) * fraction;
}
} // namespace

juce::Point<float> GraphRotaryHandle::getDotPosition() const
{
    const auto c = centre - getPosition().toFloat();
    const auto a = angleOf (*this, std::clamp (value, 0.0f, 1.0f));
    // Angle 0 points up and y grows downwards, hence sine for x and negated cosine for y: a value
    // of 0.5 puts the dot 11.5 px straight above the centre.
    return c + juce::Point<float> (std::sin (a), -std::cos (a)) * arcRadius;
}

void GraphRotaryHandle::mouseDown (const juce::MouseEvent& event)
{
    // Parent coordinates keep the drag steps right even if the handle itself is moved during the
    // drag.
    lastMousePosition = event.getPosition() + getPosition();
    accumulatedDrag = {};
    dragging = true;
    dragStartValue = value;
    if (listener != nullptr)
        listener->handleDragStarted (this, event);
}

void GraphRotaryHandle::mouseDrag (const juce::MouseEvent& event)
{
    const auto m = event.getPosition() + getPosition();
    auto d = (m - lastMousePosition).toFloat();
    if (event.mods.isCtrlDown())
        d *= 0.05f;

    accumulatedDrag += d;
    // Starting from `dragStartValue` means a value the listener has limited or rounded does not
    // disturb the drag. From 0.5, moving 30 px right and 15 px up adds 45 * 0.006666667 = 0.3 and
    // gives 0.8; with Ctrl held it adds only 0.015.
    const auto v = dragStartValue + (double) (accumulatedDrag.x - accumulatedDrag.y) * 0.006666667;
    value = (float) v;
    if (listener != nullptr)
        listener->handleMoved (this, { v, v });

    lastMousePosition = m;
}

void GraphRotaryHandle::mouseUp (const juce::MouseEvent& event)
{
    // The listener is called while `dragging` is still true.
    if (listener != nullptr)
        listener->handleDragEnded (this, event);
    dragging = false;
}

void GraphRotaryHandle::mouseEnter (const juce::MouseEvent& event)
{
    mouseOver = true;
    if (listener != nullptr)
        listener->handleMouseEnter (this, event);
}

void GraphRotaryHandle::mouseExit (const juce::MouseEvent& event)
{
    mouseOver = false;
    if (listener != nullptr)
        listener->handleMouseExit (this, event);
}

void GraphRotaryHandle::mouseMove (const juce::MouseEvent& event)
{
    if (listener != nullptr)
        listener->handleMouseMove (this, event);
}

void GraphRotaryHandle::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (! isEnabled() || event.eventTime == lastWheelTime)
        return;

    // Stored before the call, so the same event arriving again, even from within the listener, is
    // dropped.
    lastWheelTime = event.eventTime;
    if (listener != nullptr)
        listener->handleMouseWheelMove (this, event, wheel);
}

void GraphRotaryHandle::resized()
{
    repaint();
}

void GraphRotaryHandle::paint (juce::Graphics& g)
{
    const auto c = centre - getPosition().toFloat();
    const auto f = std::clamp (value, 0.0f, 1.0f);
    const auto a = angleOf (*this, f);

    const auto strokeArc = [&] (float from, float to, float thickness, juce::Colour arcColour)
    {
        if (g.getClipBounds().isEmpty())
            return;
        juce::Path arc;
        arc.addCentredArc (c.x, c.y, arcRadius, arcRadius, 0.0f, from, to, true);
        g.setColour (arcColour);
        g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::beveled, juce::PathStrokeType::rounded));
    };

    // The arcs meet at the dot's angle, and each is left out where it would have no length.
    if (f < 1.0f)
        strokeArc (a, endAngle, 1.5f, murl::scaledChannels (colour, 0.5, true));
    if (f > 0.0f)
        strokeArc (startAngle, a, 2.0f, juce::Colours::orange);

    const auto diameter = dragging ? 7.0f : 6.0f;
    g.setColour (colour);
    g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (getDotPosition()));
}
