/*
 * Ties the knob to a tree property in both directions. A user's change arrives in
 * sliderValueChanged(), is converted to range units and written; the property's callback then runs
 * showPropertyValue(), which updates position and texts without notifying, so the loop ends there.
 * Typed text enters through labelTextChanged() and takes the same way back.
 */
#include "kvKnobVT.h"

#include "gui/widgets/popups/PopupValueEditor.h"

namespace murl
{
kvKnobVT::kvKnobVT (const juce::String& name) : kvKnob (name)
{
    // The knob listens to its own slider base, which is how drag and wheel changes reach
    // sliderValueChanged().
    addListener (this);
}

kvKnobVT::~kvKnobVT()
{
    removeListener (this);
}

void kvKnobVT::attachWithParamRange (juce::ValueTree tree, juce::Identifier propertyId,
                                     const ParameterRange* range, juce::UndoManager* undoManager)
{
    jassert (range != nullptr);

    // Set before attach(), whose immediate callback may replace it with the unit for the current
    // value.
    unitText = range->getUnit (0.0f);
    binding.attach (tree, propertyId, range, undoManager, [this] (double value) { showPropertyValue (value); });

    // A knob without a name (one whose caption is a label of the pane) has no title.
    title = getName().isNotEmpty() ? getName() + ":" : juce::String();

    if (binding.rangeIncludes (0.0))
        arcOrigin = (float) binding.toNormalised (0.0);

    ticks = normalisedTicks (range);
    repaint();
}

void kvKnobVT::refreshFromProperty()
{
    if (binding.hasTree())
        showPropertyValue (binding.readValue());
}

void kvKnobVT::showPropertyValue (double value)
{
    auto* range = binding.getRange();

    if (range->hasValueDependentUnit())
        unitText = range->getUnit ((float) value);

    const auto position = binding.toNormalised (value);

    // After the knob's own write, the value comes back with float rounding. Skipping such tiny
    // differences keeps the slider at its exact position.
    if (isBeyondEchoThreshold (getValue(), position))
        setValue (position, juce::dontSendNotification);

    valueText = fixedValueText.isNotEmpty() ? fixedValueText : range->valueToText ((float) value);

    // valueText is updated even while "..." is shown, so leaving the mixed state brings up the
    // latest value.
    if (! showMixedValues)
        valueLabel.setText (valueText, juce::dontSendNotification);

    repaint();
}

void kvKnobVT::setFixedValueText (const juce::String& text)
{
    if (text == fixedValueText)
        return;

    fixedValueText = text;
    if (binding.hasTree())
        showPropertyValue (binding.readValue());
}

void kvKnobVT::mouseDown (const juce::MouseEvent& e)
{
    if (! binding.returnToDefaultOnClick (e.mods))
        kvKnob::mouseDown (e);
}

void kvKnobVT::mouseDoubleClick (const juce::MouseEvent&)
{
    auto* range = binding.getRange();

    if (! isEnabled() || range == nullptr)
        return;

    PopupValueEditor::showOverControl (*this, valueLabel, title + " " + range->getUnit (0.0f),
                                       binding.popupValueText (binding.readValue()), this, &valueLabel);
    setHovering (false);
}

void kvKnobVT::labelTextChanged (juce::Label* label)
{
    if (label != &valueLabel || binding.getRange() == nullptr)
        return;

    const auto value = binding.writeTypedText (valueLabel.getText(), showMixedValues);
    // A write that changes nothing brings no callback, so the typed text is replaced by the
    // formatted value here.
    valueLabel.setText (binding.getRange()->valueToText ((float) value), juce::dontSendNotification);
}

void kvKnobVT::sliderValueChanged (juce::Slider* slider)
{
    if (slider == this && binding.getRange() != nullptr)
        binding.write ((float) binding.fromNormalised (getValue()));
}
} // namespace murl
