/*
 * Rearranges layers and groups in the sample list and works out the numbers their previews are
 * asked for by. The edits take nodes out and put them back from last to first at one index, which
 * keeps their order, and those that can empty a group end with dissolveSmallGroups() on the list.
 * The preview functions only read: a group's number depends on its position, so it holds only
 * until the list changes.
 */
#include "state/LayerListEdits.h"

#include "state/Identifiers.h"
#include "state/SampleListOperations.h"

namespace murl
{
namespace
{
    bool isSelectedNode (const juce::ValueTree& node)
    {
        return (bool) node.getProperty (ids::selected, false);
    }

    bool isGroupWithMembers (const juce::ValueTree& node)
    {
        return node.hasType (ids::sgroup) && node.getNumChildren() > 0;
    }
} // namespace

void moveNodesInto (juce::ValueTree target, const std::vector<juce::ValueTree>& nodes, int insertIndex,
                    juce::UndoManager* undoManager)
{
    // Last to first at one index keeps the nodes' order.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
    {
        auto node = *it;
        auto parent = node.getParent();
        if (! parent.isValid() || isSelectedNode (parent))
            continue;
        if (node == target || target.isAChildOf (node))
            continue;

        // Removing a node that stands before the index shifts the rest down by one. Moving A and B
        // to index 3 in [A, B, C, D] lowers it to 2 for B, then to 1 for A, and gives [C, A, B,
        // D].
        if (parent == target && parent.indexOf (node) < insertIndex)
            --insertIndex;

        parent.removeChild (node, undoManager);
        target.addChild (node, insertIndex, undoManager);
    }
}

juce::ValueTree groupLayersByDrop (juce::ValueTree layer, const std::vector<juce::ValueTree>& dropped, int insertIndex,
                                   juce::UndoManager* undoManager)
{
    auto list = layer.getParent();
    // Read before the layer leaves the list, since its index is lost afterwards.
    const auto layerIndex = list.indexOf (layer);

    std::vector<juce::ValueTree> nodes { layer };
    nodes.insert (nodes.end(), dropped.begin(), dropped.end());

    auto group = createSampleGroup (0);
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
    {
        auto node = *it;
        auto parent = node.getParent();
        // A node listed twice is already in the new group the second time and is skipped.
        if (! parent.isValid() || parent == group || ! isLayer (node))
            continue;

        parent.removeChild (node, undoManager);
        group.addChild (node, insertIndex, undoManager);
    }

    // The removals can leave fewer entries than layerIndex: dropping A and B on C in [A, B, C]
    // empties the list, so 2 becomes 0.
    list.addChild (group, juce::jmin (layerIndex, list.getNumChildren()), undoManager);
    dissolveSmallGroups (list, undoManager);
    return group;
}

std::vector<juce::ValueTree> groupsActedOnWith (const juce::ValueTree& group)
{
    std::vector<juce::ValueTree> groups;
    for (const auto& entry : group.getParent())
        if (entry.hasType (ids::sgroup) && (entry == group || isSelectedNode (entry)))
            groups.push_back (entry);
    return groups;
}

void ungroupGroups (juce::ValueTree sampleList, const std::vector<juce::ValueTree>& groups, juce::UndoManager* undoManager)
{
    for (auto group : groups)
    {
        // Looked up afresh for each group, because members released by an earlier one shift those
        // behind it.
        const auto groupIndex = sampleList.indexOf (group);
        if (groupIndex < 0)
            continue;

        // With members a and b in a group at index 1, b goes to 1 and pushes the group to 2, then
        // a goes to 1, which leaves a, b, group.
        while (group.getNumChildren() > 0)
        {
            auto member = group.getChild (group.getNumChildren() - 1);
            group.removeChild (member, undoManager);
            sampleList.addChild (member, juce::jmin (groupIndex, sampleList.getNumChildren()), undoManager);
        }
    }
    dissolveSmallGroups (sampleList, undoManager);
}

void renameSelectedGroups (juce::ValueTree sampleList, const juce::String& label, juce::UndoManager* undoManager)
{
    for (auto entry : sampleList)
        if (entry.hasType (ids::sgroup) && isSelectedNode (entry))
            entry.setProperty (ids::label, label, undoManager);
}

std::optional<int> layerPreviewValue (const juce::ValueTree& layer)
{
    if (! layer.hasProperty (ids::storage))
        return std::nullopt;
    return (int) layer[ids::storage];
}

std::optional<int> groupPreviewValue (const juce::ValueTree& group)
{
    if (! isGroupWithMembers (group))
        return std::nullopt;

    int k = 0;
    for (const auto& entry : group.getParent())
    {
        if (entry == group)
            return -1 - k;
        if (isGroupWithMembers (entry))
            ++k;
    }
    // Reached when the group has no parent, as the loop then has nothing to visit.
    return std::nullopt;
}

std::vector<int> selectionPreviewValues (const juce::ValueTree& sampleList)
{
    std::vector<int> values;
    std::vector<juce::ValueTree> candidates;
    int k = 0;

    for (const auto& entry : sampleList)
    {
        if (entry.hasType (ids::sgroup))
        {
            if (! isGroupWithMembers (entry))
                continue;
            if (isSelectedNode (entry))
                values.push_back (-1 - k);
            else
                for (const auto& member : entry)
                    candidates.push_back (member);
            // Unselected groups count too, so that k agrees with groupPreviewValue().
            ++k;
        }
        else if (isLayer (entry))
        {
            candidates.push_back (entry);
        }
    }

    // Layers follow all group values. A selected layer with storage 4, an unselected group whose
    // selected member has storage 7, then a selected group with members give -2, 4, 7.
    for (const auto& layer : candidates)
        if (isLayer (layer) && isSelectedNode (layer))
            if (const auto value = layerPreviewValue (layer))
                values.push_back (*value);
    return values;
}
} // namespace murl
