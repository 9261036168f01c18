/*
 * Shows the current preset as a bar with its name, a description button and two step buttons, and
 * edits the description in a call-out box. The name label is bound to the "params" tree, so name
 * edits go straight into the state, while stepping to another file goes out as a load command
 * through the editor. A click on the name opens the preset manager's menu. PresetInfoEditor writes
 * the description into the same tree, and the bar hears of it as a listener and updates its
 * tooltip.
 */
#include "PresetSection.h"

#include "PresetGUIManager.h"
#include "gui/foundation/drawing/Fonts.h"
#include "gui/foundation/drawing/Icons.h"
#include "gui/foundation/frame/LookNFeel.h"
#include "gui/foundation/frame/PluginEditor.h"
#include "gui/widgets/popups/BorderlessPopup.h"
#include "gui/widgets/discrete/IconButtonVT.h"
#include "processor/DataFolder.h"
#include "processor/PresetFiles.h"
#include "state/Identifiers.h"

namespace murl
{
namespace
{
/** Owns a call-out box and its content while the box is modal, and dismisses
    it once another process comes to the front (JUCE's own check sees only
    JUCE windows). */
class PresetDescriptionCallOut final : public juce::ModalComponentManager::Callback,
                                       private juce::Timer
{
public:
    // Passing the parent makes the box a child of that component instead of a desktop window, so
    // `area` has to be in the parent's coordinates.
    PresetDescriptionCallOut (std::unique_ptr<juce::Component> c, juce::Rectangle<int> area, juce::Component& parent)
        : content (std::move (c)), callOut (*content, area, &parent)
    {
        callOut.setColour (LookNFeel::callOutBackgroundColourId, findSchemeColour (&parent, ids::popupbackground));
        callOut.setColour (LookNFeel::callOutOutlineColourId, findSchemeColour (&parent, ids::popuptext));
        callOut.setVisible (true);
        // The modal manager takes ownership of this callback and deletes it when the modal state
        // ends, which frees the box and its content. The object must therefore be created with new
        // and deleted by nobody else.
        callOut.enterModalState (true, this);
        startTimer (200);
    }

    // Nothing to do here: the deletion that follows does the cleaning up.
    void modalStateFinished (int) override {}

private:
    void timerCallback() override
    {
        // Polled five times a second. Dismissing ends the modal state, and with it this object and
        // its timer.
        if (BorderlessPopup::foreignProcessInForeground())
            callOut.dismiss();
    }

    // Declared before the box, which refers to it: members are destroyed in reverse order, so the
    // box goes first.
    std::unique_ptr<juce::Component> content;
    juce::CallOutBox callOut;
};
} // namespace

PresetSection::PresetSection (PluginEditor* editor) : PluginComponent (editor)
{
    nextButton = std::make_unique<IconButtonVT> ("next preset");
    descriptionButton = std::make_unique<juce::TextButton> ("new button");
    infoLabel = std::make_unique<juce::Label> ("new label", "i");
    nameLabel = std::make_unique<LabelLeftEllipses> ("preset name", "Preset Name");
    previousButton = std::make_unique<IconButtonVT> ("prev preset");

    params = getDataChild (ids::params);
    // The listener is attached to this member's own ValueTree object, so the destructor has to
    // remove it from the same one.
    params.addListener (this);

    const auto text = getSchemeColour (ids::presettext);

    // The button has no text of its own; the "i" on it is drawn by infoLabel, which lies on top.
    descriptionButton->setButtonText ({});
    descriptionButton->setColour (juce::TextButton::textColourOnId, text);
    descriptionButton->setColour (juce::TextButton::textColourOffId, text);
    descriptionButton->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    descriptionButton->setTooltip (params[ids::presetdesc].toString());
    descriptionButton->onClick = [this] { showDescriptionEditor(); };

    infoLabel->setFont (makeFont (17.0f, juce::Font::bold));
    infoLabel->setJustificationType (juce::Justification::centred);
    infoLabel->setEditable (false, false, false);
    infoLabel->setColour (juce::Label::textColourId, text);
    infoLabel->setTooltip ("Show a user-editable description of the current preset.");
    // Lets clicks pass through the "i" to the description button underneath.
    infoLabel->setInterceptsMouseClicks (false, false);

    nameLabel->setFont (lunokaFont15());
    nameLabel->setJustificationType (juce::Justification::centred);
    nameLabel->setBorderSize ({ 0, 2, 0, 2 });
    // A single click is left free for the menu, so editing starts on a double click. Losing the
    // focus keeps the typed text.
    nameLabel->setEditable (false, true, false);
    nameLabel->setTooltip ("The name of the current preset.\nClick to switch presets. Double-click to edit the name.\n"
                           "This name is used when adding presets to the presets menu.");
    nameLabel->setColour (juce::Label::textColourId, text);
    nameLabel->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    nameLabel->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    nameLabel->setColour (juce::TextEditor::textColourId, text);
    nameLabel->setColour (juce::TextEditor::highlightColourId, getSchemeColour (ids::selectionmain));
    nameLabel->setColour (juce::TextEditor::highlightedTextColourId, text);
    nameLabel->setColour (juce::TextEditor::focusedOutlineColourId, getSchemeColour (ids::selectionmain));
    nameLabel->setColour (juce::CaretComponent::caretColourId, text);
    // The binding works both ways: a new stored name appears in the label, and an edit is written
    // back through the undo manager. Without the property the label stays unbound and shows its
    // initial text.
    if (params.hasProperty (ids::progname))
        nameLabel->getTextValue().referTo (params.getPropertyAsValue (ids::progname, getUndoManager()));
    // The bar receives the label's clicks in mouseDown. Child components are excluded, so clicks
    // in the text field opened for editing do not bring up the menu.
    nameLabel->addMouseListener (this, false);

    const auto stepTooltip = [] (const char* which)
    {
        return juce::String ("Replace the currently loaded preset file with the ") + which
               + " one inside the same folder (alphabetically).";
    };
    previousButton->setImages (createTriangleUpIcon (text).get());
    previousButton->setImageMargin (1.5f);
    previousButton->setImageOffset (0.0f, -0.25f);
    previousButton->setTooltip (stepTooltip ("previous"));
    previousButton->onClick = [this] { stepPreset (-1); };

    nextButton->setImages (createTriangleDownIcon (text).get());
    nextButton->setImageMargin (1.5f);
    nextButton->setImageOffset (0.0f, 0.25f);
    nextButton->setTooltip (stepTooltip ("next"));
    nextButton->onClick = [this] { stepPreset (1); };

    for (auto* button : { previousButton.get(), nextButton.get() })
        button->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);

