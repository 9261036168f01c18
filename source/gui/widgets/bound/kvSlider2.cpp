/*
 * Maps a mouse position along a straight track to the slider's 0..1 value and draws the track from
 * the same mapping. pixelOf() and normalisedAt() are inverses within the track and share
 * trackOffset and trackLength, which resized() computes. A click sets the value directly; a drag
 * then moves a virtual position that is mapped afresh at each step. Ticks, origin and texts are
 * left to a derived class.
 */
#include "kvSlider2.h"

#include "ControlGestures.h"
#include "gui/widgets/popups/PopupValueEditor.h"
#include "PropertyBinding.h"
#include "gui/foundation/frame/PluginComponent.h"
#include "state/Identifiers.h"

namespace murl
{
kvSlider2::kvSlider2 (const juce::String& name) : juce::Slider (name)
{
    prepareNormalisedSlider (*this);
    prepareValueLabel (valueLabel);
    // Added hidden: the label appears only once someone makes it visible.
    addChildComponent (valueLabel);

    setSize (20, 200);
}

float kvSlider2::pixelOf (double normalised) const noexcept
{
    // Pixels grow downwards but values upwards, so a vertical position is flipped. With a height
    // of 200 the track is 192 long from pixel 4: 0.25 becomes 0.75 * 192 + 4 = 148.
    const auto q = juce::jlimit (0.0, 1.0, vertical ? 1.0 - normalised : normalised);
    return (float) q * trackLength + trackOffset;
}

double kvSlider2::normalisedAt (float pixel) const noexcept
{
    // The reverse way: pixel 148 gives 144 / 192 = 0.75, flipped to 0.25. A click in the 4 px
    // margins counts as the nearer end.
    const auto q = juce::jlimit (0.0, 1.0, (double) ((pixel - trackOffset) / trackLength));
    return vertical ? 1.0 - q : q;
}

//==============================================================================
void kvSlider2::mouseDown (const juce::MouseEvent& e)
{
    // The value changes at once but listeners are told later from the message loop, so several
    // quick moves can share one notification.
    setValue (snapValue (normalisedAt (along (e.position)), absoluteDrag), juce::sendNotificationAsync);
    lastMousePosition = dragPosition = e.position;
    dragging = true;
}

void kvSlider2::mouseDrag (const juce::MouseEvent& e)
{
    // Stays false when a derived mouseDown() consumes the click, so such a gesture cannot drag the
    // thumb.
    if (! dragging)
        return;

    // Only the increment is scaled, so pressing or releasing Ctrl in mid-drag causes no jump; 20
    // px with Ctrl count as 1. The sum is kept unsnapped and unlimited: small moves add up until
    // the next tick is nearer, and an overshoot must be undone before the thumb returns.
    dragPosition += (e.position - lastMousePosition) * (e.mods.isCtrlDown() ? 0.05f : 1.0f);
    setValue (snapValue (normalisedAt (along (dragPosition)), absoluteDrag), juce::sendNotificationAsync);
    lastMousePosition = e.position;
}

void kvSlider2::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}

void kvSlider2::mouseDoubleClick (const juce::MouseEvent&)
{
    if (isEnabled())
        PopupValueEditor::showOverControl (*this, *this, getName() + " " + unitText, valueLabel.getText(), nullptr, &valueLabel);
}

void kvSlider2::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    applyWheelStep (*this, e, wheel, lastWheelTime, vertical ? WheelAxis::vertical : WheelAxis::horizontal, false);
}

double kvSlider2::snapValue (double attemptedValue, DragMode)
{
    return snapToTicks (ticks, attemptedValue);
}

//==============================================================================
void kvSlider2::paint (juce::Graphics& g)
{
    const auto enabled = isEnabled();
    valueLabel.setColour (juce::Label::textColourId,
                          findSchemeColour (this, ids::textmain).withAlpha ((juce::uint8) (enabled ? 255 : 128)));

    const auto centre = vertical ? (float) getWidth() / 2.0f : (float) getHeight() / 2.0f;
    const auto pointAt = [this, centre] (double normalised, float across = 0.0f)
    {
        // pixelOf() limits to the track, so a tick a hair outside 0..1 is drawn exactly at the
        // end.
        const auto pixel = pixelOf (normalised);
        return vertical ? juce::Point<float> (centre + across, pixel) : juce::Point<float> (pixel, centre + across);
    };

    g.setColour (isColourSpecified (juce::Slider::trackColourId) ? findColour (juce::Slider::trackColourId)
                                                                 : findSchemeColour (this, ids::backgroundbottom));
    juce::Path track;
    track.startNewSubPath (pointAt (0.0));
    track.lineTo (pointAt (1.0));
    g.strokePath (track, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    for (const auto& tick : ticks)
        if (isDrawnTick (tick))
            g.drawLine ({ pointAt (tick.value, -2.5f), pointAt (tick.value, 2.5f) }, tick.level == 0 ? 1.5f : 0.75f);

    const auto thumb = pointAt (getValue());
    juce::Path valueLine;
    valueLine.startNewSubPath (pointAt (origin));
    valueLine.lineTo (thumb);
    g.setColour (findSchemeColour (this, enabled ? ids::selectionmain : ids::selectiondisabled));
    g.strokePath (valueLine, juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));

    if (enabled)
    {
        // The thumb grows only while a mouse button is held and the pointer is over the slider.
        const auto size = isMouseButtonDownAnywhere() && isMouseOver (true) ? 7.0f : 6.0f;
        g.setColour (findSchemeColour (this, ids::handle));
        g.fillEllipse (juce::Rectangle<float> (size, size).withCentre (thumb));
    }
}

void kvSlider2::resized()
{
    juce::Slider::resized();
    placeValueLabel (valueLabel, *this);
    trackOffset = 4.0f;
    // The axis is read here, so after `vertical` changes the length is right only once resized()
    // has run again. The 8 px leave 4 at each end, room for the thumb's radius of up to 3.5.
    trackLength = (float) (vertical ? getHeight() : getWidth()) - 8.0f;
}
} // namespace murl
