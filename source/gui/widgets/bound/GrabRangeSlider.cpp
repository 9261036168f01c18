/*
 * Maps a sub-range of 0..1 to five zones along a bar and turns presses, drags and wheel steps on
 * them into new minimum and maximum values. The layout step computes the zones and the value of
 * one pixel from the size and the current values; painting and mouse handling then work from those
 * stored results. A press picks the active zone, which decides what dragging moves and which part
 * is highlighted until the release clears it. Drags and paging notify listeners asynchronously,
 * the wheel synchronously.
 */
#include "GrabRangeSlider.h"

#include "gui/foundation/drawing/DrawingHelpers.h"

#include <cmath>

namespace murl
{
GrabRangeSlider::GrabRangeSlider (const juce::String& name) : juce::Slider (name)
{
    setSliderStyle (juce::Slider::TwoValueHorizontal);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // An interval of 0 leaves the values continuous, so small drag steps are not rounded away.
    setRange (0.0, 1.0, 0.0);
    setSize (600, 400);
    setMinAndMaxValues (0.25, 0.75, juce::dontSendNotification);
}

GrabRangeSlider::~GrabRangeSlider() = default;

float GrabRangeSlider::limitMinWidth (float width) noexcept
{
    return width >= 0.0f ? juce::jmin (width, 0.99f) : 0.0f;
}

//==============================================================================
void GrabRangeSlider::layOut()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto t = horizontal ? h : w;
    const auto handleCount = (minHandleEnabled ? 1 : 0) + (maxHandleEnabled ? 1 : 0);
    const auto span = 1.0f - limitMinWidth (minWidth);
    const auto handleLength = 0.8f * t;

    thickness = t;
    minDistance = 2.0f * t;
    // The travel leaves out 2t plus 0.4t for each enabled handle. For a 600 x 20 bar with both
    // handles, t is 20 and the travel is 600 - 40 - 16 = 544 px.
    trackLength = (horizontal ? w : h) - 2.0f * t - (float) handleCount * 0.4f * t;
    valuePerPixel = span / trackLength;

    // The minimum can travel from 0 to 1 - minWidth, and that span is stretched over the whole
    // track. With the 544 px track, minWidth 0.1 and a minimum of 0.25, p1 is 544 * 0.25 / 0.9,
    // about 151 px.
    const auto p1 = trackLength * (float) getMinValue() / span;
    // Taking off minWidth and adding 2t keeps the handles apart: at the smallest window they start
    // exactly 2t from each other, leaving 1.2t of body to grab. A maximum of 0.75 gives 0.65 * 544
    // / 0.9 + 40, about 433 px; a maximum of 1 puts the handle's far edge at the end of the bar.
    const auto p2 = ((float) getMaxValue() - limitMinWidth (minWidth)) * trackLength / span + 2.0f * t;

    if (horizontal)
    {
        // A disabled handle shrinks to a 1 px strip at its end of the bar, so the body reaches out
        // to that end.
        minHandleArea = minHandleEnabled ? juce::Rectangle<float> (p1, 0.0f, handleLength, h) : juce::Rectangle<float> (0.0f, 0.0f, 1.0f, h);
        maxHandleArea = maxHandleEnabled ? juce::Rectangle<float> (p2, 0.0f, handleLength, h) : juce::Rectangle<float> (w - 1.0f, 0.0f, 1.0f, h);
        bodyArea = juce::Rectangle<float>::leftTopRightBottom (minHandleArea.getRight(), 0.0f, maxHandleArea.getX(), h);
        backArea = juce::Rectangle<float>::leftTopRightBottom (0.0f, 0.0f, p1, h);
        forwardArea = juce::Rectangle<float>::leftTopRightBottom (maxHandleArea.getRight(), 0.0f, w, h);
    }
    else
    {
        // Screen y grows downwards, so positions are subtracted from the bottom to make larger
        // values sit higher.
        const auto base = h - handleLength;
        minHandleArea = { 0.0f, base - p1, w, handleLength };
        maxHandleArea = { 0.0f, base - p2, w, handleLength };
        bodyArea = juce::Rectangle<float>::leftTopRightBottom (0.0f, maxHandleArea.getBottom(), w, minHandleArea.getY());
        backArea = juce::Rectangle<float>::leftTopRightBottom (0.0f, minHandleArea.getBottom(), w, h);
        forwardArea = juce::Rectangle<float>::leftTopRightBottom (0.0f, 0.0f, w, maxHandleArea.getY());
    }
}