    for (juce::Component* c : { static_cast<juce::Component*> (nextButton.get()), static_cast<juce::Component*> (descriptionButton.get()),
                                static_cast<juce::Component*> (infoLabel.get()), static_cast<juce::Component*> (nameLabel.get()),
                                static_cast<juce::Component*> (previousButton.get()) })
        addAndMakeVisible (c);

    // The bar takes no clicks itself but lets its children have them.
    setInterceptsMouseClicks (false, true);
    // Comes last because it triggers resized, which uses all five children.
    setSize (280, 20);
}

PresetSection::~PresetSection()
{
    params.removeListener (this);
}

void PresetSection::stepPreset (int direction)
{
    auto* editor = getPluginEditor();
    if (editor == nullptr)
        return;

    // Read at each step, so a change of the setting applies from the next click on.
    const bool acrossAllFolders = (bool) getDataChild (ids::globalparams)[ids::cycleallpresets];
    const auto target = steppedPresetFile (getPresetFolder(), params[ids::progname].toString(), acrossAllFolders, direction);
    // An empty file means there is nothing to step to; no command is posted and the current preset
    // stays.
    if (target == juce::File())
        return;

    juce::ValueTree command (ids::loadprogram);
    command.setProperty (ids::filepath, target.getFullPathName(), nullptr);
    editor->postGuiEvent (command);
}

