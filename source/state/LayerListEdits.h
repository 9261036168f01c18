#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

/** The layer list's own edits beyond SampleListOperations.h: what a drag and
    drop moves, the group a drop onto a layer makes, the rows' group menu and
    rename, and which preview values a row or the selection sends. Every
    change goes through the given undo manager. Message thread only. */
namespace murl
{
/** Moves `nodes` (in list order) into `target` at `insertIndex`, keeping their
    order. A node without parent, one whose parent is selected (it moves with
    its group), `target` itself and its ancestors stay where they are. Nodes
    that stood in `target` before the index lower it, so the moved nodes land
    where the drop pointed. */
void moveNodesInto (juce::ValueTree target, const std::vector<juce::ValueTree>& nodes, int insertIndex,
                    juce::UndoManager* undoManager);

/** Puts `layer` and the dropped layers into a new group (mode random, "Group")
    at the layer's place in its list: `layer` first when `insertIndex` is 0,
    then the dropped layers in order. Nodes that are no layers are left alone
    (a group never holds a group). Ends with dissolveSmallGroups() on the list.
    Returns the new group. */
juce::ValueTree groupLayersByDrop (juce::ValueTree layer, const std::vector<juce::ValueTree>& dropped, int insertIndex,
                                   juce::UndoManager* undoManager);

/** The groups a group row's menu acts on: every group of its list that is
    selected or is `group`, in list order. */
std::vector<juce::ValueTree> groupsActedOnWith (const juce::ValueTree& group);

/** Moves every member of each group to just before it, in order, then
    dissolves the emptied groups. */
void ungroupGroups (juce::ValueTree sampleList, const std::vector<juce::ValueTree>& groups, juce::UndoManager* undoManager);

/** Writes "label" on every selected group of the list. */
void renameSelectedGroups (juce::ValueTree sampleList, const juce::String& label, juce::UndoManager* undoManager);

/** A layer's preview value: its "storage"; none when it has no sound yet. */
std::optional<int> layerPreviewValue (const juce::ValueTree& layer);

/** A group's preview value -1 - k, k counting the groups with members before
    it in its list (the processor numbers its sound groups so); none for a
    group without members or outside a list. */
std::optional<int> groupPreviewValue (const juce::ValueTree& group);

/** The preview values of the list's selection: one per selected group with
    members (its members are not previewed on their own), then each selected
    layer at the top level or in an unselected group that has a sound, in
    list order. */
std::vector<int> selectionPreviewValues (const juce::ValueTree& sampleList);
} // namespace murl
