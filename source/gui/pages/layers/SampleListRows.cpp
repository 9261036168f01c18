/*
 * Builds the row components that the layer list shows for single layers and for groups, with their
 * labels, buttons and the group mode menu. Each row binds its label to the node through
 * juce::Value, so edits go to the state tree and outside changes come back to the row. Presses on
 * the row background and the name are also handed to the tree view's content through a detour
 * listener, which keeps row selection and dragging working there. The listen buttons play nothing
 * themselves: they append a command node to the GUI events node of the same state tree.
 */
#include "SampleListRows.h"

#include "gui/foundation/drawing/Fonts.h"
#include "gui/foundation/drawing/Icons.h"
#include "gui/foundation/frame/PluginComponent.h"
#include "gui/foundation/frame/PluginEditor.h"
#include "gui/pages/common/LayerPropertyAccessors.h"
#include "state/Identifiers.h"
#include "state/LayerListEdits.h"

namespace ids = murl::ids;

namespace
{
/** The row's name label: "label" of the node, edited by a double click. */
void setUpRowLabel (juce::Label& label, juce::Component* schemeSource, const juce::ValueTree& node,
                    juce::UndoManager* undoManager, const juce::String& tooltip)
{
    // The colours are read once here, so a row built earlier keeps the old ones if the scheme
    // changes.
    const auto text = murl::findSchemeColour (schemeSource, ids::textmain);
    const auto selection = murl::findSchemeColour (schemeSource, ids::selectionmain);
    // Only a double click opens the editor; a single click stays free for what the tree does with
    // a press.
    label.setEditable (false, true, false);
    label.setBorderSize ({ 2, 2, 2, 2 });
    label.setFont (murl::lunokaFont15());
    label.setColour (juce::Label::textColourId, text);
    label.setColour (juce::Label::textWhenEditingColourId, text);
    label.setColour (juce::TextEditor::highlightedTextColourId, text);
    label.setColour (juce::TextEditor::highlightColourId, selection);
    label.setColour (juce::TextEditor::focusedOutlineColourId, selection);
    label.setColour (juce::Label::outlineWhenEditingColourId, selection);
    // Binding the text value makes a finished edit write "label" through the undo manager and
    // makes an undo show up in the row. The ValueTree copy is needed because the node is const; it
    // still refers to the same shared data.
    label.getTextValue().referTo (juce::ValueTree (node).getPropertyAsValue (ids::label, undoManager));
    label.setTooltip (tooltip);
}

void setUpListenButton (juce::DrawableButton& button, juce::Component* schemeSource, const juce::String& tooltip)
{
    button.setEdgeIndent (3);
    button.setTriggeredOnMouseDown (true);
    button.setColour (juce::TextButton::buttonColourId, murl::findSchemeColour (schemeSource, ids::backgroundtop));
    // DrawableButton copies the image it is given, so the temporary icon may be destroyed at the
    // end of this statement.
    button.setImages (murl::createSpeakerIcon (murl::findSchemeColour (schemeSource, ids::buttoncontent)).get());
    button.setTooltip (tooltip);
}

/** The view content the rows pass their presses, drags and wheel moves to. */
juce::Component& treeContentOf (juce::TreeViewItem& item)
{
    // The item must already belong to a tree view: the owner view is dereferenced without a check,
    // so row contents can only be built for items that are in a tree.
    return *item.getOwnerView()->getViewport()->getViewedComponent();
}
} // namespace

