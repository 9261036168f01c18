/*
 * Builds the layer list as a tree view above a strip with the add button, and turns keys, clicks
 * and menu picks into edits of the "slist" state tree. The selection lives in the "selected"
 * properties of the nodes, which the layer menu reads afresh whenever it is built. Playback runs
 * the other way in two steps: a new event blob is decoded and kept, then each timestamp change
 * turns the kept events into highlight levels for the rows. Entry numbers, frames and the hint are
 * drawn after the children, since the opaque tree view would cover them.
 */
#include "SampleListDisplay.h"

#include "SampleListMarks.h"
#include "gui/foundation/drawing/DrawingHelpers.h"
#include "gui/foundation/drawing/Fonts.h"
#include "gui/foundation/drawing/Icons.h"
#include "gui/foundation/frame/PluginEditor.h"
#include "gui/widgets/popups/PopupMenuCallback.h"
#include "state/Identifiers.h"
#include "state/SampleListOperations.h"

namespace ids = murl::ids;

namespace murl
{
// The escapes are UTF-8 bytes, hence fromUTF8: the plain char constructor of juce::String expects
// ASCII. A hex escape also swallows every hex digit after it, so the text right behind one must
// not begin with 0-9 or a-f.
const juce::String SampleListDisplay::hintText = juce::String::fromUTF8 (
    "drop \xef\xac\x81les to\nload samples\n\nclick to\nopen a sample \xef\xac\x81le chooser\n\ndrag items to\nreorder & group layers");

SampleListDisplay::SampleListDisplay (PluginEditor& editor) : PluginComponent (&editor)
{
    treeView.setDefaultOpenness (false);
    treeView.setMultiSelectEnabled (true);
    treeView.setOpenCloseButtonsVisible (true);
    treeView.setIndentSize (9);
    treeView.setOpaque (true);
    treeView.setWantsKeyboardFocus (true);
    treeView.setColour (juce::TreeView::dragAndDropIndicatorColourId, getSchemeColour (ids::selectionmain));
    treeView.setColour (juce::TreeView::backgroundColourId, getSchemeColour (ids::dispbackground));
    treeView.setColour (juce::TreeView::selectedItemBackgroundColourId, getSchemeColour (ids::selectionlist));
    treeView.listener = this;
    addAndMakeVisible (treeView);

    layerList = getDataGrandchild (ids::sampler, ids::slist);
    // A ValueTree listener belongs to this one ValueTree object, not to the shared node behind it,
    // so the list, the events and the params stay members for as long as the component listens.
    layerList.addListener (this);

    // Hidden before it is set, the root opens and lays out its rows at once;
    // set first, it would lay out its own row, which stayed on screen until
    // the tree's next asynchronous update.
    treeView.setRootItemVisible (false);
    rootItem = std::make_unique<SampleListRoot> (layerList, getUndoManager());
    // The tree view does not take ownership of its root; the rootItem member does, and must
    // outlive this link.
    treeView.setRootItem (rootItem.get());

    playedSounds = getDataGrandchild (ids::trig, ids::playbackevents);
    params = getDataChild (ids::params);
    playedSounds.addListener (this);
    params.addListener (this);

    addButton = std::make_unique<IconButtonVT> ("add");
    addButton->setImages (createAddToListIcon (getSchemeColour (ids::buttoncontent)).get());
    addButton->setTooltip ("Display a menu to add new sound layers, create groups and duplicate or delete layers.");
    addButton->setImageMargin (1.0f);
    addButton->setTriggeredOnMouseDown (true);
    addButton->addListener (this);
    addAndMakeVisible (*addButton);

    setOpaque (true);
    applySchemeColours (*this);
    // Comes after applySchemeColours so that the transparent background is the last colour set
    // here.
    addButton->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
}

SampleListDisplay::~SampleListDisplay()
{
    // The root is detached before it is deleted. Members die in reverse order, so rootItem would
    // go before treeView, whose destructor still reaches for a root that is set.
    treeView.setRootItem (nullptr);
    rootItem.reset();
    addButton.reset();
    params.removeListener (this);
    playedSounds.removeListener (this);
    layerList.removeListener (this);
}

//==============================================================================
void SampleListDisplay::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    g.setColour (getSchemeColour (ids::backgroundtopmost));
    // The two fills overlap by 2 pixels and the strip, painted second, wins. At height 300 this
    // one covers 0 to 282 and the strip 280 to 300.
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, width, height - 18.0f));
    g.setColour (getSchemeColour (ids::backgroundtop));
    g.fillRect (juce::Rectangle<float> (0.0f, height - 20.0f, width, 20.0f));
}

