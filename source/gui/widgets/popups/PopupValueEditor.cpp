/*
 * Shows a small popup with a name and an editable value, and passes the entered text back to
 * whoever opened it. `show` fills and colours the editor, hands it to a BorderlessPopup and then
 * opens the text field. Return or a committed edit reaches labelTextChanged, which writes to the
 * target label if one was given and otherwise calls the listener. When the text field goes away,
 * the value label asks the popup to close, and that deletes the editor.
 */
#include "PopupValueEditor.h"

#include "gui/foundation/frame/KeyboardFocusKeeper.h"

#include "gui/foundation/drawing/Fonts.h"
#include "gui/foundation/frame/PluginComponent.h"
#include "state/Identifiers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace murl
{
//==============================================================================
void LabelPVE::editorAboutToBeHidden (juce::TextEditor* textEditor)
{
    juce::Label::editorAboutToBeHidden (textEditor);

    // The close is only posted, because JUCE's label goes on using itself after this hook returns.
    // Outside a popup the searches find nothing and the label behaves as an ordinary one.
    if (auto* valueEditor = findParentComponentOfClass<PopupValueEditor>())
        if (auto* popup = valueEditor->findParentComponentOfClass<BorderlessPopup>())
            BorderlessPopup::postCloseCommand (popup);
}

// Reports once before the base class commits the edit, while the label still holds its earlier
// text. If 3.0 was changed to 4.5, this call passes 3.0, and the base class then stores 4.5 and
// notifies the label's listeners, which leads to labelTextChanged again. If the text is unchanged,
// this is the only report.
void LabelPVE::textEditorReturnKeyPressed (juce::TextEditor& textEditor)
{
    if (auto* valueEditor = findParentComponentOfClass<PopupValueEditor>())
        valueEditor->labelTextChanged (this);

    juce::Label::textEditorReturnKeyPressed (textEditor);
}

//==============================================================================
PopupValueEditor::PopupValueEditor()
{
    nameLabel = std::make_unique<juce::Label> ("new label");
    addAndMakeVisible (*nameLabel);
    nameLabel->setFont (lunokaFont15());
    nameLabel->setJustificationType (juce::Justification::centredLeft);
    nameLabel->setEditable (false, false, false);
    nameLabel->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    nameLabel->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);

    valueLabel = std::make_unique<LabelPVE> ("new label");
    addAndMakeVisible (*valueLabel);
    valueLabel->setFont (lunokaFont15());
    valueLabel->setJustificationType (juce::Justification::centredLeft);
    valueLabel->setEditable (true, true, false);
    valueLabel->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    valueLabel->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    valueLabel->addListener (this);

    nameLabel->setColour (juce::Label::textColourId, textColour);
    valueLabel->setColour (juce::Label::textColourId, textColour);

    setWantsKeyboardFocus (false);
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    // Comes after both labels exist, since setting the size calls resized, which uses them.
    setSize (120, height);
}

PopupValueEditor::~PopupValueEditor()
{
    valueLabel->removeListener (this);
}