namespace murl
{
// Every command is a new child instead of a changed property, so two presses on the same row give
// two tree notifications although the value is equal.
void sendPreviewCommand (juce::ValueTree guiEvents, int value)
{
    if (guiEvents.isValid())
        guiEvents.appendChild (juce::ValueTree (ids::slistpreview).setProperty (ids::storage, value, nullptr), nullptr);
}

juce::ValueTree guiEventsOf (const juce::ValueTree& node)
{
    // A node without a parent is its own root. A layer or group that was taken out of the state
    // therefore fails the type test, and the invalid result makes sendPreviewCommand do nothing.
    const auto root = node.getRoot();
    return root.hasType (ids::plugindata) ? root.getChildWithName (ids::guievents) : juce::ValueTree();
}

std::unique_ptr<juce::Drawable> createGroupModeIcon (int mode, juce::Colour colour)
{
    switch (mode)
    {
        case 0:  return createRandomIcon (colour);
        case 1:  return createRandomNoRepeatIcon (colour);
        case 2:  return createSequenceIcon (colour);
        // Mode 3 and all other numbers land here, including mode 4, which applyModeMenuChoice
        // accepts.
        default: return createStackIcon (colour);
    }
}

//==============================================================================
SampleListSampleContent::SampleListSampleContent (SelectableTreeItem& owner)
    : detour (std::make_unique<MouseListenerDetour> (treeContentOf (owner))), layer (owner.getNode()), item (owner)
{
    auto* view = owner.getOwnerView();
    setUpRowLabel (nameLabel, view, layer, owner.getUndoManager(), {});
    // Bound without an undo manager, as the row only reads this flag.
    fileUnreadable.referTo (layer.getPropertyAsValue (ids::samplenotfound, nullptr));
    fileUnreadable.addListener (this);
    // Adding a listener doesn't report the current value, so the first state is shown by hand.
    // This also replaces the empty tooltip given to the label above.
    showWhetherFileIsReadable();
    addAndMakeVisible (nameLabel);

    setUpListenButton (listenButton, view,
                       "Layer preview button.\nClick to trigger playback of this layer through the plugin output.");
    listenButton.addListener (this);
    addAndMakeVisible (listenButton);

    setOpaque (false);
    // The false argument leaves out child components, so the label is registered separately below.
    // The listen button is not registered, which keeps its presses from also acting on the tree.
    addMouseListener (detour.get(), false);
    nameLabel.addMouseListener (detour.get(), false);
}

SampleListSampleContent::~SampleListSampleContent()
{
    // The Component base outlives the detour member, so its listener list must let go of the
    // pointer before the members are destroyed.
    nameLabel.removeMouseListener (detour.get());
    removeMouseListener (detour.get());
}

void SampleListSampleContent::valueChanged (juce::Value&)
{
    showWhetherFileIsReadable();
}

void SampleListSampleContent::showWhetherFileIsReadable()
{
    auto* view = item.getOwnerView();
    // A layer without the property reads as false and so gets the normal look.
    if ((bool) fileUnreadable.getValue())
    {
        nameLabel.setColour (juce::Label::textColourId, murl::findSchemeColour (view, ids::invaliddata));
        nameLabel.setTooltip ("The sample file of this layer is missing or cannot be read. It was looked for at:\n"
                              + ::getSampleFilePath (layer)
                              + "\nClick its waveform on the Waveform page to load it again or to find it.");
    }
    else
    {
        nameLabel.setColour (juce::Label::textColourId, murl::findSchemeColour (view, ids::textmain));
        nameLabel.setTooltip ("The name of the layer.\nDouble-click to edit");
    }
}

void SampleListSampleContent::resized()
{
    auto r = getLocalBounds();
    // The right 17 pixels stay empty because the entry number is drawn over the last 16 pixels of
    // an item. At a width of 200 the button strip covers x 167 to 183 and the name gets 0 to 167.
    r.removeFromRight (17);
    listenButton.setBounds (r.removeFromRight (16).reduced (1));
    nameLabel.setBounds (r);
}

void SampleListSampleContent::buttonClicked (juce::Button* button)
{
    if (button != &listenButton)
        return;
    // A layer that yields no preview value sends no command.
    if (const auto value = layerPreviewValue (layer))
        sendPreviewCommand (guiEventsOf (layer), *value);
}
} // namespace murl

//==============================================================================
SampleListGroupContent::SampleListGroupContent (murl::SelectableTreeItem& owner)
    : detour (std::make_unique<murl::MouseListenerDetour> (treeContentOf (owner))), group (owner.getNode()), item (owner)
{
    auto* view = owner.getOwnerView();
    // Bound with the undo manager. A mode change from the menu or from an undo reaches
    // valueChanged through this value, which keeps the button's icon in step with the node.
    mode.referTo (group.getPropertyAsValue (ids::sgroupmode, owner.getUndoManager()));
    mode.addListener (this);

    setUpRowLabel (nameLabel, view, group, owner.getUndoManager(), "The group name. Double-click to edit");
    nameLabel.addListener (this);
    addAndMakeVisible (nameLabel);

    setUpListenButton (listenButton, view,
                       "Group preview button. Click this to trigger playback of the group through the plugin output.");
    listenButton.addListener (this);
    addAndMakeVisible (listenButton);

    modeButton.setImageMargin (-1.0f);
    modeButton.setTriggeredOnMouseDown (true);
    modeButton.setColour (juce::TextButton::buttonColourId, murl::findSchemeColour (view, ids::backgroundtop));
    modeButton.setTooltip ("Group playback mode. Click to open a menu to choose a new mode.");
    modeButton.addListener (this);
    addAndMakeVisible (modeButton);
    // Called directly to give the button its first icon, since the value only reports later
    // changes.
    valueChanged (mode);

    setOpaque (false);
    addMouseListener (detour.get(), false);
    nameLabel.addMouseListener (detour.get(), false);
}

