#include "ComboBoxVT.h"

#include "state/ranges/ParameterRangeStrings.h"

namespace murl
{
ComboBoxVT::ComboBoxVT (const juce::String& name) : ComboBoxLargeItems (name)
{
    addListener (this);
}

ComboBoxVT::~ComboBoxVT()
{
    removeListener (this);
}

void ComboBoxVT::attachWithParamRange (juce::ValueTree tree, const juce::Identifier& propertyId,
                                       const ParameterRange* range, juce::UndoManager* undoManager)
{
    if (auto* strings = dynamic_cast<const ParameterRangeStrings*> (range))
    {
        clear (juce::dontSendNotification);

        for (int i = 0; i < strings->getTexts().size(); ++i)
            addItemForValue (strings->getTexts()[i], i);
    }
    else if (auto* integers = dynamic_cast<const ParameterRangeInt*> (range))
    {
        clear (juce::dontSendNotification);
        const auto minimum = (int) integers->getBounds().minimum;

        for (int i = minimum; i < minimum + integers->getNumSteps(); ++i)
            addItemForValue (integers->valueToText ((float) i), i);
    }

    // The range only supplies items: values are stored as they are.
    binding.attach (tree, propertyId, nullptr, undoManager, [this] (double) { refreshFromProperty(); });
}

void ComboBoxVT::addItemForValue (const juce::String& text, int value, const juce::String& extraText)
{
    extraTexts.emplace (value, extraText);

    if (text.isNotEmpty() && value + idOffset != 0)
        addItem (text, value + idOffset);
}

void ComboBoxVT::setShowMixedValues (bool mixed)
{
    showMixedValues = mixed;

    if (mixed)
        setText ("...", juce::dontSendNotification);
    else
        refreshFromProperty();
}

void ComboBoxVT::refreshFromProperty()
{
    if (showMixedValues)
        return;

    const auto value = binding.readInt();
    setSelectedId (value + idOffset, juce::dontSendNotification);
    showExtraText (value);
}

void ComboBoxVT::showExtraText (int value)
{
    if (const auto extra = extraTexts.find (value); extra != extraTexts.end() && extra->second.isNotEmpty())
        setText (extra->second, juce::dontSendNotification);
}

void ComboBoxVT::comboBoxChanged (juce::ComboBox*)
{
    const auto value = getSelectedId() - idOffset;

    if (extraTexts.find (value) == extraTexts.end())
        return;

    const auto alreadyHeld = binding.hasTree() && binding.readValue() == (double) value
                             && binding.getTree().hasProperty (binding.getPropertyId());
    binding.writeVar (value);

    // In a mixed selection whose shown node already holds the value the write
    // changes nothing and would reach no other node, although the box now
    // shows this item: announce it so that every selected node receives it.
    if (showMixedValues && alreadyHeld)
        binding.sendChangeMessage();

    showExtraText (value);
}
} // namespace murl