PopupValueEditor* PopupValueEditor::show (const juce::String& name, const juce::String& valueText,
                                          juce::Rectangle<int> targetArea, juce::Component* parent,
                                          juce::Label::Listener* listener, juce::Label* targetLabel)
{
    if (parent == nullptr)
        return nullptr;

    auto editor = std::make_unique<PopupValueEditor>();
    auto* raw = editor.get();

    raw->targetLabel = targetLabel;
    // Remembers that a target was given, so that labelTextChanged can tell a target deleted since
    // from one that never existed.
    raw->hadTargetLabel = targetLabel != nullptr;
    raw->nameLabel->setText (name, juce::dontSendNotification);
    raw->valueLabel->setText (valueText, juce::dontSendNotification);

    // The colours come from the parent, as the editor is not yet part of any component tree.
    const auto selection = findSchemeColour (parent, ids::selectionmain);
    raw->valueLabel->setColour (juce::TextEditor::highlightColourId, selection);
    raw->valueLabel->setColour (juce::TextEditor::focusedOutlineColourId, selection);

    const auto nameWidth = (int) std::ceil (raw->nameLabel->getFont().getStringWidthFloat (name));
    // A name 70.3 pixels wide rounds up to 71 and gives 87, unless minimumWidth is larger.
    raw->setSize (std::max (nameWidth + 16, minimumWidth), height);

    raw->textColour = findSchemeColour (parent, ids::popuptext);
    raw->backgroundColour = findSchemeColour (parent, ids::popupbackground);

    for (auto* label : { raw->nameLabel.get(), static_cast<juce::Label*> (raw->valueLabel.get()) })
        label->setColour (juce::Label::textColourId, raw->textColour);

    raw->valueLabel->setColour (juce::Label::textWhenEditingColourId, raw->textColour);
    raw->valueLabel->setColour (juce::TextEditor::highlightedTextColourId, raw->textColour);
    raw->valueLabel->setColour (juce::CaretComponent::caretColourId, raw->textColour);

    // Ownership passes to the popup here. `raw` stays usable below because the popup closes
    // asynchronously; callers may use the returned pointer only until it has closed.
    BorderlessPopup::launch (std::move (editor), targetArea, *parent, raw, true);

    raw->setListener (listener);
    // Opened after launch, because a text field can take the keyboard focus only once it is
    // showing.
    raw->valueLabel->showEditor();
    if (auto* field = raw->valueLabel->getCurrentTextEditor())
        keepKeyboardFocus (*field);
    return raw;
}

PopupValueEditor* PopupValueEditor::showOverControl (juce::Component& control, juce::Component& area,
                                                     const juce::String& name, const juce::String& valueText,
                                                     juce::Label::Listener* listener, juce::Label* targetLabel)
{
    auto* editor = control.findParentComponentOfClass<juce::AudioProcessorEditor>();

    if (editor == nullptr)
        return nullptr;

    // `control` serves only to find the plug-in editor; `area` sets the position, converted to
    // that editor's coordinates.
    return show (name, valueText, editor->getLocalArea (&area, area.getLocalBounds()), editor, listener, targetLabel);
}

void PopupValueEditor::setListener (juce::Label::Listener* newListener)
{
    listener = newListener;
    // A listener that is also a component is checked through this pointer before it is called. Any
    // other listener has no such check and must outlive the popup.
    listenerComponent = dynamic_cast<juce::Component*> (newListener);
    listenerIsComponent = listenerComponent != nullptr;
}

//==============================================================================
void PopupValueEditor::paint (juce::Graphics& g)
{
    g.setColour (backgroundColour);
    g.fillPath (outline);
    g.setColour (textColour.withAlpha ((juce::uint8) 153));
    g.strokePath (outline, juce::PathStrokeType (0.8f));
}

void PopupValueEditor::resized()
{
    // Both rows are 15 high and 4 from the top or bottom edge, so they stay apart from a height of
    // 38 upwards. The outline is rebuilt each time, inset by 1 to leave room for its stroke.
    nameLabel->setBounds (0, 4, getWidth(), 15);
    valueLabel->setBounds (4, getHeight() - 19, getWidth() - 8, 15);
    outline.clear();
    outline.addRoundedRectangle (1.0f, 1.0f, (float) getWidth() - 2.0f, (float) getHeight() - 2.0f, 4.0f);
}

void PopupValueEditor::labelTextChanged (juce::Label* label)
{
    if (label != valueLabel.get())
        return;

    // The opener may have been deleted while the popup was open (the host
    // closing the editor): its text is then dropped.
    if (hadTargetLabel)
    {
        // With a target label the listener is not called, even if the target is gone.
        // sendNotification lets the target's own listeners react as if the user had edited it.
        if (auto* target = targetLabel.getComponent())
            target->setText (valueLabel->getText(), juce::sendNotification);

        return;
    }

    // The listener receives the popup's value label, not a label of its own, and must read the
    // text from it during the call.
    if (listener != nullptr && (! listenerIsComponent || listenerComponent != nullptr))
        listener->labelTextChanged (valueLabel.get());
}
} // namespace murl