SampleListGroupContent::~SampleListGroupContent()
{
    nameLabel.removeMouseListener (detour.get());
    removeMouseListener (detour.get());
    mode.removeListener (this);
}

void SampleListGroupContent::resized()
{
    // From the right: 17 pixels for the entry number, 16 for the listen button, 22 for the mode
    // button, and the rest for the name. At a width of 200 the name ends at x = 145.
    auto r = getLocalBounds();
    r.removeFromRight (17);
    listenButton.setBounds (r.removeFromRight (16).reduced (1));
    modeButton.setBounds (r.removeFromRight (22).withTrimmedTop (1).withTrimmedBottom (1));
    nameLabel.setBounds (r);
}

juce::Colour SampleListGroupContent::iconColour()
{
    const auto colour = murl::findSchemeColour (item.getOwnerView(), ids::buttoncontent);
    // A fully transparent scheme colour would make the icons invisible, so black stands in for it.
    return colour.isTransparent() ? juce::Colours::black : colour;
}

void SampleListGroupContent::valueChanged (juce::Value&)
{
    modeButton.setImages (murl::createGroupModeIcon ((int) mode.getValue(), iconColour()).get());
}

void SampleListGroupContent::labelTextChanged (juce::Label* label)
{
    // The bound text value writes just this group's own label. This call hands the new name to the
    // parent list, so that the other selected groups take it too.
    if (label == &nameLabel)
        murl::renameSelectedGroups (group.getParent(), nameLabel.getText(), item.getUndoManager());
}

void SampleListGroupContent::buttonClicked (juce::Button* button)
{
    if (button == &listenButton)
    {
        if (const auto value = murl::groupPreviewValue (group))
            murl::sendPreviewCommand (murl::guiEventsOf (group), *value);
    }
    else if (button == &modeButton)
    {
        showModeMenu();
    }
}

void SampleListGroupContent::showModeMenu()
{
    const auto colour = iconColour();
    juce::PopupMenu menu;
    menu.addSectionHeader ("Group Mode");
    // Item ids are 1000 plus the mode number, because PopupMenu reports 0 for a dismissed menu and
    // mode 0 needs an id of its own. Picking "sequence" returns 1002, which becomes mode 2. The
    // order shown is independent of the mode numbers.
    menu.addItem (1001, "random without repetition", true, false, murl::createGroupModeIcon (1, colour));
    menu.addItem (1002, "sequence", true, false, murl::createGroupModeIcon (2, colour));
    menu.addItem (1003, "stack", true, false, murl::createGroupModeIcon (3, colour));
    menu.addItem (1000, "random", true, false, murl::createGroupModeIcon (0, colour));
    menu.addSeparator();
    menu.addItem (10, "ungroup");

    auto options = juce::PopupMenu::Options().withTargetComponent (&modeButton).withStandardItemHeight (20);
    // With the editor as its parent the menu opens inside the editor's component; without one it
    // opens as a window of its own.
    if (auto* view = item.getOwnerView())
        if (auto* pane = dynamic_cast<murl::PluginComponent*> (view->getParentComponent()))
            options = options.withParentComponent (pane->getPluginEditor());

    // The row may be rebuilt before the menu closes: the choice acts on the node.
    menu.showMenuAsync (options, [node = group, undoManager = item.getUndoManager()] (int id)
                        { applyModeMenuChoice (node, id, undoManager); });
}

void SampleListGroupContent::applyModeMenuChoice (const juce::ValueTree& group, int id, juce::UndoManager* undoManager)
{
    // The menu closes some time after it was opened, and the group may have left its list by then.
    // It has no parent in that case and the choice is dropped.
    auto list = group.getParent();
    if (! list.isValid())
        return;

    // The affected groups are collected before the first edit, because ungrouping changes the list
    // they would be found in.
    const auto groups = murl::groupsActedOnWith (group);
    if (id == 10)
        murl::ungroupGroups (list, groups, undoManager);
    else if (id >= 1000 && id <= 1004)
        for (auto g : groups)
            g.setProperty (ids::sgroupmode, id - 1000, undoManager);
}
