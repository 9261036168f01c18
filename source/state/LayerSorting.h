#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

/** Reordering the selected layers of a sample list ("slist") and spreading them
    over new groups, as the Sort/Mix page offers it. The selected layers are
    taken in tree order (collectLayers with the selected-only flag); the place
    of the i-th of them (a parent, the list or a group, and an index in it) is
    its slot i. Every change goes through the given undo manager (none when
    null), so one run is one undoable sequence. Message thread only. */
namespace murl
{
enum class LayerSortMode
{
    byLabel,          ///< "label", natural order, case-blind, ascending
    byPeak,           ///< "maxpeakgain", loudest first (missing: 0 dB)
    byPeakPlusGain,   ///< "maxpeakgain" + "gain", loudest first
    reverse           ///< the last layer first
};

/** The new order of `layers` as indices into it: entry i names the layer that
    goes to slot i. Layers with equal keys end in no defined order. */
std::vector<int> sortedLayerOrder (const std::vector<juce::ValueTree>& layers, LayerSortMode mode);

/** Puts layers[order[i]] into slot i, where slot i is the place layers[i] held.
    A layer may change its parent this way; every parent keeps its number of
    children, and nodes that are not in `layers` keep their places. `order`
    must be a permutation of 0 .. layers.size() - 1 and every layer must have
    a parent. */
void placeLayersInSlots (const std::vector<juce::ValueTree>& layers, const std::vector<int>& order,
                         juce::UndoManager* undoManager);

/** Sorts the selected layers of the list into their own slots by `mode`. */
void sortSelectedLayers (juce::ValueTree sampleList, LayerSortMode mode, juce::UndoManager* undoManager);

/** The number of groups a typed text asks for: leading white space and a sign
    allowed, reading stops at the first non-digit; no digits give 0. Large
    numbers saturate instead of wrapping. */
int groupCountFromText (const juce::String& text);

/** The sizes of the groups the group builder makes of `numLayers` layers when
    `groupsAsked` are asked for: at most one group per two layers, the layers
    spread evenly with the larger groups first in each run; empty when
    `groupsAsked` is 0 or less or no group fits. */
std::vector<int> groupBuilderSizes (int numLayers, int groupsAsked);

/** Takes the selected layers out of their groups, then moves them, in order,
    into new groups of the sizes groupBuilderSizes gives (mode random without
    repetition, label "Group", selected), placed next to each other where the
    first selected layer stood; ends by dissolving groups of fewer than two
    members. Nothing happens when `groupsAsked` is 0 or less; with too few
    selected layers for a group only the taking out and dissolving happen. */
void buildGroupsOfSelectedLayers (juce::ValueTree sampleList, int groupsAsked, juce::UndoManager* undoManager);
} // namespace murl
