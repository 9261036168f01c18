/*
 * Shows a name and a value side by side and lets the value be changed by dragging or with the
 * wheel. The slider base holds a normalised position, while the mouse handlers here replace the
 * base class's own and therefore also call onDragStart and onDragEnd. A press stores the position
 * and value, each drag event adds its movement to that stored value, and the snapped result goes
 * to the slider.
 */
#include "DragLabel.h"

#include "ControlWheel.h"
#include "PropertyBinding.h"
#include "kvKnob.h"
#include "gui/foundation/Fonts.h"

namespace murl
{
DragLabel::DragLabel (const juce::String& name) : juce::Slider (name)
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setRange (0.0, 1.0, 0.0);

    nameLabel.setFont (lunokaFont13());
    nameLabel.setBorderSize ({ 0, 0, 0, 3 });
    nameLabel.setJustificationType (juce::Justification::centredRight);
    nameLabel.setEditable (false);
    // The two labels cover the whole control, so they must let the mouse through for the handlers
    // below to receive it.
    nameLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (nameLabel);

    valueLabel.setFont (lunokaFont13());
    valueLabel.setBorderSize ({});
    valueLabel.setJustificationType (juce::Justification::centredLeft);
    valueLabel.setText ("1234", juce::dontSendNotification);
    valueLabel.setEditable (false);
    valueLabel.setInterceptsMouseClicks (false, false);
    valueLabel.addListener (this);
    addAndMakeVisible (valueLabel);
}

DragLabel::~DragLabel()
{
    valueLabel.removeListener (this);
}

void DragLabel::setValueText (const juce::String& text)
{
    valueText = text;
    // The real text is kept in valueText even while the label shows the dots for mixed values.
    valueLabel.setText (showMixedValues ? juce::String ("...") : text, juce::dontSendNotification);
}

void DragLabel::setTextColour (juce::Colour colour)
{
    nameLabel.setColour (juce::Label::textColourId, colour);
    valueLabel.setColour (juce::Label::textColourId, colour);
}

void DragLabel::setValueFontBold (bool bold)
{
    auto font = valueLabel.getFont();

    if (font.isBold() == bold)
        return;

    font.setStyleFlags (bold ? juce::Font::bold : juce::Font::plain);
    valueLabel.setFont (font);
    valueLabel.repaint();
}

void DragLabel::showPlainValueFont()
{
    setValueFontBold (false);
}

//==============================================================================
void DragLabel::mouseEnter (const juce::MouseEvent&)
{
    if (isEnabled())
        setValueFontBold (true);
}

void DragLabel::mouseExit (const juce::MouseEvent&)
{
    setValueFontBold (false);
}

void DragLabel::mouseDown (const juce::MouseEvent& e)
{
    if (onDragStart)
        onDragStart();

    lastMousePosition = e.getPosition();
    dragging = true;
    dragValue = (float) getValue();
}

void DragLabel::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled() || ! dragging)
        return;

    const auto position = e.getPosition();
    const auto delta = (position.x - lastMousePosition.x) - (position.y - lastMousePosition.y);
    lastMousePosition = position;

    if (delta == 0)
        return;

    const auto fine = e.mods.isCtrlDown();
    // The sum is kept unsnapped, so small movements add up even where snapValue returns a tick.
    // Scaling each movement separately lets Ctrl be pressed mid-drag without a jump. Moving 5 px
    // right and 3 px up counts as 8.
    dragValue += (float) (delta * (fine ? kvKnob::fineDragPerPixel : kvKnob::dragPerPixel));
    setValue (snapValue (dragValue, fine ? velocityDrag : absoluteDrag), juce::sendNotification);
}

void DragLabel::mouseUp (const juce::MouseEvent&)
{
    if (onDragEnd)
        onDragEnd();

    dragging = false;
}

void DragLabel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Respecting the viewport keeps a page being scrolled under the pointer from changing the
    // value.
    applyWheelStep (*this, e, wheel, lastWheelTime, WheelAxis::vertical, true);
}

double DragLabel::snapValue (double attemptedValue, DragMode)
{
    return snapToTicks (ticks, attemptedValue);
}

void DragLabel::resized()
{
    // The name takes its width first: with a nameWidth of 40, a 30 px control leaves 0 px for the
    // value.
    const auto w1 = std::min (getWidth(), nameWidth);
    nameLabel.setBounds (0, 0, w1, getHeight());
    valueLabel.setBounds (w1, 0, getWidth() - w1, getHeight());
}
} // namespace murl
