/*
 * Binds the slider to a tree property: user changes and typed text are written through the
 * binding, and its callback moves the thumb and renews the text without notifying, so a property
 * change is not written back.
 */
#include "kvSlider2VT.h"

#include "ControlGestures.h"

namespace murl
{
void kvSlider2VT::attachWithParamRange (juce::ValueTree tree, juce::Identifier propertyId,
                                        const ParameterRange* range, juce::UndoManager* undoManager)
{
    jassert (range != nullptr);

    prepareNormalisedSlider (*this);

    unitText = range->getUnit (0.0f);

    onValueChange = [this]
    {
        binding.write ((float) binding.fromNormalised (getValue()));
    };

    valueLabel.onTextChange = [this]
    {
        const auto value = binding.writeTypedText (valueLabel.getText(), false);
        // Shows the limited, formatted value even when the write changed nothing and so brought no
        // callback.
        valueLabel.setText (binding.getRange()->valueToText ((float) value), juce::dontSendNotification);
    };

    binding.attach (tree, propertyId, range, undoManager, [this] (double value)
    {
        const auto position = binding.toNormalised (value);

        if (isBeyondEchoThreshold (getValue(), position))
            setValue (position, juce::dontSendNotification);

        valueText = binding.getRange()->valueToText ((float) value);
        valueLabel.setText (valueText, juce::dontSendNotification);
        repaint();
    });

    // If 0 is outside the range, the value line keeps its earlier origin, at first the track's
    // start.
    if (binding.rangeIncludes (0.0))
        origin = (float) binding.toNormalised (0.0);

    ticks = normalisedTicks (range);
    repaint();
}

void kvSlider2VT::mouseDown (const juce::MouseEvent& e)
{
    // A return-to-default click must not reach the base, which would jump to the clicked position.
    if (! binding.returnToDefaultOnClick (e.mods))
        kvSlider2::mouseDown (e);
}
} // namespace murl
