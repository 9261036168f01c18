/*
 * Builds one row of radio buttons from a range's texts and keeps it in step with a property.
 * Clicks arrive through buttonStateChanged, which writes the index of the button that went on;
 * property changes arrive through showPropertyValue, which sets the toggles silently so that the
 * two paths do not trigger each other. Layout gives the title its fixed width first and shares the
 * rest among the buttons.
 */
#include "RadioButtonGroupVT.h"

#include "gui/foundation/drawing/Fonts.h"
#include "state/Identifiers.h"

namespace murl
{
RadioButtonGroupVT::RadioButtonGroupVT (PluginEditor* editor) : PluginComponent (editor), font (lunokaFont13())
{
}

RadioButtonGroupVT::~RadioButtonGroupVT()
{
    for (auto* button : buttons)
        button->removeListener (this);
}

void RadioButtonGroupVT::attachWithParamRange (float newLabelWidth, juce::ValueTree tree, const juce::Identifier& propertyId,
                                               const ParameterRangeStrings* newRange, juce::UndoManager* undoManager)
{
    title = getName();
    labelWidth = newLabelWidth;
    range = newRange;

    // The old buttons leave the component before clear() deletes them.
    removeAllChildren();
    buttons.clear();

    // A null range gives no texts, which leaves a group with a title and no buttons.
    const auto texts = range != nullptr ? range->getTexts() : juce::StringArray();

    for (int i = 0; i < texts.size(); ++i)
    {
        auto* button = buttons.add (new juce::TextButton (texts[i]));
        button->setClickingTogglesState (true);
        // Radio groups work among siblings, so the same id in another group does not interfere.
        button->setRadioGroupId (1);
        button->addListener (this);

        if (i == 0)
            button->setConnectedEdges (juce::Button::ConnectedOnRight);
        else if (i == texts.size() - 1)
            button->setConnectedEdges (juce::Button::ConnectedOnLeft);
        else
            button->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);

        button->setTooltip (getTooltip());
        addAndMakeVisible (button);
    }

    // The group's own size may not have changed, so the new buttons are laid out explicitly.
    resized();
    // Binding comes last because its callback toggles the buttons built above.
    binding.attach (tree, propertyId, nullptr, undoManager, [this] (double) { showPropertyValue(); });
}

void RadioButtonGroupVT::showPropertyValue()
{
    const auto value = binding.readInt();

    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState (i == value, juce::dontSendNotification);
}

void RadioButtonGroupVT::setTooltip (const juce::String& text)
{
    juce::SettableTooltipClient::setTooltip (text);

    for (auto* button : buttons)
        button->setTooltip (text);
}

juce::Rectangle<int> RadioButtonGroupVT::getTitleArea() const
{
    // A label width of 50 gives 48 pixels; a label width of 0 gives -2, an empty rectangle.
    return { 0, 0, std::min (getWidth(), (int) (labelWidth - 2.0f)), getHeight() };
}

void RadioButtonGroupVT::handColoursToButtons()
{
    const auto buttonColour = findWidgetColour (*this, juce::TextButton::buttonColourId, ids::backgroundtopmost);
    const auto textOn = findWidgetColour (*this, juce::TextButton::textColourOnId, ids::buttoncontent);
    const auto textOff = findWidgetColour (*this, juce::TextButton::textColourOffId, ids::buttoncontent);

    for (auto* button : buttons)
    {
        button->setColour (juce::TextButton::buttonColourId, buttonColour);
        button->setColour (juce::TextButton::textColourOnId, textOn);
        button->setColour (juce::TextButton::textColourOffId, textOff);
    }
}

void RadioButtonGroupVT::paint (juce::Graphics& g)
{
    // A component paints before its children, so the buttons drawn next already have these
    // colours.
    handColoursToButtons();

    g.setFont (font);
    const auto colour = findSchemeColour (this, ids::textmain);
    g.setColour (colour.withAlpha (isEnabled() ? 1.0f : 0.5f));
    g.drawText (title, getTitleArea(), juce::Justification::centredRight, true);
}

void RadioButtonGroupVT::resized()
{
    // Buttons take their text width from left to right until the space runs out: with width 200
    // and label 50, buttons wanting 80, 90 and 60 get 80, 70 and 0.
    auto x = std::min (getWidth(), (int) labelWidth);
    auto remaining = getWidth() - x;

    for (auto* button : buttons)
    {
        const auto w = std::min (remaining, getLookAndFeel().getTextButtonWidthToFitText (*button, getHeight()));
        button->setBounds (x, 0, w, getHeight());
        x += w;
        remaining -= w;
    }
}

void RadioButtonGroupVT::colourChanged()
{
    handColoursToButtons();
}

void RadioButtonGroupVT::buttonStateChanged (juce::Button* button)
{
    const auto index = buttons.indexOf (dynamic_cast<juce::TextButton*> (button));

    // Switching from one button to another also reports the one going off; ignoring it leaves a
    // single write, from the button that went on.
    if (index < 0 || ! button->getToggleState())
        return;

    // Hovering or pressing a button that is on must not create a missing
    // property (read as 0) as an undo step: only a different value is written.
    if (binding.readInt() != index)
        binding.writeVar (index);
}
} // namespace murl
