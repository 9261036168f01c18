/*
 * Keeps a tree view item and its ValueTree node in step, both ways. Selecting the item writes the
 * node's selected property, while property and child changes on the node come back through the
 * listener callbacks, which reselect, repaint or rebuild the sub-items. A change of openness
 * rebuilds them too. Drops edit the nodes rather than the items, with the undo manager passed
 * along.
 */
#include "SelectableTreeItem.h"

#include "gui/foundation/frame/PluginComponent.h"
#include "state/Identifiers.h"
#include "state/LayerListEdits.h"
#include "state/SampleListOperations.h"

namespace murl
{
SelectableTreeItem::SelectableTreeItem (const juce::ValueTree& n, juce::UndoManager* um) : node (n), undoManager (um)
{
    node.addListener (this);
    setDrawsInLeftMargin (true);
}

SelectableTreeItem::~SelectableTreeItem()
{
    node.removeListener (this);
}

juce::String SelectableTreeItem::getUniqueName() const
{
    // Saved openness is matched by this name, so siblings of equal type and label cannot be told
    // apart.
    return node.getType().toString() + node.getProperty (ids::label).toString();
}

void SelectableTreeItem::itemOpennessChanged (bool)
{
    refreshSubItems();
}

void SelectableTreeItem::itemClicked (const juce::MouseEvent& event)
{
    auto* view = getOwnerView();
    if (view == nullptr || ! event.mods.isPopupMenu())
        return;

    // The event comes relative to this item inside the view's content.
    const auto inContent = event.withNewPosition (event.position + getItemPosition (false).getPosition().toFloat());
    view->mouseDown (inContent.getEventRelativeTo (view));
}

void SelectableTreeItem::itemSelectionChanged (bool isNowSelected)
{
    node.setProperty (ids::selected, isNowSelected, undoManager);
}

void SelectableTreeItem::itemDropped (const juce::DragAndDropTarget::SourceDetails&, int insertIndex)
{
    auto* view = getOwnerView();
    if (view == nullptr)
        return;

    // Collected before anything moves, because child changes delete and rebuild the items that
    // make up the selection.
    const auto nodes = getSelectedTrees (*view);
    if (nodes.empty())
        return;

    // Rebuilt items lose their openness, so it is taken before the move and put back after it.
    const auto viewState = view->getOpennessState (true);
    moveNodesInto (node, nodes, insertIndex, undoManager);
    if (viewState != nullptr)
        view->restoreOpennessState (*viewState, false);

    auto list = node.hasType (ids::slist) ? node : node.getParent();
    dissolveSmallGroups (list, undoManager);
}

void SelectableTreeItem::refreshSubItems()
{
    if (getNumSubItems() > 0)
    {
        clearSubItems();
        treeHasChanged();
    }

    for (const auto& child : node)
    {
        auto* item = createSubItem (child);
        if (item == nullptr)
            continue;

        // Others stay selected, and without a notification the state just read from the node is
        // not written back to it.
        if ((bool) child.getProperty (ids::selected, false))
            item->setSelected (true, false, juce::dontSendNotification);
        addSubItem (item);
        // Comes after adding because an item with default openness asks its owner view whether it
        // is open. A change here runs the new item's itemOpennessChanged, which fills in its own
        // children.
        item->applyCollapsed();
    }
}

void SelectableTreeItem::setHighlightLevel (float level)
{
    if (level == highlightLevel)
        return;
    highlightLevel = level;
    repaintItem();
}

PluginEditor* SelectableTreeItem::getPluginEditor()
{
    auto* view = getOwnerView();

    if (view == nullptr)
        return nullptr;

    // Only the view's immediate parent is tried; a view nested deeper gives null.
    if (auto* pane = dynamic_cast<PluginComponent*> (view->getParentComponent()))
        return pane->getPluginEditor();

    return nullptr;
}

// Returns true only when the openness had to change. A node without the property counts as open.
bool SelectableTreeItem::applyCollapsed()
{
    const auto collapsed = static_cast<bool> (node.getProperty (ids::collapsed, false));
    if (isOpen() == ! collapsed)
        return false;

    setOpenness (collapsed ? Openness::opennessClosed : Openness::opennessOpen);
    return true;
}

void SelectableTreeItem::childrenChanged (juce::ValueTree& parent)
{
    // Changes deeper in the subtree arrive here too and are left to the items of those nodes.
    if (parent != node)
        return;

    // An openness change rebuilds the sub-items itself (itemOpennessChanged).
    if (! applyCollapsed())
        refreshSubItems();
    treeHasChanged();
}

void SelectableTreeItem::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree == node && property == ids::selected)
    {
        const auto nodeSelected = (bool) node.getProperty (ids::selected, false);
        // The change may stem from itemSelectionChanged itself; comparing first and not notifying
        // keeps the two from triggering each other.
        if (isSelected() != nodeSelected)
            setSelected (nodeSelected, false, juce::dontSendNotification);
    }

    if (tree == node || tree.isAChildOf (node))
        repaintItem();
}

std::vector<juce::ValueTree> getSelectedTrees (const juce::TreeView& view)
{
    std::vector<juce::ValueTree> nodes;
    // Selected items of other classes are skipped, so the result can be shorter than the
    // selection.
    for (int i = 0; i < view.getNumSelectedItems(); ++i)
        if (auto* item = dynamic_cast<SelectableTreeItem*> (view.getSelectedItem (i)))
            nodes.push_back (item->getNode());
    return nodes;
}
} // namespace murl