void PresetSection::showDescriptionEditor()
{
    auto* editor = getPluginEditor();
    if (editor == nullptr)
        return;

    auto infoEditor = std::make_unique<PresetInfoEditor> (params, getUndoManager());
    auto& text = infoEditor->getTextEditor();
    const auto popupText = getSchemeColour (ids::popuptext);
    text.setColour (juce::TextEditor::backgroundColourId, getSchemeColour (ids::popupbackground));
    text.setColour (juce::TextEditor::textColourId, popupText);
    // The text was inserted when the editor was constructed, and setting the colour id affects
    // text added later, so the existing text needs recolouring.
    text.applyColourToAllText (popupText);
    text.setColour (juce::TextEditor::highlightedTextColourId, popupText);
    text.setColour (juce::TextEditor::highlightColourId, getSchemeColour (ids::selectionmain));
    text.setColour (juce::CaretComponent::caretColourId, popupText);

    // Converted to the editor's coordinates, because the box is placed inside the editor and
    // points at the button.
    const auto area = editor->getLocalArea (descriptionButton.get(), descriptionButton->getLocalBounds());
    new PresetDescriptionCallOut (std::move (infoEditor), area, *editor);

    // Entering the modal state takes the keyboard focus, so this has to follow it. The description
    // then accepts typing once the user clicks into it.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        focused->giveAwayKeyboardFocus();
}

void PresetSection::paint (juce::Graphics& g)
{
    g.setColour (getSchemeColour (ids::presetbackground));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
}

void PresetSection::resized()
{
    const auto w = getWidth(), h = getHeight();
    // At the default 280 x 20 the name spans x 16 to 246, the previous button 246 to 262 and the
    // next button 262 to 278, which leaves 2 pixels at the right edge.
    descriptionButton->setBounds (1, 0, 15, h);
    infoLabel->setBounds (1, 0, 16, h);
    nameLabel->setBounds (16, 1, w - 50, h - 2);
    previousButton->setBounds (w - 34, 0, 16, h);
    nextButton->setBounds (w - 18, 0, 16, h);
}

void PresetSection::mouseDown (const juce::MouseEvent& event)
{
    // The bar's own mouse events arrive here too; just those of the name label open the menu.
    if (event.eventComponent != nameLabel.get())
        return;

    if (auto* editor = getPluginEditor())
        if (auto* manager = editor->getPresetManager())
            manager->showPresetMenu (nameLabel.get(), params[ids::progname].toString(), this);
}

void PresetSection::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // A tree listener also hears changes in child nodes, so the node is compared as well as the
    // property.
    if (tree == params && property == ids::presetdesc)
        descriptionButton->setTooltip (tree[property].toString());
}

//==============================================================================
PresetInfoEditor::PresetInfoEditor (juce::ValueTree p, juce::UndoManager* um) : params (std::move (p)), undoManager (um)
{
    setSize (300, 180);

    textEditor.setMultiLine (true, true);
    textEditor.setReturnKeyStartsNewLine (true);
    textEditor.setReadOnly (false);
    textEditor.setScrollbarsShown (true);
    textEditor.setCaretVisible (true);
    // Filled without a change notification and before the listener is attached, so opening the box
    // neither writes to the state nor adds an undo step.
    textEditor.setText (params[ids::presetdesc].toString(), false);


    addAndMakeVisible (textEditor);
    textEditor.addListener (this);
}

PresetInfoEditor::~PresetInfoEditor()
{
    textEditor.removeListener (this);
}

void PresetInfoEditor::paint (juce::Graphics& g)
{
    textEditor.setColour (juce::TextEditor::focusedOutlineColourId, findSchemeColour (this, ids::selectionmain));
    g.fillAll (findSchemeColour (this, ids::popupbackground));
}

void PresetInfoEditor::resized()
{
    textEditor.setBounds (getLocalBounds());
}

void PresetInfoEditor::textEditorTextChanged (juce::TextEditor&)
{
    // Each change is stored as it is typed. There is no confirming step, so closing the box keeps
    // the text, and going back is left to the undo manager.
    params.setProperty (ids::presetdesc, textEditor.getText(), undoManager);
}
} // namespace murl
