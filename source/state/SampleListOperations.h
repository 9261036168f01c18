#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

/** The operations through which the editor's layer list, the group builder, the
    recorder and the state upgrade change a sample list ("slist"): layers are
    "sample", "synth1" and "input" nodes at the top level or one level down in an
    "sgroup". Every change goes through the given undo manager (none when null),
    so one edit of the list is one undoable sequence; properties of new,
    unattached nodes are set without it. Message thread only. */
namespace murl
{
/** True for the node types that are layers ("sample", "synth1", "input"). */
bool isLayer (const juce::ValueTree& node);

/** A new unattached "sample" node with "label"; "filepath" is set only when `filePath` is not empty. */
juce::ValueTree createSampleNode (const juce::String& label, const juce::String& filePath);

/** A new unattached "sgroup" node with "sgroupmode" = `mode` and "label" = "Group". */
juce::ValueTree createSampleGroup (int mode);

/** Empties `layers` and fills it with the layers of the list in tree order (those
    inside a group where the group stands); with `selectedOnly` only those whose
    "selected" is true. Returns the number collected. */
int collectLayers (const juce::ValueTree& sampleList, std::vector<juce::ValueTree>& layers, bool selectedOnly);

/** True when some layer's "label" equals `label` exactly (case counts). */
bool isLayerLabelUsed (const juce::ValueTree& sampleList, const juce::String& label);

/** Groups the selected layers into a new group of `mode` placed where the first of
    them stood, or with `mode` -1 takes them out of their groups to just before
    each group. Selecting exactly all members of one group and grouping again
    changes nothing. Ends with dissolveSmallGroups(). Nothing happens when no
    layer is selected. */
void groupSelectedLayers (juce::ValueTree sampleList, int mode, juce::UndoManager* undoManager);

/** Removes empty groups and replaces each group of one member by that member, in
    its place; the order of the layers is kept. */
void dissolveSmallGroups (juce::ValueTree sampleList, juce::UndoManager* undoManager);

/** Sets "selected" to `value` on every child of `tree` and every grandchild (of any
    type), except `nodeToSkip` and its children. Returns how many nodes changed. */
int setAllSelectedExcept (juce::ValueTree tree, bool value, juce::UndoManager* undoManager, const juce::ValueTree& nodeToSkip);
} // namespace murl
