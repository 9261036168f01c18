/*
 * Carries one boolean both ways between a button and a property, with the comparison in writeState
 * ending the loop.
 */
#include "ToggleBinding.h"

namespace murl
{
void ToggleBinding::attach (juce::Button& button, juce::ValueTree tree, const juce::Identifier& propertyId,
                            juce::UndoManager* undoManager)
{
    button.setClickingTogglesState (true);
    binding.attach (tree, propertyId, nullptr, undoManager, [&button] (double value)
    {
        // The callback captures the button by reference, so it must outlive the binding.
        button.setToggleState (value != 0.0, juce::dontSendNotification);
    });
}

void ToggleBinding::writeState (const juce::Button& button)
{
    const auto state = button.getToggleState();

    if (binding.hasTree() && state != (binding.readValue() != 0.0))
        binding.writeVar (state);
}
} // namespace murl