void SampleListDisplay::paintOverChildren (juce::Graphics& g)
{
    juce::Graphics::ScopedSaveState saved (g);
    // The clip keeps the marks of partly scrolled rows off the bottom strip and the add button.
    g.reduceClipRegion (treeView.getBounds());

    g.setColour (getSchemeColour (ids::dispruler));
    for (const auto& entry : layermarks::entryNumbers (treeView))
    {
        // Frames and text areas are relative to the tree view and are moved into this component's
        // coordinates.
        const auto position = treeView.getPosition();
        g.setFont (entry.smallFont ? lunokaFont10() : lunokaFont13());
        drawSmoothRoundedRectangle (g, entry.frame + position.toFloat(), 6.5f, 0.75f);
        g.drawText (juce::String (entry.number), entry.textArea + position, juce::Justification::centred, false);
    }

    // The hidden root is not counted as a row, so an empty list gives 0 here.
    if (treeView.getNumRowsInTree() == 0 && (bool) getDataChild (ids::globalparams)[ids::showdisplayhints])
    {
        g.setColour (getSchemeColour (ids::disphinttext));
        g.setFont (lunokaFont13());
        const auto bounds = treeView.getBounds();
        // Leaves 12 pixels free on each side, with sizes held at 0 when the view is smaller than
        // that. The minimum scale of 1.0 keeps the text from being squeezed.
        g.drawFittedText (hintText, bounds.getX() + 12, bounds.getY() + 12, juce::jmax (bounds.getWidth() - 24, 0),
                          juce::jmax (bounds.getHeight() - 24, 0), juce::Justification::centred, 5, 1.0f);
    }
}

void SampleListDisplay::resized()
{
    // The strip takes 20 pixels, or the whole height if there is less. At 200 x 300 the tree view
    // gets 200 x 280 and the button 30 x 18 at (2, 281); at height 12 the tree view shrinks to 0
    // and no size turns negative.
    const auto strip = juce::jmin (getHeight(), 20);
    treeView.setBounds (0, 0, getWidth(), getHeight() - strip);
    addButton->setBounds (2, getHeight() - strip + 1, juce::jmax (juce::jmin (juce::jmax (getWidth() - 2, 0), 32) - 2, 0),
                          juce::jmax (strip - 2, 0));
}

bool SampleListDisplay::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    const auto code = key.getKeyCode();
    // The key code, not the typed character: with Ctrl held that is a control character.
    const auto letter = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) code);
    const bool ctrlOnly = modifiers.isCtrlDown() && ! modifiers.isShiftDown() && ! modifiers.isAltDown();
    const bool noModifier = ! modifiers.isShiftDown() && ! modifiers.isCtrlDown() && ! modifiers.isAltDown();

    if ((code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey) && noModifier)
    {
        removeSelection();
        return true;
    }
    if (ctrlOnly && letter == 'a')
    {
        setAllSelectedExcept (layerList, true, getUndoManager(), {});
        return true;
    }
    if (ctrlOnly && letter == 'd')
    {
        duplicateSelection();
        return true;
    }
    // With nothing to preview this returns false, so the key counts as unused and can go on to the
    // parent component; the tree view is not asked.
    if (noModifier && letter == 'a')
        return previewSelection();

    return treeView.keyPressed (key);
}

void SampleListDisplay::mouseDown (const juce::MouseEvent&)
{
    setAllSelectedExcept (layerList, false, getUndoManager(), {});
}

void SampleListDisplay::buttonClicked (juce::Button* button)
{
    if (button == addButton.get())
        showLayerMenu (juce::PopupMenu::Options().withTargetComponent (addButton.get()));
}

void SampleListDisplay::treeViewRightClicked (const juce::MouseEvent& event)
{
    showLayerMenuAt (event);
}

void SampleListDisplay::treeViewBackgroundClicked (const juce::MouseEvent& event)
{
    if (treeView.getNumRowsInTree() == 0)
    {
        // A cross cast from the editor to an interface it may not implement: a null result leaves
        // the click without effect. The return below keeps the menu from opening as well.
        if (auto* editor = dynamic_cast<LayerFileAdding*> (getPluginEditor()))
            editor->addSamples();
        return;
    }

    std::vector<juce::ValueTree> selected;
    if (collectLayers (layerList, selected, true) == 0)
        showLayerMenuAt (event);
}

