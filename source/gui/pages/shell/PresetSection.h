#pragma once

#include "gui/foundation/frame/PluginComponent.h"
#include "gui/widgets/views/LabelLeftEllipses.h"

#include <memory>

namespace murl
{
class IconButtonVT;
class PluginEditor;

/**
    The preset bar of the main editor's header: the name of the current
    preset (params "progname", editable by double-click, written with undo), a
    press on it opens the main presets' menu; previous and next step through
    the preset files (loaded by a "loadprogram" command); the "i" button opens
    the description editor in a call-out. Made 280 x 20; the editor places it.
    Message thread only.
*/
class PresetSection : public juce::Component,
                      public PluginComponent
{
public:
    explicit PresetSection (PluginEditor* editor);
    ~PresetSection() override;

    /** Posts the load of the preset file one step away (-1 previous, +1 next);
        nothing when there is none (steppedPresetFile). */
    void stepPreset (int direction);
    /** Opens the description editor in a call-out pointing at the "i" button. */
    void showDescriptionEditor();

    //============================================================================== parts, for the editor and tests
    LabelLeftEllipses& getNameLabel() noexcept      { return *nameLabel; }
    juce::TextButton& getDescriptionButton() noexcept { return *descriptionButton; }
    IconButtonVT& getPreviousButton() noexcept      { return *previousButton; }
    IconButtonVT& getNextButton() noexcept          { return *nextButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

private:
    juce::ValueTree params;
    std::unique_ptr<IconButtonVT> nextButton;
    std::unique_ptr<juce::TextButton> descriptionButton;
    std::unique_ptr<juce::Label> infoLabel;
    std::unique_ptr<LabelLeftEllipses> nameLabel;
    std::unique_ptr<IconButtonVT> previousButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSection)
};

//==============================================================================
/** The preset description editor: a multi-line text editor whose every change
    writes its whole text to params "presetdesc" through the undo manager. It
    shows the text it was opened with; later changes of "presetdesc" (an undo)
    do not reach it. Message thread only. */
class PresetInfoEditor : public juce::Component,
                         public juce::TextEditor::Listener
{
public:
    PresetInfoEditor (juce::ValueTree params, juce::UndoManager* undoManager);
    ~PresetInfoEditor() override;

    juce::TextEditor& getTextEditor() noexcept      { return textEditor; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void textEditorTextChanged (juce::TextEditor&) override;

private:
    juce::ValueTree params;
    juce::UndoManager* undoManager;
    juce::TextEditor textEditor { "preset info editor" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetInfoEditor)
};
} // namespace murl