void GrabRangeSlider::resized()
{
    // Juce::Slider's own layout (text box, popup) does not apply; the zones are
    // laid out here as well as at paint, so a press before the first paint hits them.
    layOut();
}

//==============================================================================
void GrabRangeSlider::paintHandle (juce::Graphics& g, juce::Rectangle<float> zone, bool isMinimum, bool active) const
{
    const auto t = thickness;
    const auto corner = (t - 3.0f) * 0.5f;
    juce::Path shape;

    if (horizontal)
    {
        // The outer end is inset by 0.75 px and the inner end by 0.375 px. The body is inset by
        // 0.375 px too, which leaves a gap of 0.75 px between them.
        const auto start = zone.getX() + (isMinimum ? 0.75f : 0.375f);
        const auto end = zone.getRight() - (isMinimum ? 0.375f : 0.75f);
        addSmoothRoundedRectangle (shape, start, 1.25f, end - start, t - 3.0f, corner, corner,
                                   isMinimum, ! isMinimum, isMinimum, ! isMinimum);
    }
    else
    {
        // The maximum handle is rounded at the top, the minimum at the bottom.
        const auto start = zone.getY() + (isMinimum ? 0.375f : 0.75f);
        const auto end = zone.getBottom() - (isMinimum ? 0.75f : 0.375f);
        addSmoothRoundedRectangle (shape, 1.25f, start, t - 3.0f, end - start, corner, corner,
                                   ! isMinimum, ! isMinimum, isMinimum, isMinimum);
    }

    g.setColour (active ? activeHandleColour : handleColour);
    g.fillPath (shape);
}

void GrabRangeSlider::paint (juce::Graphics& g)
{
    // The values may have changed since the last resize, so the zones are computed again before
    // they are drawn.
    layOut();

    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto t = thickness;

    g.setColour (trackColour);
    // The 1.1 px rail is inset lengthwise by as much as it is crosswise: on a 600 x 20 bar it runs
    // from 9.45 to 590.55.
    if (horizontal)
        g.fillRoundedRectangle ((h - 1.1f) * 0.5f, (h - 1.1f) * 0.5f, juce::jmax (w - h + 1.1f, 0.0f), 1.1f, 0.55f);
    else
        g.fillRoundedRectangle ((w - 1.1f) * 0.5f, (w - 1.1f) * 0.5f, 1.1f, juce::jmax (h - w + 1.1f, 0.0f), 0.55f);

    if (! horizontal || minHandleEnabled)
        paintHandle (g, minHandleArea, true, activeZone == minimumHandle);
    if (! horizontal || maxHandleEnabled)
        paintHandle (g, maxHandleArea, false, activeZone == maximumHandle);

    g.setColour (activeZone == body ? activeHandleColour : handleColour);
    if (horizontal)
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (minHandleArea.getRight() + 0.375f, 2.25f,
                                                               maxHandleArea.getX() - 0.375f, 2.25f + t - 5.0f));
    else
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (2.25f, maxHandleArea.getBottom() + 0.375f,
                                                               2.25f + t - 5.0f, minHandleArea.getY() - 0.375f));
}

//==============================================================================
void GrabRangeSlider::page (bool forward)
{
    // Only the leading end is limited and the other is derived from it, so the window keeps its
    // width at the ends of the range. Paging forward from 0.25..0.75 aims at 1.15, stops at 1 and
    // gives 0.5..1.
    const auto minimum = getMinValue(), maximum = getMaxValue();
    const auto width = maximum - minimum;

    if (forward)
    {
        const auto newMaximum = juce::jmin (maximum + 0.8 * width, 1.0);
        setMinAndMaxValues (newMaximum - width, newMaximum, juce::sendNotificationAsync);
    }
    else
    {
        const auto newMinimum = juce::jmax (minimum - 0.8 * width, 0.0);
        setMinAndMaxValues (newMinimum, newMinimum + width, juce::sendNotificationAsync);
    }
}

void GrabRangeSlider::mouseDown (const juce::MouseEvent& event)
{
    activeZone = none;
    lastMousePosition = event.getPosition();
    const auto p = event.position;

    // The order decides: handles win over the body, and the body over the paging areas. When one
    // handle is disabled, a press anywhere on the bar takes hold of the other; with both disabled
    // it is the minimum.
    if ((minHandleArea.contains (p) && minHandleEnabled) || ! maxHandleEnabled)
        activeZone = minimumHandle;
    else if (maxHandleArea.contains (p) || ! minHandleEnabled)
        activeZone = maximumHandle;
    else if (bodyArea.contains (p))
        activeZone = body;
    else if (backArea.contains (p))
    {
        activeZone = pageBack;
        page (false);
    }
    else if (forwardArea.contains (p))
    {
        activeZone = pageForward;
        page (true);
    }
}

