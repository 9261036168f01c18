#pragma once

#include "gui/widgets/bound/PropertyBinding.h"
#include "gui/foundation/frame/PluginComponent.h"
#include "state/ranges/ParameterRangeStrings.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace murl
{
class PluginEditor;

/**
    A title and one row of connected toggle buttons, one per text of a
    ParameterRangeStrings, bound to one integer property (PropertyBinding):
    the button at index i stands for the value i. Turning a button on writes
    its index as an integer through the undo manager; a property change turns
    the matching button on (none for a value without a button).
    The buttons take the group's button and text colours: those a pane set
    on the group, else the scheme's "backgroundtopmost" and "buttoncontent"
    (handed over whenever the group paints). Its tooltip goes to each button.
    Message thread only.
*/
class RadioButtonGroupVT : public juce::Component,
                           public PluginComponent,
                           public juce::Button::Listener,
                           public juce::SettableTooltipClient
{
public:
    /** `editor` may be null (then found among the parents on first use). */
    explicit RadioButtonGroupVT (PluginEditor* editor = nullptr);
    ~RadioButtonGroupVT() override;

    /** Builds the buttons (replacing earlier ones) and binds them. The title
        is the component's name at this moment, drawn right-justified within
        `labelWidth` - 2 pixels (panes pass 50 with a title, 0 without). The
        range and undo manager are borrowed; `undoManager` may be null. */
    void attachWithParamRange (float labelWidth, juce::ValueTree tree, const juce::Identifier& propertyId,
                               const ParameterRangeStrings* range, juce::UndoManager* undoManager);

    /** The group's tooltip, also given to every button. */
    void setTooltip (const juce::String& text) override;

    int getNumButtons() const noexcept                { return buttons.size(); }
    juce::TextButton* getButton (int index) const     { return buttons[index]; }
    const juce::String& getTitle() const noexcept     { return title; }

    /** The rectangle the title is drawn in. */
    juce::Rectangle<int> getTitleArea() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void enablementChanged() override                 { repaint(); }
    void colourChanged() override;

    void buttonClicked (juce::Button*) override       {}
    void buttonStateChanged (juce::Button*) override;

private:
    void showPropertyValue();
    void handColoursToButtons();

    PropertyBinding binding;
    const ParameterRangeStrings* range = nullptr;
    juce::String title;
    juce::Font font;
    float labelWidth = 0.0f;
    juce::OwnedArray<juce::TextButton> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RadioButtonGroupVT)
};
} // namespace murl
