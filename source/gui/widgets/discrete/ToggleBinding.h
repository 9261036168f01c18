#pragma once

#include "gui/widgets/bound/PropertyBinding.h"

namespace murl
{
/**
    A button's toggle state bound to one boolean property through a
    PropertyBinding: attaching makes clicks toggle the button and shows the
    property (missing: false) without any notification; `writeState` is called
    from the button's state notifications and writes only when the toggle
    state differs from the property, so hovering or pressing never creates a
    missing property as an undo step. Message thread only.
*/
class ToggleBinding
{
public:
    /** Binds `button` (undo manager borrowed, may be null) and shows the value. */
    void attach (juce::Button& button, juce::ValueTree tree, const juce::Identifier& propertyId,
                 juce::UndoManager* undoManager);

    /** Writes the button's toggle state as a bool when it differs from the property. */
    void writeState (const juce::Button& button);

private:
    PropertyBinding binding;
};
} // namespace murl