void GrabRangeSlider::mouseDrag (const juce::MouseEvent& event)
{
    if (! isEnabled())
        return;

    const auto position = event.getPosition();
    const auto delta = horizontal ? position.x - lastMousePosition.x : lastMousePosition.y - position.y;
    if (delta == 0)
        return;

    // Each step is measured from the previous event, not from the press, so Ctrl can be pressed or
    // released mid-drag without a jump. On the 600 x 20 bar 10 px is about 0.0165, or 0.00165 with
    // Ctrl.
    const auto d = (double) delta * (double) valuePerPixel * (event.mods.isCtrlDown() ? 0.1 : 1.0);
    const auto minimum = getMinValue(), maximum = getMaxValue();
    const auto width = (double) limitMinWidth (minWidth);

    // Saved ends closer than the minimum width must not reverse the limits.
    switch (activeZone)
    {
        case minimumHandle:
            // With a maximum of 0.75 and a width of 0.1 the minimum stops at 0.65. Nudging is off,
            // so the other end stays where it is.
            setMinValue (juce::jlimit (0.0, juce::jmax (maximum - width, 0.0), minimum + d), juce::sendNotificationAsync, false);
            break;
        case maximumHandle:
            setMaxValue (juce::jlimit (juce::jmin (minimum + width, 1.0), 1.0, maximum + d), juce::sendNotificationAsync, false);
            break;
        case body:
        {
            // Both ends take the same limited shift, which preserves the width: 0.25..0.75 dragged
            // by 0.4 moves by only 0.25, to 0.5..1.
            const auto shift = juce::jlimit (juce::jmin (-minimum, 0.0), juce::jmax (1.0 - maximum, 0.0), d);
            setMinAndMaxValues (minimum + shift, maximum + shift, juce::sendNotificationAsync);
            break;
        }
        // The paging zones act once on the press and ignore the drag.
        default:
            break;
    }

    lastMousePosition = position;
}

void GrabRangeSlider::mouseUp (const juce::MouseEvent&)
{
    activeZone = none;
}

void GrabRangeSlider::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // An event with the time stamp of the last one handled is dropped, so the same wheel step
    // cannot scroll twice.
    if (event.eventTime == lastWheelTime || getMinimum() >= getMaximum()
        || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return;

    lastWheelTime = event.eventTime;

    // The stronger axis wins, with the sign of the horizontal one reversed.
    const auto delta = (std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY) * 0.15;
    const auto minimum = getMinValue(), maximum = getMaxValue();
    const auto low = valueToProportionOfLength (minimum), high = valueToProportionOfLength (maximum);
    const auto shift = juce::jlimit (juce::jmin (-low, 0.0), juce::jmax (1.0 - high, 0.0), delta);
    const auto newMinimum = proportionOfLengthToValue (low + shift);
    const auto newMaximum = proportionOfLengthToValue (high + shift);

    // At the end of the range the limited shift is 0, and listeners are not called.
    const auto moved = newMinimum - minimum;
    if (moved == 0.0)
        return;

    const auto previousZone = activeZone;
    // Listeners run inside the calls below and can tell a wheel scroll by this zone; the previous
    // one is put back afterwards.
    activeZone = wheelInProgress;

    // Move the leading end first so the two never cross.
    if (moved > 0.0)
    {
        // For 0.2..0.3 shifted by 0.15, setting the minimum first would ask for 0.35 while the
        // maximum is still 0.3, and with nudging off it would be held there.
        setMaxValue (snapValue (newMaximum, juce::Slider::notDragging), juce::sendNotificationSync, false);
        setMinValue (snapValue (newMinimum, juce::Slider::notDragging), juce::sendNotificationSync, false);
    }
    else
    {
        setMinValue (snapValue (newMinimum, juce::Slider::notDragging), juce::sendNotificationSync, false);
        setMaxValue (snapValue (newMaximum, juce::Slider::notDragging), juce::sendNotificationSync, false);
    }

    activeZone = previousZone;
}
} // namespace murl
