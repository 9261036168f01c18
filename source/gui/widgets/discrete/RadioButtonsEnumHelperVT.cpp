/*
 * Makes separately owned buttons act as a choice for one property, each standing for a registered
 * value. A click writes that value through the binding, and updateButtonStates then derives
 * toggle, visibility, enablement and colour of the registered buttons from the property and the
 * helper's flags. Those flags therefore override what is set on a single button.
 */
#include "RadioButtonsEnumHelperVT.h"

#include "gui/foundation/frame/PluginEditor.h"

namespace murl
{
RadioButtonsEnumHelperVT::~RadioButtonsEnumHelperVT()
{
    // The buttons belong to others and may be gone already, which leaves a null entry.
    for (auto& entry : entries)
        if (entry.button != nullptr)
            entry.button->removeListener (this);
}

void RadioButtonsEnumHelperVT::addButton (juce::Button& button, int value)
{
    // Both colours are read once here, so they must be set on the button beforehand; a later
    // button colour is replaced by the recorded one at the next update.
    const auto off = button.findColour (juce::TextButton::buttonColourId);
    const auto on = button.findColour (juce::TextButton::buttonOnColourId);
    entries.push_back ({ &button, value, off, off.interpolatedWith (on, 0.5f) });
    button.addListener (this);
}

void RadioButtonsEnumHelperVT::attachToProperty (juce::ValueTree tree, const juce::Identifier& propertyId,
                                                 juce::UndoManager* undoManager)
{
    binding.attach (tree, propertyId, nullptr, undoManager, [this] (double) { updateButtonStates(); });
}

void RadioButtonsEnumHelperVT::setShowMixedValues (bool mixed)
{
    showMixedValues = mixed;
    updateButtonStates();
}

void RadioButtonsEnumHelperVT::updateButtonStates()
{
    const auto value = binding.readInt();
    const auto showMixed = showMixedValues && enabled;

    // While values are mixed no button is on; enabled buttons then show the halfway colour
    // instead.
    for (auto& entry : entries)
    {
        if (entry.button == nullptr)
            continue;

        auto& button = *entry.button;
        button.setVisible (visible);
        button.setEnabled (enabled);
        button.setToggleState (! showMixedValues && enabled && entry.value == value, juce::dontSendNotification);

        const auto colour = showMixed ? entry.mixedColour : entry.offColour;

        // Comparing first avoids needless repaints, as this runs after every click and property
        // change.
        if (button.findColour (juce::TextButton::buttonColourId) != colour)
        {
            button.setColour (juce::TextButton::buttonColourId, colour);
            button.repaint();
        }
    }
}

void RadioButtonsEnumHelperVT::buttonClicked (juce::Button* button)
{
    const auto entry = std::find_if (entries.begin(), entries.end(), [button] (const Entry& e) { return e.button.getComponent() == button; });

    if (entry == entries.end() || ! binding.hasTree())
        return;

    binding.writeVar (entry->value);

    // The multi-selection adapter passes the value on to every selected node
    // only when it hears a change, also when the shown node holds it already.
    if (showMixedValues || button->findParentComponentOfClass<PluginEditor>() == nullptr)
        binding.sendChangeMessage();

    // A button that toggles itself on a click shows the property again even
    // when the click changed nothing.
    updateButtonStates();
}
} // namespace murl
