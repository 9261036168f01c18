/*
 * Finds, groups, ungroups and selects the layers of a sample list by moving nodes and writing
 * properties through the caller's undo manager. Grouping first collects the selected layers in
 * tree order, then moves them, and finally clears away groups that have become too small. The
 * functions keep no state of their own; the tree is the only thing they share.
 */
#include "state/SampleListOperations.h"

#include "state/Identifiers.h"

#include <algorithm>

namespace murl
{
namespace
{
    bool isSelected (const juce::ValueTree& node)
    {
        return (bool) node.getProperty (ids::selected, false);
    }

    /** Sets "selected" when it differs from `value`; true when it changed. */
    bool setSelected (juce::ValueTree node, bool value, juce::UndoManager* undoManager)
    {
        // A node without the property counts as unselected, so deselecting it adds neither a
        // property nor an undo action.
        if (isSelected (node) == value)
            return false;
        node.setProperty (ids::selected, value, undoManager);
        return true;
    }

    /** Takes `node` out of its parent and inserts it into `destination` at `index` (-1: at the end). */
    void moveTo (juce::ValueTree node, juce::ValueTree destination, int index, juce::UndoManager* undoManager)
    {
        // Removal comes first because JUCE expects a node to have no parent when it is added to
        // another. The handle passed by value keeps the node alive in between.
        node.getParent().removeChild (node, undoManager);
        destination.addChild (node, index, undoManager);
    }
} // namespace

//==============================================================================
bool isLayer (const juce::ValueTree& node)
{
    return node.hasType (ids::sample) || node.hasType (ids::synth1) || node.hasType (ids::input);
}

juce::ValueTree createSampleNode (const juce::String& label, const juce::String& filePath)
{
    juce::ValueTree node (ids::sample);
    node.setProperty (ids::label, label, nullptr);
    if (filePath.isNotEmpty())
        node.setProperty (ids::filepath, filePath, nullptr);
    return node;
}

juce::ValueTree createSampleGroup (int mode)
{
    juce::ValueTree group (ids::sgroup);
    group.setProperty (ids::sgroupmode, mode, nullptr);
    group.setProperty (ids::label, "Group", nullptr);
    return group;
}

int collectLayers (const juce::ValueTree& sampleList, std::vector<juce::ValueTree>& layers, bool selectedOnly)
{
    layers.clear();
    const auto add = [&] (const juce::ValueTree& layer)
    {
        if (! selectedOnly || isSelected (layer))
            layers.push_back (layer);
    };

    // groupSelectedLayers() relies on this order, since it places the new group by the first
    // entry. Groups inside groups are not searched.
    for (const auto& child : sampleList)
    {
        if (isLayer (child))
            add (child);
        else if (child.hasType (ids::sgroup))
            for (const auto& member : child)
                if (isLayer (member))
                    add (member);
    }
    return (int) layers.size();
}

bool isLayerLabelUsed (const juce::ValueTree& sampleList, const juce::String& label)
{
    std::vector<juce::ValueTree> layers;
    collectLayers (sampleList, layers, false);
    return std::any_of (layers.begin(), layers.end(),
                        [&] (const juce::ValueTree& layer) { return layer[ids::label].toString() == label; });
}

void groupSelectedLayers (juce::ValueTree sampleList, int mode, juce::UndoManager* undoManager)
{
    std::vector<juce::ValueTree> selection;
    // The selection is complete before anything moves, so the moves cannot disturb a running
    // iteration over the list.
    if (collectLayers (sampleList, selection, true) == 0)
        return;

    if (mode == -1)
    {
        for (auto& layer : selection)
        {
            const auto group = layer.getParent();
            // The group's index is looked up again for each layer because every move shifts it.
            // With the group at 2, the first layer goes to 2 and the next to 3, so they keep their
            // order in front of the group.
            if (group.hasType (ids::sgroup))
                moveTo (layer, sampleList, sampleList.indexOf (group), undoManager);
        }
    }
    else
    {
        const auto firstParent = selection.front().getParent();
        // The equal count alone is not enough, as the selection could be spread over several
        // groups; together with the common parent it proves that the whole group is selected.
        const auto isExactlyOneGroup = firstParent.hasType (ids::sgroup)
                                    && firstParent.getNumChildren() == (int) selection.size()
                                    && std::all_of (selection.begin(), selection.end(),
                                                    [&] (const juce::ValueTree& layer) { return layer.getParent() == firstParent; });

        if (! isExactlyOneGroup)
        {
            // Where the first selected layer stands before anything moves: its own
            // place at the top level, else its group's place.
            const auto insertionIndex = firstParent == sampleList ? sampleList.indexOf (selection.front())
                                                                  : sampleList.indexOf (firstParent);
            auto group = createSampleGroup (mode);
            for (auto& layer : selection)
                moveTo (layer, group, -1, undoManager);

            // The index still fits after the moves, because no selected layer stood before the
            // first one. With A, B, C, D and B and D selected it is 1: A and C remain, and the
            // result is A, group, C. The group arrives already filled, so listeners of the list
            // see one added child.
            sampleList.addChild (group, insertionIndex, undoManager);
            group.setProperty (ids::selected, true, undoManager);
        }
    }

    // Layers taken out may leave their old group with one member or none. A new group made from a
    // single layer is dissolved here as well.
    dissolveSmallGroups (sampleList, undoManager);
}

void dissolveSmallGroups (juce::ValueTree sampleList, juce::UndoManager* undoManager)
{
    for (int i = 0; i < sampleList.getNumChildren(); ++i)
    {
        auto group = sampleList.getChild (i);
        if (! group.hasType (ids::sgroup) || group.getNumChildren() >= 2)
            continue;

        // With the group at 2, its member is inserted at 2 and i becomes 3, where the group now
        // stands.
        if (group.getNumChildren() == 1)
            moveTo (group.getChild (0), sampleList, i++, undoManager); // i points at the group again

        sampleList.removeChild (group, undoManager);
        // Steps back over the removed group, so that the loop's increment lands on the child that
        // followed it and none is passed over.
        --i;
    }
}

int setAllSelectedExcept (juce::ValueTree tree, bool value, juce::UndoManager* undoManager, const juce::ValueTree& nodeToSkip)
{
    int changed = 0;
    for (auto child : tree)
    {
        // Skipping here leaves out the node's children too, whereas a skipped grandchild leaves
        // out only itself. An invalid `nodeToSkip` equals no child, so nothing is skipped.
        if (child == nodeToSkip)
            continue;

        changed += setSelected (child, value, undoManager) ? 1 : 0;
        for (auto grandchild : child)
            if (grandchild != nodeToSkip)
                changed += setSelected (grandchild, value, undoManager) ? 1 : 0;
    }
    return changed;
}
} // namespace murl
