#pragma once

#include "BorderlessPopup.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace murl
{
/** The value field of the popup value editor: a label whose text editor, when
    it closes, closes the popup it sits in, and whose Return first hands the
    text shown before editing to the enclosing editor. Outside a
    PopupValueEditor it is a plain label. */
class LabelPVE : public juce::Label
{
public:
    using juce::Label::Label;

protected:
    void editorAboutToBeHidden (juce::TextEditor* textEditor) override;
    void textEditorReturnKeyPressed (juce::TextEditor& textEditor) override;
};

//==============================================================================
/**
    The small panel in which a control's value is typed: its name on top and
    an editable text field below, on a rounded panel in the scheme's popup
    colours, shown centred on the control in a BorderlessPopup. Return or a
    click outside confirm the text, Escape drops it.

    The confirmed text goes, exactly as typed, to the opener's label (which
    parses it) or, when none was given, to a label listener. Both are held
    weakly: when the opener is deleted while the popup is open (the host
    closes the editor), the text is dropped instead of reaching a deleted
    object. Message thread only.
*/
class PopupValueEditor : public juce::Component,
                         public BorderlessPopupListener,
                         public juce::TextEditor::Listener,
                         public juce::Label::Listener
{
public:
    /** Opens an editor for `valueText` centred on `targetArea` (parent
        coordinates) inside `parent`; `listener` and `targetLabel` may be null.
        The editor belongs to its popup and is deleted when that closes. */
    static PopupValueEditor* show (const juce::String& name, const juce::String& valueText,
                                   juce::Rectangle<int> targetArea, juce::Component* parent,
                                   juce::Label::Listener* listener, juce::Label* targetLabel);

    /** `show` on the first juce::AudioProcessorEditor above `control`, centred
        on `area` (a child of the control or the control itself); null when the
        control lives in no editor. */
    static PopupValueEditor* showOverControl (juce::Component& control, juce::Component& area, const juce::String& name,
                                              const juce::String& valueText, juce::Label::Listener* listener,
                                              juce::Label* targetLabel);

    PopupValueEditor();
    ~PopupValueEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void labelTextChanged (juce::Label* label) override;
    void borderlessPopupClosed (BorderlessPopup*) override {}

    juce::Label& getNameLabel() noexcept    { return *nameLabel; }
    LabelPVE& getValueLabel() noexcept      { return *valueLabel; }

    static constexpr int minimumWidth = 80, height = 40;

private:
    void setListener (juce::Label::Listener* newListener);

    juce::Label::Listener* listener = nullptr;
    /** Set when `listener` is a component: tells whether it still exists. */
    juce::Component::SafePointer<juce::Component> listenerComponent;
    bool listenerIsComponent = false;
    juce::Component::SafePointer<juce::Label> targetLabel;
    bool hadTargetLabel = false;
    juce::Colour backgroundColour { juce::Colours::white }, textColour { juce::Colours::black };
    std::unique_ptr<juce::Label> nameLabel;
    std::unique_ptr<LabelPVE> valueLabel;
    juce::Path outline;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupValueEditor)
};
} // namespace murl
