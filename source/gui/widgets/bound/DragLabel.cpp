/*
 * Turns mouse movement over a pair of text labels into changes of the normalised juce::Slider
 * value. A press begins a relative drag, later drag events step it while the control is enabled,
 * and the release clears the dragging flag. The shown text is separate state: nothing here derives
 * it from the slider value, so a subclass or owner has to pass it to setValueText whenever the
 * value changes.
 */
#include "DragLabel.h"

#include "ControlGestures.h"
#include "PropertyBinding.h"
#include "gui/foundation/drawing/Fonts.h"
#include "gui/foundation/frame/PluginComponent.h"
#include "state/Identifiers.h"

namespace murl
{
DragLabel::DragLabel (const juce::String& name) : juce::Slider (name)
{
    prepareNormalisedSlider (*this);

    nameLabel.setFont (lunokaFont13());
    nameLabel.setBorderSize ({ 0, 0, 0, 3 });
    nameLabel.setJustificationType (juce::Justification::centredRight);
    nameLabel.setEditable (false);
    // Clicks fall through the label to the slider, so a drag can also start on the text.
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
    // The real text is kept even while "..." is shown, so that setShowMixedValues can bring it
    // back.
    valueText = text;
    valueLabel.setText (showMixedValues ? juce::String ("...") : text, juce::dontSendNotification);
}

void DragLabel::setShowMixedValues (bool mixed)
{
    if (mixed == showMixedValues)
        return;

    showMixedValues = mixed;
    setValueText (valueText);
    repaint();
}

void DragLabel::setTextColour (juce::Colour colour)
{
    setColour (juce::Label::textColourId, colour);
    repaint();
}

void DragLabel::paint (juce::Graphics&)
{
    const auto colour = findWidgetColour (*this, juce::Label::textColourId, ids::textmain);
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
    // Does not ask isEnabled(), so a control disabled under the mouse still loses its bold text.
    setValueFontBold (false);
}

void DragLabel::mouseDown (const juce::MouseEvent& e)
{
    if (onDragStart)
        onDragStart();

    drag.begin (e, getValue());
}

void DragLabel::mouseDrag (const juce::MouseEvent& e)
{
    // A subclass that handles a press without calling DragLabel::mouseDown leaves the flag false,
    // and moving the mouse then changes nothing.
    if (isEnabled() && drag.dragging)
        drag.step (*this, e);
}

void DragLabel::mouseUp (const juce::MouseEvent&)
{
    if (onDragEnd)
        onDragEnd();

    drag.dragging = false;
}

void DragLabel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    applyWheelStep (*this, e, wheel, lastWheelTime, WheelAxis::vertical, true);
}

double DragLabel::snapValue (double attemptedValue, DragMode)
{
    return snapToTicks (ticks, attemptedValue);
}

void DragLabel::resized()
{
    // The name gets its width first: at 50 px with a nameWidth of 60, w1 is 50 and the value label
    // is left with 0 rather than a negative width.
    const auto w1 = std::min (getWidth(), nameWidth);
    nameLabel.setBounds (0, 0, w1, getHeight());
    valueLabel.setBounds (w1, 0, getWidth() - w1, getHeight());
}
} // namespace murl
