/*
 * Connects the rows of the layer tree to their state nodes: items are created per node type,
 * selection and openness are written to node properties, and drops become new layers, moves or
 * groups. A group and its layers keep their selection in step from both sides, the group by
 * passing its state down and a layer by refusing to be deselected while its group is selected.
 * Property writes and tree callbacks trigger each other, so the order of the writes matters.
 */
#include "SampleListItems.h"

#include "SampleListRows.h"
#include "gui/foundation/drawing/Fonts.h"
#include "gui/foundation/frame/PluginComponent.h"
#include "state/Identifiers.h"
#include "state/LayerListEdits.h"
#include "state/SampleListOperations.h"

namespace ids = murl::ids;

namespace
{
/** The item for a child of the list or of a group: groups and layers have rows. */
murl::SelectableTreeItem* createLayerListItem (const juce::ValueTree& child, juce::UndoManager* undoManager)
{
    // The caller gets a new item to own; a node of another type gives null and thus no row.
    if (murl::isLayer (child))
        return new murl::SampleListSample (child, undoManager);
    if (child.hasType (ids::sgroup))
        return new SampleListGroup (child, undoManager);
    return nullptr;
}

/** Dropped files become sample layers in `parent` at the drop's index. */
void addDroppedFiles (murl::SelectableTreeItem& item, const juce::StringArray& files, juce::ValueTree parent, int insertIndex)
{
    if (auto* editor = dynamic_cast<murl::LayerFileAdding*> (item.getPluginEditor()))
        editor->addSampleFiles (files, parent, insertIndex);
}
} // namespace

namespace murl
{
juce::uint8 highlightAlpha (float level)
{
    // Written as a negated comparison so that NaN also ends up at 0. Between the limits the level
    // is scaled and rounded: 0.25 gives 63.75 and so 64.
    if (! (level > 0.0f))
        return 0;
    if (level >= 1.0f)
        return 255;
    return (juce::uint8) juce::roundToInt (level * 255.0f);
}

void paintRowHighlight (SelectableTreeItem& item, juce::Graphics& g, int width, int height)
{
    const auto level = item.getHighlightLevel();
    if (level == 0.0f)
        return;

    const auto colour = findSchemeColour (item.getOwnerView(), ids::triggerlisthighlight).withAlpha (highlightAlpha (level));
    g.setColour (colour);
    // The radius is half the filled height, which makes the ends round. A row of 100 x 20 is
    // filled from 1 to 98 across and 1 to 19 down with radius 9.
    g.fillRoundedRectangle (1.0f, 1.0f, (float) juce::jmax (width - 3, 0), (float) juce::jmax (height - 2, 0),
                            (float) height / 2.0f - 1.0f);
}

//==============================================================================
std::unique_ptr<juce::Component> SampleListSample::createItemComponent()
{
    return std::make_unique<SampleListSampleContent> (*this);
}

void SampleListSample::itemSelectionChanged (bool isNowSelected)
{
    const auto parent = node.getParent();
    if (parent.hasType (ids::sgroup) && (bool) parent.getProperty (ids::selected, false))
    {
        // Takes the deselection back without a notification, which would call this method again.
        // The node below is then written as selected too.
        setSelected (true, false, juce::dontSendNotification);
        repaintItem();
        isNowSelected = true;
    }
    node.setProperty (ids::selected, isNowSelected, undoManager);
}

bool SampleListSample::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details)
{
    // Refusing a selected layer keeps the drop target out of the selected rows that itemDropped
    // passes on for grouping.
    return node.getParent().hasType (ids::slist) && details.description.toString() == layerDragDescription && ! isSelected();
}

void SampleListSample::itemDropped (const juce::DragAndDropTarget::SourceDetails&, int insertIndex)
{
    if (auto* view = getOwnerView())
        groupLayersByDrop (node, getSelectedTrees (*view), insertIndex, undoManager);
}
} // namespace murl

//==============================================================================
void SampleListRoot::paintItem (juce::Graphics& g, int width, int height)
{
    g.setColour (juce::Colours::black);
    g.setFont (murl::lunokaFont15().withExtraKerningFactor (0.03f));
    g.drawText ("ALL LAYERS", 3, 0, width - 3, height, juce::Justification::centredLeft, true);
}

void SampleListRoot::filesDropped (const juce::StringArray& files, int insertIndex)
{
    addDroppedFiles (*this, files, node, insertIndex);
}

void SampleListRoot::itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int insertIndex)
{
    // The base class moves the rows first; only then can groups that lost layers be found too
    // small.
    SelectableTreeItem::itemDropped (details, insertIndex);
    murl::dissolveSmallGroups (node, undoManager);
}

murl::SelectableTreeItem* SampleListRoot::createSubItem (const juce::ValueTree& child)
{
    return createLayerListItem (child, undoManager);
}

//==============================================================================
void SampleListGroup::itemOpennessChanged (bool isNowOpen)
{
    // During undo or redo the "collapsed" change is what opens or closes the item, so writing it
    // again would record a new step in the middle of the undo.
    if (undoManager == nullptr || ! undoManager->isPerformingUndoRedo())
        node.setProperty (ids::collapsed, ! isNowOpen, undoManager);

    SelectableTreeItem::itemOpennessChanged (isNowOpen);

    // Each setOpen below runs this handler for that sibling in turn. It ends because siblings
    // already in the wanted state are skipped: with A, B and C selected, opening A opens B, B
    // opens C, and C finds nothing left to do.
    if (! isSelected())
        return;

    // Opening or closing one of several selected groups does the same to the others.
    if (auto* parent = getParentItem())
        for (int i = 0; i < parent->getNumSubItems(); ++i)
            if (auto* sibling = parent->getSubItem (i); sibling != this && sibling->isSelected() && sibling->isOpen() != isNowOpen)
                sibling->setOpen (isNowOpen);
}

std::unique_ptr<juce::Component> SampleListGroup::createItemComponent()
{
    return std::make_unique<SampleListGroupContent> (*this);
}

void SampleListGroup::itemSelectionChanged (bool isNowSelected)
{
    // The group's flag is written before those of its layers. A layer's item checks it when its
    // selection changes, and would select itself again if the group still counted as selected.
    node.setProperty (ids::selected, isNowSelected, undoManager);
    for (auto child : node)
        if (murl::isLayer (child))
            child.setProperty (ids::selected, isNowSelected, undoManager);
}

void SampleListGroup::filesDropped (const juce::StringArray& files, int insertIndex)
{
    addDroppedFiles (*this, files, node, insertIndex);
}

bool SampleListGroup::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details)
{
    return details.description.toString() == murl::layerDragDescription;
}

void SampleListGroup::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Brings changes made to the property itself, such as by undo, back to the row. Changes in
    // descendants arrive here as well, hence the node test.
    if (tree == node && property == ids::collapsed)
        applyCollapsed();
    SelectableTreeItem::valueTreePropertyChanged (tree, property);
}

murl::SelectableTreeItem* SampleListGroup::createSubItem (const juce::ValueTree& child)
{
    return createLayerListItem (child, undoManager);
}
