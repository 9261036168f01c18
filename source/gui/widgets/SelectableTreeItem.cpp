/*
 * Keeps a tree-view item in step with its state node, from construction, when it starts listening,
 * until destruction.
 */
#include "SelectableTreeItem.h"

#include "gui/foundation/PluginComponent.h"
#include "state/Identifiers.h"

namespace murl
{
SelectableTreeItem::SelectableTreeItem (const juce::ValueTree& n) : node (n)
{
    node.addListener (this);
}

SelectableTreeItem::~SelectableTreeItem()
{
    node.removeListener (this);
}

juce::String SelectableTreeItem::getUniqueName() const
{
    return node.getType().toString() + node.getProperty (ids::label).toString();
}

PluginEditor* SelectableTreeItem::getPluginEditor()
{
    auto* view = getOwnerView();

    if (view == nullptr)
        return nullptr;

    if (auto* pane = dynamic_cast<PluginComponent*> (view->getParentComponent()))
        return pane->getPluginEditor();

    return nullptr;
}

void SelectableTreeItem::childrenChanged (juce::ValueTree& parent)
{
    // A ValueTree listener also hears changes deeper in the subtree; those belong to the items of
    // the deeper nodes.
    if (parent != node)
        return;

    refreshSubItems();
    treeHasChanged();

    const auto collapsed = static_cast<bool> (node.getProperty (ids::collapsed, false));

    // A node without the collapsed property counts as open, and an item already in the right state
    // is left alone.
    if (isOpen() != ! collapsed)
        setOpenness (collapsed ? Openness::opennessClosed : Openness::opennessOpen);
}
} // namespace murl