//============================================================================== menu
juce::PopupMenu SampleListDisplay::createLayerMenu()
{
    std::vector<juce::ValueTree> layers;
    const auto selectedCount = collectLayers (layerList, layers, true);
    const auto layerCount = collectLayers (layerList, layers, false);
    bool groupSelected = false;
    // Looks at the list's direct children only, where the groups sit. One selected group is enough
    // to turn the grouping item into "ungroup".
    for (const auto& entry : layerList)
        groupSelected = groupSelected || (entry.hasType (ids::sgroup) && (bool) entry.getProperty (ids::selected, false));

    juce::PopupMenu menu;
    // Menu items run later, perhaps after this component is gone. A ValueTree copy refers to the
    // same node, so items that capture the list need no component; the undo manager is a plain
    // pointer and must still exist when they run.
    const auto list = layerList;
    auto* undoManager = getUndoManager();
    juce::Component::SafePointer<SampleListDisplay> safe (this);
    // Wraps a member function for the menu: the SafePointer turns null when the component is
    // deleted, and the item then does nothing.
    const auto whileAlive = [safe] (void (SampleListDisplay::*operation)())
    {
        return [safe, operation]
        {
            if (safe != nullptr)
                (safe.getComponent()->*operation)();
        };
    };

    PopupMenuCallback::addItem (menu, "add sample layer..", [safe]
                                {
                                    if (safe != nullptr)
                                        if (auto* editor = dynamic_cast<LayerFileAdding*> (safe->getPluginEditor()))
                                            editor->addSamples();
                                });
    PopupMenuCallback::addItem (menu, "add synth layer", whileAlive (&SampleListDisplay::addSynthLayer));
    PopupMenuCallback::addItem (menu, "add input layer", whileAlive (&SampleListDisplay::addInputLayer));
    PopupMenuCallback::addItem (menu, "record samples..", whileAlive (&SampleListDisplay::showRecordTab));
    menu.addSeparator();
    // The count is of layers, not rows. A selected group with two layers gives 2, so "ungroup" is
    // enabled; a single loose layer gives 1 and leaves "create group" disabled.
    PopupMenuCallback::addItem (menu, groupSelected ? "ungroup" : "create group",
                                [list, undoManager, mode = groupSelected ? -1 : 1] { groupSelectedLayers (list, mode, undoManager); },
                                selectedCount > 1);
    PopupMenuCallback::addItem (menu, "duplicate selection", whileAlive (&SampleListDisplay::duplicateSelection), selectedCount > 0);
    PopupMenuCallback::addItem (menu, "delete selection", whileAlive (&SampleListDisplay::removeSelection), selectedCount > 0);
    menu.addSeparator();
    // Disabled when every layer is selected already, and also for an empty list, where 0 equals 0.
    PopupMenuCallback::addItem (menu, "select all", [list, undoManager] { setAllSelectedExcept (list, true, undoManager, {}); },
                                selectedCount != layerCount);
    PopupMenuCallback::addItem (menu, "deselect", [list, undoManager] { setAllSelectedExcept (list, false, undoManager, {}); },
                                selectedCount > 0);
    return menu;
}

void SampleListDisplay::showLayerMenu (juce::PopupMenu::Options options)
{
    createLayerMenu().showMenuAsync (options.withParentComponent (getPluginEditor()));
}

void SampleListDisplay::showLayerMenuAt (const juce::MouseEvent& event)
{
    const auto at = event.getScreenPosition();
    // The target is a 2 x 2 area around the pointer: a click at (100, 50) gives 99 to 101 by 49 to
    // 51. The area must be set after the target component, which sets it to the component's own
    // bounds.
    showLayerMenu (juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea ({ at.x - 1, at.y - 1, 2, 2 }));
}

//============================================================================== flashes
void SampleListDisplay::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // One callback serves three trees, and a listener also hears changes in descendants, so both
    // the node and the property are compared.
    if (tree == playedSounds && property == ids::vd)
    {
        // Replaces the whole event list; the row highlights follow at the next timestamp change.
        playbackEvents = layermarks::playbackEventsFromBlob (tree[ids::vd]);
        repaint();
    }
    else if (tree == params && property == ids::timestamp)
    {
        updateFlash ((double) tree[ids::timestamp]);
    }
}

void SampleListDisplay::updateFlash (double now)
{
    const auto levels = layermarks::flashLevelsAt (playbackEvents, now);
    // Rows inside closed groups are not counted, so they get no level. The inner test asks whether
    // there is a level, not whether it is above 0: a level of 0 is set and ends a flash, while a
    // row without one keeps what it had.
    for (int row = 0; row < treeView.getNumRowsInTree(); ++row)
        if (auto* item = dynamic_cast<SelectableTreeItem*> (treeView.getItemOnRow (row)))
            if (const auto level = layermarks::rowFlashLevel (item->getNode(), levels))
                item->setHighlightLevel (*level);
}
} // namespace murl
