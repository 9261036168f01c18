#pragma once

#include "gui/widgets/bound/PropertyBinding.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace murl
{
/**
    Ties buttons that a pane made and laid out to values of one integer
    property (PropertyBinding): a click writes the button's value through the
    undo manager, and exactly the button whose value the property holds is
    shown on. Not a component; the buttons belong to the pane and must
    outlive the binder.

    Each button keeps the button colour it had when it was added as its off
    colour; while a multi-selection holds different values
    (`setShowMixedValues`, see MultiValueTreeWidgetAdapter) no button is on
    and each shows the 50 % mix of its off and on colours. A disabled binder
    shows every button off in its off colour. A button deleted before the
    binder is skipped. Message thread only.
*/
class RadioButtonsEnumHelperVT : public juce::Button::Listener
{
public:
    RadioButtonsEnumHelperVT() = default;
    /** Stops listening to the buttons that still exist. */
    ~RadioButtonsEnumHelperVT() override;

    /** Registers `button` for `value`, listens to it and takes its current
        button colour and button-on colour as its off and on colours. */
    void addButton (juce::Button& button, int value);

    /** Binds the buttons (undo manager borrowed, may be null) and shows the value. */
    void attachToProperty (juce::ValueTree tree, const juce::Identifier& propertyId, juce::UndoManager* undoManager);

    /** Shows the property's value on the buttons: visibility, enablement,
        toggle states (without notification) and button colours. Call after
        changing `visible` or `enabled`. */
    void updateButtonStates();

    /** Mixed values shown (all buttons off, mixed colours) or not. */
    void setShowMixedValues (bool mixed);
    bool isShowingMixedValues() const noexcept   { return showMixedValues; }

    /** The same as updateButtonStates: the bound property's value shown. */
    void refreshFromProperty()   { updateButtonStates(); }

    void buttonClicked (juce::Button*) override;

    /** The buttons are shown. */
    bool visible = true;
    /** The buttons can be used. */
    bool enabled = true;

private:
    struct Entry
    {
        juce::Component::SafePointer<juce::Button> button;
        int value;
        juce::Colour offColour, mixedColour;
    };

    PropertyBinding binding;
    bool showMixedValues = false;
    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE (RadioButtonsEnumHelperVT)
};
} // namespace murl
