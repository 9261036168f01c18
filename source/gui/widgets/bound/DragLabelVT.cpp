/*
 * Keeps three things in step: a stored property, the normalised slider position and the displayed
 * text. Property changes arrive in showPropertyValue, which moves the slider silently and rewrites
 * the text; user changes arrive in sliderValueChanged or labelTextChanged and are written through
 * the binding. The display factor touches only text, so the slider and the property stay in stored
 * units. Without a bound property the slider position itself is the value.
 */
#include "DragLabelVT.h"

#include "gui/widgets/popups/PopupValueEditor.h"
#include "state/TextAndNumberHelpers.h"

#include <cmath>

namespace murl
{
DragLabelVT::DragLabelVT (const juce::String& name) : DragLabel (name)
{
    addListener (this);
}

DragLabelVT::~DragLabelVT()
{
    removeListener (this);
}

void DragLabelVT::attachWithParamRange (juce::ValueTree tree, juce::Identifier propertyId, const ParameterRange* range,
                                        const juce::String& name, juce::UndoManager* undoManager, int newNameWidth,
                                        const juce::String& popupName)
{
    // The range is dereferenced just below, so a null one is not supported in any build.
    jassert (range != nullptr);

    nameWidth = newNameWidth;
    // A new nameWidth does not change the component's size, so the labels have to be laid out by
    // hand.
    resized();
    popupTitle = popupName.isNotEmpty() ? popupName : name;
    unitText = range->getUnit (0.0f);
    nameLabel.setText (name, juce::dontSendNotification);

    binding.attach (tree, propertyId, range, undoManager, [this] (double value) { showPropertyValue (value); });

    if (! tree.isValid())
        setValueText (" - ");

    ticks = normalisedTicks (range);
    repaint();
}

void DragLabelVT::attachWithParamRangeUnlabelled (juce::ValueTree tree, juce::Identifier propertyId,
                                                  const ParameterRange* range, juce::UndoManager* undoManager)
{
    attachWithParamRange (tree, propertyId, range, {}, undoManager, 0, {});
}

// Call this after binding, because attachWithParamRange sets the unit back to the range's own
// while leaving the factor as it was.
void DragLabelVT::setDisplayFactorAndUnit (float factor, const juce::String& unit)
{
    displayFactor = factor;
    unitText = unit;
    refresh();
}

void DragLabelVT::setHideDecimals (bool hide)
{
    hideDecimals = hide;
    refresh();
}

void DragLabelVT::refresh()
{
    if (binding.hasTree())
        refreshFromProperty();
    else
        showOwnValue();
}

void DragLabelVT::showOwnValue()
{
    const auto value = getParameterValue();
    // Silent, so sliderValueChanged, which calls this method, is not triggered again.
    setValue (binding.toNormalised (value), juce::dontSendNotification);
    setValueText (formatValueText ((float) (displayFactor * value)));
}

double DragLabelVT::getParameterValue() const
{
    return binding.fromNormalised (getValue());
}

juce::String DragLabelVT::formatValueText (float value) const
{
    auto* range = binding.getRange();
    auto text = range != nullptr ? range->valueToText (value) : juce::String (value);

    // This cuts and does not round: "12.75" becomes "12".
    if (hideDecimals && text.containsChar ('.'))
        text = text.upToFirstOccurrenceOf (".", false, false);

    if (text != "off" && unitText.isNotEmpty())
        text << murl::thinSpace() << unitText;

    return text;
}

void DragLabelVT::refreshFromProperty()
{
    if (binding.hasTree())
        showPropertyValue (binding.readValue());
}

void DragLabelVT::showPropertyValue (double value)
{
    auto* range = binding.getRange();

    if (range == nullptr)
        return;

    // Must come before the text is formatted, since formatValueText appends unitText.
    if (range->hasValueDependentUnit())
        unitText = range->getUnit ((float) value);

    // Always follows the property: a drag label accumulates its own drag
    // value, so its echo cannot disturb the drag.
    setValue (binding.toNormalised (value), juce::dontSendNotification);
    // With a factor of 1000 / 48000 and the unit "ms", a stored 4800 samples is shown as 100 ms.
    setValueText (formatValueText ((float) (value * displayFactor)));
}

//==============================================================================
void DragLabelVT::mouseDown (const juce::MouseEvent& e)
{
    if (! binding.returnToDefaultOnClick (e.mods))
        DragLabel::mouseDown (e);
}

void DragLabelVT::mouseDoubleClick (const juce::MouseEvent&)
{
    auto* range = binding.getRange();

    if (! isEnabled() || range == nullptr)
        return;

    const auto unit = displayFactor != 1.0f ? unitText : range->getUnit (0.0f);
    PopupValueEditor::showOverControl (*this, valueLabel, popupTitle + " " + unit,
                                       binding.popupValueText (binding.readValue() * displayFactor), this, &valueLabel);
    showPlainValueFont();
}

void DragLabelVT::labelTextChanged (juce::Label* label)
{
    auto* range = binding.getRange();

    if (label != &valueLabel || range == nullptr)
        return;

    const auto shown = binding.parseTypedText (valueLabel.getText());
    valueLabel.setText (range->valueToText ((float) shown), juce::dontSendNotification);

    // The text is read in display units; once the factor is removed the
    // value is limited again, so a display unit larger than the stored one
    // cannot carry it past the range's ends.
    const auto stored = shown / displayFactor;

    // A display factor of 0 makes the division infinite or not-a-number; leaving here keeps that
    // out of the slider and the property.
    if (! std::isfinite (stored))
        return;

    // With a range of 0..100 and a factor of 0.5, a typed 80 becomes 160 in stored units, is
    // limited to 100 and is shown as 50.
    const auto value = binding.limitToRange (stored);
    setValueText (formatValueText ((float) (value * displayFactor)));

    if (binding.hasTree())
    {
        binding.write (value);

        if (showMixedValues)
            binding.sendChangeMessage();
    }
    else
    {
        // The notification comes back later through sliderValueChanged, as it does for a drag.
        setValue (binding.toNormalised (value), juce::sendNotificationAsync);
    }
}

void DragLabelVT::sliderValueChanged (juce::Slider* slider)
{
    if (slider != this)
        return;

    if (binding.getPropertyId().isValid())
        binding.write (getParameterValue());
    else
        showOwnValue();
}
} // namespace murl
