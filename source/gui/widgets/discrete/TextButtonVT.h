#pragma once

#include "ToggleBinding.h"
#include "gui/foundation/frame/PluginComponent.h"

namespace murl
{
/**
    A toggle text button bound to one boolean property (ToggleBinding): a
    click toggles it and writes the property through the undo manager (or
    without undo when it is null), a property change sets it without
    notification. Drawn as any juce::TextButton. Message thread only.
*/
class TextButtonVT : public juce::TextButton,
                     public PluginComponent,
                     public juce::Button::Listener
{
public:
    /** The name is also the button's text. */
    explicit TextButtonVT (const juce::String& name);
    ~TextButtonVT() override;

    void attachToProperty (juce::ValueTree tree, const juce::Identifier& propertyId, juce::UndoManager* undoManager);

    using juce::TextButton::buttonStateChanged;
    void buttonClicked (juce::Button*) override {}
    void buttonStateChanged (juce::Button*) override;

private:
    ToggleBinding toggle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextButtonVT)
};
} // namespace murl
